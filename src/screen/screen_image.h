#pragma once
// A bottom-up device-independent image in memory: DIB row 0 is the bottom
// row of the screen, rows are `stride` bytes apart (the row's byte length
// rounded up to a multiple of 4). Depth 4 packs two pixels per byte (high
// nibble = left pixel); depth 16 is 5-5-5 in little-endian words; depth 32
// holds bytes blue, green, red, unused.
//
// Ownership: the image owns its bits. Not thread-safe; the owner locks.
#include <cstdint>
#include <span>

#include "base/byte_io.h"

namespace orv {

// Bytes per DIB row for `width` pixels at `depth` bits per pixel.
inline std::int64_t DibStride(std::int64_t width, int depth) { return ((width * depth + 31) / 32) * 4; }

// Coded values per row: bytes for depths 4 and 8, pixels for 16 and 32.
inline std::int64_t ValuesPerRow(std::int64_t width, int depth) { return depth == 4 ? (width + 1) / 2 : width; }

struct DibImage {
  int width = 0;
  int height = 0;
  int depth = 0;
  int stride = 0;
  Bytes bits;  // stride * height bytes, all zero (black) when created

  DibImage() = default;
  DibImage(int width_in, int height_in, int depth_in)
      : width(width_in),
        height(height_in),
        depth(depth_in),
        stride(static_cast<int>(DibStride(width_in, depth_in))),
        bits(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height_in), 0) {}

  std::uint8_t* Row(int dib_row) {
    return bits.data() + static_cast<std::size_t>(dib_row) * static_cast<std::size_t>(stride);
  }
  const std::uint8_t* Row(int dib_row) const {
    return bits.data() + static_cast<std::size_t>(dib_row) * static_cast<std::size_t>(stride);
  }
  // Top-down screen row y as a DIB row.
  int DibRow(int screen_row) const { return height - 1 - screen_row; }
};

}  // namespace orv
