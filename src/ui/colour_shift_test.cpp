#include "ui/colour_shift.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

namespace orv {
namespace {

struct ShiftCase {
  std::uint32_t colour;
  ColourShift shift;
  HslBytes hsl;  // of the colour before the shift
  std::uint32_t shifted;
};

// Worked through by hand from the byte rules; the lowest byte plays red.
const ShiftCase kCases[] = {
    {0x808080, {0, 0, 0}, {0, 0, 128}, 0x808080},
    {0xFFFFFF, {0, 0, 0}, {0, 0, 255}, 0xFFFFFF},
    {0x000000, {0, 0, 0}, {0, 0, 0}, 0x000000},
    // Pure "red" has hue 360 degrees, stored as 255, and comes back whole.
    {0x0000FF, {0, 0, 0}, {255, 255, 128}, 0x0000FF},
    // A third of the wheel on: the rising flank floors 255 * 0.0235 to 6.
    {0x0000FF, {85, 0, 0}, {255, 255, 128}, 0x00FF06},
    {0x00FF00, {128, 0, 0}, {85, 255, 128}, 0xFC00FF},
    // The skin yellow RGB(254, 244, 75) as a DIB pixel, with the default
    // branding offsets, a branded hue, and the inactive frame's lightening.
    {0xFEF44B, {0, -34, 20}, {130, 252, 165}, 0xF4ED7D},
    {0xFEF44B, {-100, -34, 20}, {130, 252, 165}, 0x7DD1F4},
    {0xFEF44B, {0, 40, 40}, {130, 252, 165}, 0xFFF99B},
    // The same colour as a COLORREF plays red and blue the other way round.
    {0x4BF4FE, {0, -34, 20}, {40, 252, 165}, 0x7DEDF4},
    {0x336699, {10, 0, 0}, {21, 128, 102}, 0x327D99},
    // Saturation and lightness stop at the ends of the byte scale.
    {0x336699, {-10, 300, -300}, {21, 128, 102}, 0x000000},
    {0x808080, {0, 0, 1000}, {0, 0, 128}, 0xFFFFFF},
    // The top byte is kept; the round trip is not lossless.
    {0x12ABCDEF, {0, 0, 0}, {21, 173, 205}, 0x12ABCCEE},
};

TEST(ColourShift, ByteRulesOnOneColour) {
  for (const ShiftCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.colour << " by " << std::dec << c.shift.hue << ","
                                    << c.shift.saturation << "," << c.shift.lightness);
    const HslBytes hsl = ColourToHsl(c.colour);
    EXPECT_EQ(hsl.hue, c.hsl.hue);
    EXPECT_EQ(hsl.saturation, c.hsl.saturation);
    EXPECT_EQ(hsl.lightness, c.hsl.lightness);
    EXPECT_EQ(ShiftColour(c.colour, c.shift), c.shifted);
  }
}

TEST(ColourShift, WholeBufferMatchesOneColourAtATime) {
  std::vector<std::uint32_t> pixels;
  std::vector<std::uint32_t> expected;
  const ColourShift shift{-100, -34, 20};
  for (const ShiftCase& c : kCases) {
    // Runs of one colour, as skin bitmaps hold them.
    for (int i = 0; i < 3; ++i) {
      pixels.push_back(c.colour);
      expected.push_back(ShiftColour(c.colour, shift));
    }
  }
  ShiftPixels(pixels, shift);
  EXPECT_EQ(pixels, expected);
}

TEST(ColourShift, AnyHueOffsetWrapsOnceIntoTheWheel) {
  const struct {
    std::int32_t hue;
    std::int32_t same_as;
  } kWraps[] = {{256, 0}, {-1, 255}, {-256, 0}, {INT_MAX, 255}, {INT_MIN, 0}, {INT_MIN + 1, 1}, {1000, 232}};
  for (const auto& w : kWraps) {
    SCOPED_TRACE(w.hue);
    for (const std::uint32_t colour : {0x0000FFu, 0xFEF44Bu, 0x336699u}) {
      EXPECT_EQ(ShiftColour(colour, {w.hue, 0, 0}), ShiftColour(colour, {w.same_as, 0, 0}));
    }
  }
}

TEST(ColourShift, ExtremeSaturationAndLightnessOffsetsClamp) {
  EXPECT_EQ(ShiftColour(0x808080, {0, 0, INT_MAX}), 0xFFFFFFu);
  EXPECT_EQ(ShiftColour(0x808080, {0, 0, INT_MIN}), 0x000000u);
  EXPECT_EQ(ShiftColour(0x336699, {0, INT_MIN, 0}), ShiftColour(0x336699, {0, -255, 0}));
  EXPECT_EQ(ShiftColour(0x336699, {0, INT_MAX, 0}), ShiftColour(0x336699, {0, 255, 0}));
}

TEST(ColourShift, BrandingOffsetsTurnTheHueTheOtherWay) {
  const struct {
    std::int32_t h, s, v;
    ColourShift shift;
  } kOffsets[] = {
      {0, -34, 20, {0, -34, 20}}, {100, 0, 0, {156, 0, 0}},
      {-5, 7, -7, {5, 7, -7}},    {INT_MIN, INT_MIN, INT_MAX, {0, INT_MIN, INT_MAX}},
      {INT_MAX, 0, 0, {1, 0, 0}},
  };
  for (const auto& o : kOffsets) {
    const ColourShift shift = SkinColourShift(o.h, o.s, o.v);
    EXPECT_EQ(shift.hue, o.shift.hue) << o.h;
    EXPECT_EQ(shift.saturation, o.shift.saturation);
    EXPECT_EQ(shift.lightness, o.shift.lightness);
  }
}

TEST(ColourShift, ColourRefAndPixelTradeRedAndBlue) {
  EXPECT_EQ(ColourRefToPixel(0x004BF4FE), 0x00FEF44Bu);
  EXPECT_EQ(PixelToColourRef(0x00FEF44B), 0x004BF4FEu);
}

}  // namespace
}  // namespace orv
