#pragma once
// Writes 24-bit RGB images as PNG: the signature, one IHDR (8 bits per
// channel, colour type 2, no interlace), one IDAT with every row behind
// filter byte 0, compressed by zlib, and IEND. Deliberately small: its users
// are the test tools that save what a viewer shows.
//
// Thread-safety: pure functions; WritePngFile touches only its own path and
// that path's ".part" companion.
#include <cstdint>
#include <string>

#include "base/byte_io.h"

namespace orv {

inline constexpr int kMaxPngSide = 16'384;
inline constexpr std::int64_t kMaxPngPixels = 64ll * 1024 * 1024;

// `rgb` holds height rows of width pixels, top row first, three bytes each
// (red, green, blue). False, with `png` left alone, unless width and height
// are 1..kMaxPngSide, the image has at most kMaxPngPixels and `rgb` has
// exactly width * height * 3 bytes.
bool EncodePng(int width, int height, ByteView rgb, Bytes& png);

// Encodes and writes `path`. The bytes go to "<path>.part" first, which is
// then renamed, so a reader that polls for `path` never sees half a file.
// False when encoding, writing or renaming failed (nothing is left behind).
bool WritePngFile(const std::string& path, int width, int height, ByteView rgb);

}  // namespace orv
