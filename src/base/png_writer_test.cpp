/*
 * Tests EncodePng and WritePngFile against ReadPng, an independent reader that walks the chunks,
 * checks each checksum, joins the image data, inflates it with zlib and strips each row's filter
 * byte. The first test encodes random pixels at several sizes and expects them back exactly. The
 * second expects every invalid size or byte count to be refused with the output left untouched.
 * The third writes a file twice and checks its bytes, the absence of the ".part" file and that
 * failed writes leave nothing behind.
 */
#include "base/png_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace orv {
namespace {

// A reader of PNG written here from the format's rules, not from the
// writer: chunks walked by their lengths, every checksum checked, the image
// data inflated and unfiltered (only filter 0 is expected).
struct ReadBack {
  int width = 0;
  int height = 0;
  Bytes rgb;
  std::vector<std::string> chunk_types;
};

// Reads a big-endian 32-bit value and fails when fewer than 4 bytes remain at `at`; `at` is
// compared with the size first so that `data.size() - at` cannot wrap.
bool Be32(ByteView data, std::size_t at, std::uint32_t& value) {
  if (at > data.size() || data.size() - at < 4) return false;
  value = std::uint32_t{data[at]} << 24 | std::uint32_t{data[at + 1]} << 16 | std::uint32_t{data[at + 2]} << 8 |
          data[at + 3];
  return true;
}

::testing::AssertionResult ReadPng(ByteView png, ReadBack& image) {
  const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < 8 || !std::equal(signature.begin(), signature.end(), png.begin())) {
    return ::testing::AssertionFailure() << "no PNG signature";
  }
  Bytes idat;
  Bytes header;
  for (std::size_t at = 8; at < png.size();) {
    std::uint32_t length = 0, crc = 0;
    // A chunk is 4 length bytes, 4 type bytes, `length` data bytes and 4 checksum bytes, so 12 +
    // length in all (an IHDR chunk is 25). The check subtracts rather than adds so that a length
    // near 2^32 cannot overflow.
    if (!Be32(png, at, length) || png.size() - at < 12 || png.size() - at - 12 < length) {
      return ::testing::AssertionFailure() << "chunk at " << at << " runs past the end";
    }
    // The checksum covers the type and the data but not the length field.
    const ByteView typed = png.subspan(at + 4, 4 + length);
    Be32(png, at + 8 + length, crc);
    if (crc32(0L, typed.data(), static_cast<uInt>(typed.size())) != crc) {
      return ::testing::AssertionFailure() << "bad checksum at " << at;
    }
    const std::string type(typed.begin(), typed.begin() + 4);
    image.chunk_types.push_back(type);
    if (type == "IHDR") header.assign(typed.begin() + 4, typed.end());
    // The zlib stream may be split over several IDAT chunks, so their data is concatenated in
    // order.
    if (type == "IDAT") idat.insert(idat.end(), typed.begin() + 4, typed.end());
    at += 12 + length;
  }
  std::uint32_t width = 0, height = 0;
  // IHDR is 13 bytes: width, height, then bit depth, colour type, compression, filter method and
  // interlace, one byte each.
  if (header.size() != 13 || !Be32(header, 0, width) || !Be32(header, 4, height)) {
    return ::testing::AssertionFailure() << "bad IHDR";
  }
  if (header[8] != 8 || header[9] != 2 || header[10] != 0 || header[11] != 0 || header[12] != 0) {
    return ::testing::AssertionFailure() << "not 8-bit RGB without interlace";
  }
  // Each stored row is a filter byte followed by 3 bytes per pixel; a width of 17 gives 52 bytes.
  const std::size_t row_bytes = std::size_t{width} * 3 + 1;
  Bytes rows(row_bytes * height);
  uLongf size = static_cast<uLongf>(rows.size());
  // The buffer has exactly the expected size. Too much data fails inside uncompress, and too
  // little is caught by comparing the inflated size.
  if (uncompress(rows.data(), &size, idat.data(), static_cast<uLong>(idat.size())) != Z_OK || size != rows.size()) {
    return ::testing::AssertionFailure() << "image data does not inflate to " << rows.size() << " bytes";
  }
  for (std::uint32_t y = 0; y < height; ++y) {
    // Only filter 0 (none) is accepted, so a row's bytes after its filter byte are the pixels
    // themselves.
    if (rows[y * row_bytes] != 0) return ::testing::AssertionFailure() << "row " << y << " has a filter";
    image.rgb.insert(image.rgb.end(), rows.begin() + y * row_bytes + 1, rows.begin() + (y + 1) * row_bytes);
  }
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  return ::testing::AssertionSuccess();
}

