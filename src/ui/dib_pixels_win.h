#pragma once
// A bitmap's pixels as 32-bit values (0x00RRGGBB, top row first), read and
// written in one step with GetDIBits and CreateDIBSection: per-pixel GDI
// calls are slow, under Wine very slow.

#include <windows.h>

#include <cstdint>
#include <vector>

#include "base/scoped_handle_win.h"

namespace orv {

// Bitmaps larger than this on either side, or in pixels, are refused: no
// size read from a bitmap drives an allocation without a cap.
inline constexpr int kMaxDibSide = 16384;
inline constexpr std::int64_t kMaxDibPixels = std::int64_t{1} << 25;

struct DibPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // width * height, top row first

  std::uint32_t& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// False when the bitmap is none, too large, or cannot be read.
bool ReadDibPixels(HBITMAP bitmap, DibPixels& out);

// A 32-bit top-down DIB section holding `pixels`; none when it cannot be made.
ScopedBitmap MakeDibSection(const DibPixels& pixels);

// Writes `pixels` back into `bitmap` (of the same size); false on failure.
bool WriteDibPixels(HBITMAP bitmap, const DibPixels& pixels);

}  // namespace orv
