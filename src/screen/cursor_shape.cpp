/*
 * Turns a cursor's top-down system bitmaps into the fixed 32 x 32 CursorImage and reads that image
 * back. BuildCursorImage checks the sizes, scales the hot spot and fills each image pixel from one
 * sampled source pixel through the bit helpers; the image keeps its AND rows, then its XOR rows,
 * 64 in all, stored bottom-up. CursorPixelAt turns one pixel's bits into a draw mode, and
 * CursorImageRgb paints every pixel with that mode over a fixed background.
 */
#include "screen/cursor_shape.h"

#include <algorithm>

namespace orv {

namespace {

// Stored rows run bottom-up over the 64 rows of the layout.
std::size_t StoredRow(int top_down_row) { return static_cast<std::size_t>(kCursorMaskRows - 1 - top_down_row); }

// Most significant bit leftmost: x = 10 reads byte 1 of the row, under the bit 0x20.
bool MaskBit(const std::array<std::uint8_t, kCursorMaskBytes>& mask, int x, int top_down_row) {
  const std::size_t at = StoredRow(top_down_row) * kCursorMaskStride + static_cast<std::size_t>(x / 8);
  return (mask[at] >> (7 - x % 8)) & 1;
}

void SetMaskBit(std::array<std::uint8_t, kCursorMaskBytes>& mask, int x, int top_down_row, bool on) {
  const std::size_t at = StoredRow(top_down_row) * kCursorMaskStride + static_cast<std::size_t>(x / 8);
  const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
  mask[at] = static_cast<std::uint8_t>(on ? mask[at] | bit : mask[at] & ~bit);
}

bool SourceBit(const CursorBitmaps& b, int x, int row) {
  const std::size_t at = static_cast<std::size_t>(row) * CursorMaskStride(b.width) + static_cast<std::size_t>(x / 8);
  return (b.mask[at] >> (7 - x % 8)) & 1;
}

// The source column or row that image pixel `i` samples; -1 beyond a small cursor.
int Sample(int i, int side) {
  // Over 32 pixels the side is scaled down: side 48 and i = 31 give 31 * 48 / 32 = 46.
  if (side > kCursorSide) return i * side / kCursorSide;
  return i < side ? i : -1;
}

int ScaleHotSpot(int hot, int side) {
  // Side 64 with hot 63 gives 31. The clamp also pulls a hot spot lying beyond a small cursor,
  // such as 40 on a 16-pixel one, back to 31.
  const int scaled = side > kCursorSide ? hot * kCursorSide / side : hot;
  return std::clamp(scaled, 0, kCursorSide - 1);
}

}  // namespace

// Mask rows are padded to whole 32-bit words: width 16 needs 4 bytes, width 33 needs 8.
std::size_t CursorMaskStride(int width) { return static_cast<std::size_t>((width + 31) / 32) * 4; }

// Three bytes per pixel, rounded up to a multiple of 4: width 5 needs 15 bytes, stored as 16.
std::size_t CursorColourStride(int width) { return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3}; }

bool BuildCursorImage(const CursorBitmaps& b, CursorImage& out) {
  if (b.width < 1 || b.height < 1 || b.width > kMaxCursorBitmapSide || b.height > kMaxCursorBitmapSide) return false;
  const bool colour = !b.colour.empty();
  // Without colour the mask stacks the XOR rows under the AND rows, so it needs twice the height.
  const std::size_t mask_rows = static_cast<std::size_t>(colour ? b.height : 2 * b.height);
  if (b.mask.size() < mask_rows * CursorMaskStride(b.width)) return false;
  if (colour && b.colour.size() < static_cast<std::size_t>(b.height) * CursorColourStride(b.width)) return false;
  CursorImage image;
  image.has_colour = colour;
  image.hot_x = static_cast<std::int16_t>(ScaleHotSpot(b.hot_x, b.width));
  image.hot_y = static_cast<std::int16_t>(ScaleHotSpot(b.hot_y, b.height));
  for (int y = 0; y < kCursorSide; ++y) {
    const int sy = Sample(y, b.height);
    for (int x = 0; x < kCursorSide; ++x) {
      const int sx = Sample(x, b.width);
      // Pixels beyond a small cursor get AND 1 and XOR 0, which CursorPixelAt draws as
      // transparent.
      const bool inside = sx >= 0 && sy >= 0;
      SetMaskBit(image.mask, x, y, !inside || SourceBit(b, sx, sy));
      if (!colour) {
        SetMaskBit(image.mask, x, kCursorSide + y, inside && SourceBit(b, sx, b.height + sy));
      } else if (inside) {
        const std::size_t from =
            static_cast<std::size_t>(sy) * CursorColourStride(b.width) + static_cast<std::size_t>(sx) * 3;
        const std::size_t to = StoredRow(y) * kCursorColourStride + static_cast<std::size_t>(x) * 3;
        std::copy_n(b.colour.begin() + static_cast<std::ptrdiff_t>(from), 3,
                    image.colour.begin() + static_cast<std::ptrdiff_t>(to));
      }
    }
  }
  // Every refusal returns earlier, so `out` changes only on success.
  out = image;
  return true;
}

CursorPixel CursorPixelAt(const CursorImage& image, int x, int y, std::uint32_t& rgb) {
  const bool and_bit = MaskBit(image.mask, x, y);
  if (image.has_colour) {
    const std::size_t at = StoredRow(y) * kCursorColourStride + static_cast<std::size_t>(x) * 3;
    // Stored blue, green, red; packed here as 0xRRGGBB.
    rgb = (std::uint32_t{image.colour[at + 2]} << 16) | (std::uint32_t{image.colour[at + 1]} << 8) | image.colour[at];
    if (!and_bit) return CursorPixel::kOpaque;
    // A colour pixel over a set AND bit is XORed onto the screen.
    return rgb == 0 ? CursorPixel::kTransparent : CursorPixel::kInvert;
  }
  const bool xor_bit = MaskBit(image.mask, x, kCursorSide + y);
  rgb = xor_bit ? 0xFFFFFF : 0;
  if (!and_bit) return CursorPixel::kOpaque;
  // With AND 1, XOR 1 inverts the screen and XOR 0 leaves it as it is.
  return xor_bit ? CursorPixel::kInvert : CursorPixel::kTransparent;
}

Bytes CursorImageRgb(const CursorImage& image) {
  constexpr std::uint32_t kBackground = 0x008080;
  Bytes rgb;
  rgb.reserve(static_cast<std::size_t>(kCursorSide) * kCursorSide * 3);
  for (int y = 0; y < kCursorSide; ++y) {
    for (int x = 0; x < kCursorSide; ++x) {
      std::uint32_t colour = 0;
      const CursorPixel pixel = CursorPixelAt(image, x, y, colour);
      // An inverting monochrome pixel XORs white onto the background: 0x008080 ^ 0xFFFFFF =
      // 0xFF7F7F.
      const std::uint32_t shown = pixel == CursorPixel::kOpaque ? colour
                                  : pixel == CursorPixel::kInvert
                                      ? (kBackground ^ (image.has_colour ? colour : 0xFFFFFFu))
                                      : kBackground;
      rgb.push_back(static_cast<std::uint8_t>(shown >> 16));
      rgb.push_back(static_cast<std::uint8_t>(shown >> 8));
      rgb.push_back(static_cast<std::uint8_t>(shown));
    }
  }
  return rgb;
}

}  // namespace orv