// Pseudo-random bytes from a fixed seed, so a failing case repeats exactly; each 32-bit draw keeps
// its low byte.
Bytes Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

TEST(PngWriterTest, WhatIsWrittenReadsBackPixelForPixel) {
  const struct { int width, height; } kSizes[] = {{1, 1}, {3, 2}, {17, 5}, {640, 3}};
  for (const auto& size : kSizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    // The width serves as the seed, so each size gets different pixels.
    const Bytes rgb = Noise(static_cast<std::size_t>(size.width) * size.height * 3, size.width);
    Bytes png;
    ASSERT_TRUE(EncodePng(size.width, size.height, rgb, png));
    ReadBack image;
    ASSERT_TRUE(ReadPng(png, image));
    EXPECT_EQ(image.chunk_types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    EXPECT_EQ(image.width, size.width);
    EXPECT_EQ(image.height, size.height);
    EXPECT_EQ(image.rgb, rgb);
  }
}

// "negative" passes 12 bytes, which is what (-2) * (-2) * 3 gives when the signs are ignored. "too
// many pixels" keeps each side within kMaxPngSide, but 16384 * 16384 is 268,435,456 pixels, above
// the 67,108,864 allowed.
TEST(PngWriterTest, ImpossibleImagesAreRefused) {
  const struct {
    const char* name;
    int width, height;
    std::size_t bytes;
  } kCases[] = {
      {"no width", 0, 4, 0},
      {"no height", 4, 0, 0},
      {"negative", -2, -2, 12},
      {"too few bytes", 2, 2, 11},
      {"too many bytes", 2, 2, 13},
      {"side too long", kMaxPngSide + 1, 1, std::size_t{kMaxPngSide + 1} * 3},
      {"too many pixels", kMaxPngSide, kMaxPngSide, 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The output is pre-filled so the test can check that a refusal leaves it unchanged.
    Bytes png = {1, 2, 3};
    EXPECT_FALSE(EncodePng(c.width, c.height, Bytes(c.bytes), png));
    EXPECT_EQ(png, (Bytes{1, 2, 3}));
  }
}

TEST(PngWriterTest, FileHoldsTheEncodingAndNoPartIsLeft) {
  // The directory is emptied first so that leftovers from an earlier run cannot affect the
  // existence checks.
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "orv_png_writer_test";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "image.png").string();
  const Bytes rgb = Noise(5 * 4 * 3, 9);
  ASSERT_TRUE(WritePngFile(path, 5, 4, rgb));
  ASSERT_TRUE(WritePngFile(path, 5, 4, rgb)) << "an existing file is replaced";
  std::ifstream in(path, std::ios::binary);
  const Bytes written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Bytes expected;
  ASSERT_TRUE(EncodePng(5, 4, rgb, expected));
  // The file holds exactly what EncodePng produces for the same pixels.
  EXPECT_EQ(written, expected);
  EXPECT_FALSE(std::filesystem::exists(path + ".part"));

  // The parent directory does not exist, so the write itself fails.
  EXPECT_FALSE(WritePngFile((dir / "missing" / "image.png").string(), 5, 4, rgb));
  // Seven bytes is not 5 * 4 * 3 = 60, so encoding fails and nothing may be created.
  EXPECT_FALSE(WritePngFile((dir / "bad.png").string(), 5, 4, Bytes(7)));
  EXPECT_FALSE(std::filesystem::exists(dir / "bad.png"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orv
