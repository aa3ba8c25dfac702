#pragma once
// Turning a cursor's bitmaps into the CursorImage that travels, and a
// CursorImage into a picture a person (or a test) can look at.
//
// The system hands over a cursor as a 1-bit mask and, for a colour cursor,
// a 24-bit colour bitmap. Without colour the mask holds the AND mask above
// the XOR mask (twice the cursor's height); with colour it holds only the
// AND mask. The CursorImage keeps 32 x 32 pixels of each.
//
// A cursor larger than 32 x 32 is reduced by nearest-neighbour sampling:
// image pixel (x, y) takes the cursor's pixel (x * width / 32,
// y * height / 32), the same for the AND mask, the XOR mask and the colour,
// and the hot spot is scaled alike. So the whole shape stays visible and the
// hot spot stays on the same feature (a crop would cut off what lies beyond
// 32 pixels and might lose the hot spot). A smaller cursor sits in the
// top-left corner; the rest is transparent (AND 1, XOR 0, colour black).
//
// Thread-safety: pure functions.
#include <cstdint>

#include "base/byte_io.h"
#include "screen/cursor_messages.h"

namespace orv {

// The largest cursor side accepted from the system.
inline constexpr int kMaxCursorBitmapSide = 256;

// Rows top-down, as GetDIBits gives them with a negative height.
struct CursorBitmaps {
  int width = 0;   // pixels
  int height = 0;  // the cursor's height (the mask has 2 x height rows when there is no colour)
  int hot_x = 0;
  int hot_y = 0;
  Bytes mask;    // 1 bit per pixel, most significant bit leftmost, rows of MaskStride(width) bytes
  Bytes colour;  // empty, or height rows of ColourStride(width) bytes, blue green red
};

std::size_t CursorMaskStride(int width);
std::size_t CursorColourStride(int width);

// False when the sizes are outside 1..kMaxCursorBitmapSide or the buffers
// are shorter than the sizes say.
[[nodiscard]] bool BuildCursorImage(const CursorBitmaps& bitmaps, CursorImage& out);

// The pixel (x, y), top-down within 0..31, as the cursor draws it: 0 keeps
// the screen, 1 paints `colour`, 2 inverts the screen.
enum class CursorPixel { kTransparent, kOpaque, kInvert };
CursorPixel CursorPixelAt(const CursorImage& image, int x, int y, std::uint32_t& rgb);

// The cursor drawn over a plain dark cyan background (0, 128, 128): 32 x 32
// pixels, top row first, red green blue.
Bytes CursorImageRgb(const CursorImage& image);

}  // namespace orv
