#pragma once
// Checks of BMP files that come from outside the program (the logos of a
// branded copy), before anything is built from them. Pure; any thread.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/byte_io.h"

namespace orv {

// Far above any logo; keeps the bitmap a header may ask for small.
inline constexpr std::int32_t kMaxBitmapSide = 4096;

struct BitmapFileLayout {
  std::int32_t width = 0;
  std::int32_t height = 0;  // negative: rows top-down
  std::uint16_t bits_per_pixel = 0;
  std::size_t info_size = 0;     // information header and colour table, from byte 14
  std::size_t pixel_offset = 0;  // from the file header's field at byte 10
  std::size_t pixel_bytes = 0;   // rows padded to 4 bytes, times the height
};

// The layout of an uncompressed BMP file whose headers, colour table and
// pixel rows all lie inside `file`; nothing when any of them does not fit,
// when the format is not uncompressed 1, 4, 8, 16, 24 or 32 bits per pixel,
// or when a side is 0 or beyond kMaxBitmapSide. Bytes after the pixel rows
// are allowed and ignored.
std::optional<BitmapFileLayout> CheckBitmapFile(ByteView file);

}  // namespace orv
