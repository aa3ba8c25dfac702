/*
 * Tests build cursors in the system's layout, pass them through BuildCursorImage and check single
 * pixels with CursorPixelAt, plus one picture from CursorImageRgb. Monochrome gives a pattern with
 * each kind of pixel at a known place, so sampling, hot-spot scaling and the bottom-up storage can
 * be checked at any size. The last test checks that bitmaps whose buffers do not match their sizes
 * are refused without touching the output.
 */
#include "screen/cursor_shape.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

// Only sets bits, so it relies on a zeroed buffer; on = false changes nothing.
void SetBit(Bytes& mask, int width, int x, int row, bool on) {
  const std::size_t at = static_cast<std::size_t>(row) * CursorMaskStride(width) + static_cast<std::size_t>(x / 8);
  if (on) mask[at] = static_cast<std::uint8_t>(mask[at] | (0x80 >> (x % 8)));
}

// A monochrome cursor of `side` pixels: AND 0 and XOR 0 (black) on the
// diagonal, AND 0 and XOR 1 (white) in the first column, transparent
// elsewhere except the last pixel of the first row, which inverts.
CursorBitmaps Monochrome(int side, int hot_x, int hot_y) {
  CursorBitmaps b;
  b.width = b.height = side;
  b.hot_x = hot_x;
  b.hot_y = hot_y;
  // AND rows come first, then the XOR rows starting at row `side`; each half is side rows tall.
  b.mask.assign(CursorMaskStride(side) * static_cast<std::size_t>(2 * side), 0);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      // (0, 0) counts as white, not black, because the diagonal leaves out column 0.
      const bool black = x == y && x != 0, white = x == 0, invert = y == 0 && x == side - 1;
      SetBit(b.mask, side, x, y, !(black || white));
      SetBit(b.mask, side, x, side + y, white || invert);
    }
  }
  return b;
}

CursorPixel Pixel(const CursorImage& image, int x, int y, std::uint32_t* rgb = nullptr) {
  std::uint32_t colour = 0;
  const CursorPixel pixel = CursorPixelAt(image, x, y, colour);
  if (rgb) *rgb = colour;
  return pixel;
}

// The top AND row, stored last, has only column 0 clear (white), so its first byte is 0x7F.
TEST(CursorShape, MonochromeCursorKeepsItsMasksAndHotSpot) {
  CursorImage image;
  ASSERT_TRUE(BuildCursorImage(Monochrome(32, 3, 4), image));
  EXPECT_FALSE(image.has_colour);
  EXPECT_EQ(image.hot_x, 3);
  EXPECT_EQ(image.hot_y, 4);
  std::uint32_t rgb = 0;
  // (5, 5) lies on the black diagonal and (0, 9) in the white column; (31, 0) is the inverting
  // pixel of a 32-pixel cursor.
  EXPECT_EQ(Pixel(image, 5, 5, &rgb), CursorPixel::kOpaque);
  EXPECT_EQ(rgb, 0u);
  EXPECT_EQ(Pixel(image, 0, 9, &rgb), CursorPixel::kOpaque);
  EXPECT_EQ(rgb, 0xFFFFFFu);
  EXPECT_EQ(Pixel(image, 31, 0), CursorPixel::kInvert);
  EXPECT_EQ(Pixel(image, 6, 5), CursorPixel::kTransparent);
  // Stored bottom row first: the AND mask's top row is the last row stored.
  EXPECT_EQ(image.mask[63 * 4], 0x7F);
}

TEST(CursorShape, LargerCursorIsSampledAndItsHotSpotScaled) {
  struct Case {
    int side, hot_x, hot_y, want_x, want_y;
  } cases[] = {{64, 10, 63, 5, 31}, {48, 47, 0, 31, 0}, {256, 128, 64, 16, 8}};
  // Expected hot spots: 10 * 32 / 64 = 5 and 63 * 32 / 64 = 31; 47 * 32 / 48 = 31.3, truncated to
  // 31; 128 * 32 / 256 = 16 and 64 * 32 / 256 = 8.
  for (const Case& c : cases) {
    CursorImage image;
    ASSERT_TRUE(BuildCursorImage(Monochrome(c.side, c.hot_x, c.hot_y), image)) << c.side;
    EXPECT_EQ(image.hot_x, c.want_x) << c.side;
    EXPECT_EQ(image.hot_y, c.want_y) << c.side;
    // The white first column and the black diagonal survive the sampling.
    for (int i = 1; i < kCursorSide; ++i) {
      // Row and column sample the same source index, so (i, i) lands on the diagonal. i starts at
      // 1 because (0, 0) is white.
      std::uint32_t rgb = 0;
      ASSERT_EQ(Pixel(image, 0, i, &rgb), CursorPixel::kOpaque) << c.side << " row " << i;
      EXPECT_EQ(rgb, 0xFFFFFFu);
      ASSERT_EQ(Pixel(image, i, i, &rgb), CursorPixel::kOpaque) << c.side << " diagonal " << i;
      EXPECT_EQ(rgb, 0u);
    }
  }
}

