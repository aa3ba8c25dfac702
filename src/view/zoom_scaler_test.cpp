/*
 * Checks the scaler's tap tables against hand-worked values, the 0.99 dimming carried by the rows,
 * whole-image and partial scaling results, and the refusal of bad sizes and mismatched images.
 * Pixels are addressed top-down through DibRow, the same way the scaler indexes its rows. Expected
 * outputs include the 0.99 factor, so a plain copy at scale 1 would still read 99 for 100.
 */
#include "view/zoom_scaler.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

// Turns a top-down y into the image's bottom-up row and steps 4 bytes per pixel.
std::uint8_t* PixelAt(DibImage& image, int x, int y) {
  return image.Row(image.DibRow(y)) + static_cast<std::size_t>(x) * 4;
}

void SetPixel(DibImage& image, int x, int y, std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
  std::uint8_t* pixel = PixelAt(image, x, y);
  pixel[0] = blue;
  pixel[1] = green;
  pixel[2] = red;
}

// An image sized exactly (no spare bytes), so a read past a row's end is a
// read past the buffer under the sanitizers.
DibImage Exact(int width, int height) { return DibImage(width, height, 32); }

// For 1920 to 1280 at index 1279, scaled is 2,455,680, which divides to 1918 with fraction 0.5.
// For 1 to 1, second clamps to min(1, 0) = 0.
TEST(ZoomScaler, TapsSplitBetweenTheTwoNearestColumnsAndClampAtTheRightEdge) {
  struct Case {
    int source, target, index;
    ZoomScaler::Tap expected;
  } cases[] = {
      {2, 4, 0, {0, 1, 4096, 0}},    {2, 4, 1, {0, 1, 2048, 2048}}, {2, 4, 2, {1, 1, 4096, 0}},
      {2, 4, 3, {1, 1, 2048, 2048}},  // upscaling: the last column stands in for the one past it
      {4, 2, 1, {2, 3, 4096, 0}},    {3, 2, 1, {1, 2, 2048, 2048}}, {1920, 1280, 1279, {1918, 1919, 2048, 2048}},
      {1, 1, 0, {0, 0, 4096, 0}},
  };
  for (const Case& c : cases) {
    ZoomScaler scaler;
    ASSERT_TRUE(scaler.Prepare(c.source, 1, c.target, 1));
    const ZoomScaler::Tap& tap = scaler.Columns()[static_cast<std::size_t>(c.index)];
    EXPECT_EQ(tap.first, c.expected.first) << c.source << "->" << c.target << " at " << c.index;
    EXPECT_EQ(tap.second, c.expected.second) << c.source << "->" << c.target << " at " << c.index;
    EXPECT_EQ(tap.first_weight, c.expected.first_weight) << c.source << "->" << c.target << " at " << c.index;
    EXPECT_EQ(tap.second_weight, c.expected.second_weight) << c.source << "->" << c.target << " at " << c.index;
    // The second index must stay below the source width even where the neighbour past the edge is
    // clamped.
    EXPECT_LT(tap.second, c.source);
  }
}

// Row 1 of 2 into 4 samples at 0.5, so each weight is round(0.99 * 0.5 * 4096) = round(2027.52) =
// 2028.
TEST(ZoomScaler, RowsCarryTheViewsDimming) {
  ZoomScaler scaler;
  ASSERT_TRUE(scaler.Prepare(1, 2, 1, 4));
  EXPECT_EQ(scaler.Rows()[0].first_weight, 4055u);  // round(0.99 * 4096)
  EXPECT_EQ(scaler.Rows()[1].first_weight + scaler.Rows()[1].second_weight, 2028u + 2028u);
}

// Red 255 traces to (4096 * 255 * 4055 + 2^23) >> 24 = 252, because the truncating shift keeps
// 252.95 as 252.
TEST(ZoomScaler, OnePixelFillsAnyTarget) {
  DibImage source = Exact(1, 1);
  SetPixel(source, 0, 0, 10, 200, 255);
  ZoomScaler scaler;
  ASSERT_TRUE(scaler.Prepare(1, 1, 5, 3));
  DibImage target = Exact(5, 3);
  ASSERT_TRUE(scaler.Scale(source, target, {0, 0, 5, 3}));
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      const std::uint8_t* pixel = PixelAt(target, x, y);
      EXPECT_EQ(pixel[0], 10);   // round(0.99 * 10)
      EXPECT_EQ(pixel[1], 198);  // round(0.99 * 200)
      EXPECT_EQ(pixel[2], 252);  // round(0.99 * 255)
      EXPECT_EQ(pixel[3], 0);
    }
  }
}

