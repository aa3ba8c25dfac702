/*
 * Encodes a tightly packed 8-bit RGB image as a PNG with one IHDR chunk, one IDAT chunk and an
 * empty IEND chunk, and writes it to disk. EncodePng checks the size, puts a filter byte before
 * each row and compresses with zlib before building the chunks. WritePngFile writes the result to
 * a side file and renames it into place.
 */
#include "base/png_writer.h"

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace orv {
namespace {

constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t kBitDepth = 8;
constexpr std::uint8_t kColourTypeRgb = 2;
constexpr std::uint8_t kFilterNone = 0;
// PNG's limit on a chunk's length.
constexpr std::size_t kMaxChunkData = 0x7FFF'FFFF;

// PNG's own fields are big-endian.
void PutBe32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutChunk(Bytes& out, const char (&type)[5], ByteView data) {
  PutBe32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The checksum covers the type and the data, not the length.
  const uLong crc = crc32(0L, out.data() + type_at, static_cast<uInt>(4 + data.size()));
  PutBe32(out, static_cast<std::uint32_t>(crc));
}

bool ValidImage(int width, int height, ByteView rgb) {
  if (width < 1 || width > kMaxPngSide || height < 1 || height > kMaxPngSide) return false;
  const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
  // The buffer size must match exactly: a 2 by 3 image needs 18 bytes.
  return pixels <= kMaxPngPixels && rgb.size() == static_cast<std::size_t>(pixels) * 3;
}

// Every row behind its filter byte, then zlib.
bool CompressRows(int width, int height, ByteView rgb, Bytes& compressed) {
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
  Bytes rows;
  // Filter type 0 goes on each row, so a 2 by 3 image makes 3 rows of 1 + 6 bytes, 21 in all.
  rows.reserve(static_cast<std::size_t>(height) * (row_bytes + 1));
  for (int y = 0; y < height; ++y) {
    rows.push_back(kFilterNone);
    const ByteView row = rgb.subspan(static_cast<std::size_t>(y) * row_bytes, row_bytes);
    rows.insert(rows.end(), row.begin(), row.end());
  }
  // compressBound gives the worst-case size; compress2 replaces size with the bytes actually used,
  // and the buffer is shrunk to that.
  uLongf size = compressBound(static_cast<uLong>(rows.size()));
  compressed.resize(size);
  if (compress2(compressed.data(), &size, rows.data(), static_cast<uLong>(rows.size()), Z_DEFAULT_COMPRESSION) !=
      Z_OK) {
    return false;
  }
  compressed.resize(size);
  return size <= kMaxChunkData;
}

}  // namespace

bool EncodePng(int width, int height, ByteView rgb, Bytes& png) {
  if (!ValidImage(width, height, rgb)) return false;
  Bytes compressed;
  if (!CompressRows(width, height, rgb, compressed)) return false;
  Bytes header;
  PutBe32(header, static_cast<std::uint32_t>(width));
  PutBe32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {kBitDepth, kColourTypeRgb, 0, 0, 0});  // compression, filter, interlace
  Bytes out(std::begin(kSignature), std::end(kSignature));
  PutChunk(out, "IHDR", header);
  PutChunk(out, "IDAT", compressed);
  PutChunk(out, "IEND", {});
  // png is assigned only here, so it stays untouched on any failure.
  png = std::move(out);
  return true;
}

bool WritePngFile(const std::string& path, int width, int height, ByteView rgb) {
  Bytes png;
  if (!EncodePng(width, height, rgb, png)) return false;
  // The target path is touched only by the rename, after the whole image has been flushed to the
  // side file.
  const std::string part = path + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // An open that failed also lands here, because the failed stream's write and flush leave its
    // error state set.
    if (!out.flush()) {
      out.close();
      std::error_code ignored;
      std::filesystem::remove(part, ignored);
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(part, path, error);
  if (!error) return true;
  std::error_code ignored;
  std::filesystem::remove(part, ignored);
  return false;
}

}  // namespace orv