TEST(CursorShape, SmallerCursorSitsTopLeftOnTransparency) {
  CursorImage image;
  ASSERT_TRUE(BuildCursorImage(Monochrome(16, 15, 15), image));
  // A 16-pixel cursor is not scaled, so its hot spot 15 stays; row 16 lies beyond its rows.
  EXPECT_EQ(image.hot_x, 15);
  EXPECT_EQ(Pixel(image, 0, 15), CursorPixel::kOpaque);
  EXPECT_EQ(Pixel(image, 0, 16), CursorPixel::kTransparent);
  EXPECT_EQ(Pixel(image, 20, 20), CursorPixel::kTransparent);
  EXPECT_EQ(Pixel(image, 15, 0), CursorPixel::kInvert);
}

TEST(CursorShape, ColourCursorKeepsItsColoursAndDrawsOverTheBackground) {
  CursorBitmaps b;
  b.width = b.height = 32;
  b.hot_x = 7;
  b.hot_y = 2;
  // With colour, the mask holds only the AND rows; all ones start every pixel as AND 1.
  b.mask.assign(CursorMaskStride(32) * 32, 0xFF);
  b.colour.assign(CursorColourStride(32) * 32, 0);
  // A red square 8 x 8 at (4, 4): AND 0 with the colour (blue green red).
  for (int y = 4; y < 12; ++y) {
    for (int x = 4; x < 12; ++x) {
      // The strides 4 and 96 are CursorMaskStride(32) and CursorColourStride(32); byte 2 of each
      // pixel is red.
      b.mask[static_cast<std::size_t>(y) * 4 + static_cast<std::size_t>(x / 8)] &=
          static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
      b.colour[static_cast<std::size_t>(y) * 96 + static_cast<std::size_t>(x) * 3 + 2] = 0xE0;
    }
  }
  CursorImage image;
  ASSERT_TRUE(BuildCursorImage(b, image));
  EXPECT_TRUE(image.has_colour);
  std::uint32_t rgb = 0;
  EXPECT_EQ(Pixel(image, 4, 4, &rgb), CursorPixel::kOpaque);
  EXPECT_EQ(rgb, 0xE00000u);
  // (12, 4) is just outside the square: AND 1 over black colour draws as transparent.
  EXPECT_EQ(Pixel(image, 12, 4), CursorPixel::kTransparent);
  const Bytes rgb_image = CursorImageRgb(image);
  ASSERT_EQ(rgb_image.size(), 32u * 32 * 3);
  const auto at = [&](int x, int y) { return static_cast<std::size_t>(y * 32 + x) * 3; };
  EXPECT_EQ(rgb_image[at(5, 5)], 0xE0);
  EXPECT_EQ(rgb_image[at(5, 5) + 1], 0);
  EXPECT_EQ(rgb_image[at(20, 20) + 1], 0x80);  // the dark cyan background
  EXPECT_EQ(rgb_image[at(20, 20) + 2], 0x80);
}

TEST(CursorShape, BitmapsThatDoNotFitTheirSizesAreRefused) {
  // Each case breaks one thing: a mask one byte short, a colour bitmap one row short, a width of
  // 257, or default zero sizes.
  CursorBitmaps short_mask = Monochrome(32, 0, 0);
  short_mask.mask.resize(short_mask.mask.size() - 1);
  CursorBitmaps short_colour = Monochrome(32, 0, 0);
  short_colour.colour.assign(CursorColourStride(32) * 31, 0);
  CursorBitmaps huge = Monochrome(32, 0, 0);
  huge.width = kMaxCursorBitmapSide + 1;
  CursorBitmaps empty;
  for (const CursorBitmaps* b : {&short_mask, &short_colour, &huge, &empty}) {
    CursorImage image;
    // A marker value shows that a refused build leaves `out` as it was.
    image.hot_x = 9;
    EXPECT_FALSE(BuildCursorImage(*b, image));
    EXPECT_EQ(image.hot_x, 9);
  }
}

}  // namespace
}  // namespace orv