// Upscaled column 1 blends 0 and 200 half and half, giving 100 and then 99 after dimming.
// Downscaled column 1 samples exactly at source column 2, which holds 100 and also becomes 99.
TEST(ZoomScaler, UpscalingBlendsNeighboursAndDownscalingPicksThem) {
  // Two columns, black and 200 grey, into four: 0, half, 200, 200 (times 0.99).
  DibImage source = Exact(2, 1);
  SetPixel(source, 1, 0, 200, 200, 200);
  ZoomScaler up;
  ASSERT_TRUE(up.Prepare(2, 1, 4, 1));
  DibImage wide = Exact(4, 1);
  ASSERT_TRUE(up.Scale(source, wide, {0, 0, 4, 1}));
  const int expected_up[] = {0, 99, 198, 198};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(wide, x, 0)[1], expected_up[x]) << x;

  DibImage four = Exact(4, 1);
  for (int x = 0; x < 4; ++x) SetPixel(four, x, 0, 0, static_cast<std::uint8_t>(50 * x), 0);
  ZoomScaler down;
  ASSERT_TRUE(down.Prepare(4, 1, 2, 1));
  DibImage narrow = Exact(2, 1);
  ASSERT_TRUE(down.Scale(four, narrow, {0, 0, 2, 1}));
  EXPECT_EQ(PixelAt(narrow, 0, 0)[1], 0);
  EXPECT_EQ(PixelAt(narrow, 1, 0)[1], 99);  // column 2
}

// The area {3, 4, 6, 9} is left, top, right, bottom with exclusive right and bottom edges. The
// test expects pixels outside it to still read 0.
TEST(ZoomScaler, ScalesOnlyTheGivenArea) {
  DibImage source = Exact(8, 8);
  for (std::uint8_t& byte : source.bits) byte = 100;
  ZoomScaler scaler;
  ASSERT_TRUE(scaler.Prepare(8, 8, 16, 16));
  DibImage target = Exact(16, 16);
  ASSERT_TRUE(scaler.Scale(source, target, {3, 4, 6, 9}));
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool inside = x >= 3 && x < 6 && y >= 4 && y < 9;
      EXPECT_EQ(PixelAt(target, x, y)[0], inside ? 99 : 0) << x << "," << y;
    }
  }
  // An area past the target is clamped to it.
  EXPECT_TRUE(scaler.Scale(source, target, {-5, -5, 100, 100}));
  EXPECT_EQ(PixelAt(target, 15, 15)[2], 99);
}

TEST(ZoomScaler, RefusesEmptyOrMismatchedSizes) {
  ZoomScaler scaler;
  EXPECT_FALSE(scaler.Prepare(0, 10, 10, 10));
  EXPECT_FALSE(scaler.Prepare(10, 10, 10, 0));
  // One past kMaxZoomExtent is refused, just like an empty side.
  EXPECT_FALSE(scaler.Prepare(10, 10, kMaxZoomExtent + 1, 10));
  DibImage source = Exact(4, 4);
  DibImage target = Exact(2, 2);
  // The failed Prepare calls above left no tables, so Scale refuses even these well-formed images.
  EXPECT_FALSE(scaler.Scale(source, target, {0, 0, 2, 2}));  // not prepared
  ASSERT_TRUE(scaler.Prepare(4, 4, 2, 2));
  EXPECT_TRUE(scaler.Ready(4, 4, 2, 2));
  DibImage other = Exact(3, 2);
  // The target is 3 wide where 2 was prepared.
  EXPECT_FALSE(scaler.Scale(source, other, {0, 0, 2, 2}));
  DibImage shallow(4, 4, 16);
  // Only 32-bit images are accepted, so a 16-bit source is refused.
  EXPECT_FALSE(scaler.Scale(shallow, target, {0, 0, 2, 2}));
}

}  // namespace
}  // namespace orv
