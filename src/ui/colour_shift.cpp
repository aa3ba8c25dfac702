#include "ui/colour_shift.h"

#include <algorithm>
#include <cmath>

namespace orv {
namespace {

// Any integer offset as a hue step in 0..255: negative values wrap too.
std::int32_t ReduceHue(std::int64_t offset) { return static_cast<std::int32_t>(((offset % 256) + 256) % 256); }

// Adds in wide arithmetic, so that no offset can overflow, and keeps the
// sum on the byte scale.
std::int32_t AddClamped(std::int32_t value, std::int32_t offset) {
  const std::int64_t sum = static_cast<std::int64_t>(value) + offset;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, 0, 255));
}

std::int32_t RoundByte(double value) { return static_cast<std::int32_t>(std::lround(value)); }

// One component of the way back; h is brought into 0..360 first.
std::int32_t Component(double m1, double m2, double h) {
  if (h < 0) h += 360;
  if (h > 360) h -= 360;
  double v = m1;
  if (h < 60) {
    v = m1 + (m2 - m1) * h / 60;
  } else if (h < 180) {
    v = m2;
  } else if (h < 240) {
    v = m1 + (m2 - m1) * (240 - h) / 60;
  }
  return std::clamp(static_cast<std::int32_t>(std::floor(255 * v)), 0, 255);
}

}  // namespace

ColourShift SkinColourShift(std::int32_t hsv_offset_h, std::int32_t hsv_offset_s, std::int32_t hsv_offset_v) {
  // Negated in wide arithmetic: the lowest offset has no 32-bit negation.
  return {ReduceHue(-static_cast<std::int64_t>(hsv_offset_h)), hsv_offset_s, hsv_offset_v};
}

HslBytes ColourToHsl(std::uint32_t colour) {
  const int r = static_cast<int>(colour & 0xFF);
  const int g = static_cast<int>((colour >> 8) & 0xFF);
  const int b = static_cast<int>((colour >> 16) & 0xFF);
  const int mx = std::max({r, g, b});
  const int mn = std::min({r, g, b});
  const double l = (mx + mn) / 510.0;
  double h = 0;
  double s = 0;
  if (mx != mn) {
    const double d = mx - mn;
    s = l <= 0.5 ? d / (mx + mn) : d / (510.0 - mx - mn);
    if (r == mx) {
      h = 60 * (g - b) / d + 360;
    } else if (g == mx) {
      h = 60 * (b - r) / d + 120;
    } else {
      h = 60 * (r - g) / d + 240;
    }
    if (h > 360) h -= 360;
  }
  return {RoundByte(255 * h / 360), RoundByte(255 * s), RoundByte(255 * l)};
}

std::uint32_t HslToColour(const HslBytes& hsl) {
  const double h = 360.0 * hsl.hue / 255;
  const double s = hsl.saturation / 255.0;
  const double l = hsl.lightness / 255.0;
  std::int32_t r = 0;
  std::int32_t g = 0;
  std::int32_t b = 0;
  if (hsl.saturation == 0) {
    r = g = b = std::clamp(RoundByte(255 * l), 0, 255);
  } else {
    const double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s;
    const double m1 = 2 * l - m2;
    r = Component(m1, m2, h + 120);
    g = Component(m1, m2, h);
    b = Component(m1, m2, h - 120);
  }
  return static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) | (static_cast<std::uint32_t>(b) << 16);
}

std::uint32_t ShiftColour(std::uint32_t colour, const ColourShift& shift) {
  HslBytes hsl = ColourToHsl(colour);
  hsl.hue += ReduceHue(shift.hue);
  if (hsl.hue > 255) hsl.hue -= 256;
  hsl.saturation = AddClamped(hsl.saturation, shift.saturation);
  hsl.lightness = AddClamped(hsl.lightness, shift.lightness);
  return (colour & 0xFF000000u) | HslToColour(hsl);
}

void ShiftPixels(std::span<std::uint32_t> pixels, const ColourShift& shift) {
  // Skin bitmaps hold long runs of one colour: the last answer is kept.
  bool known = false;
  std::uint32_t last_in = 0;
  std::uint32_t last_out = 0;
  for (std::uint32_t& pixel : pixels) {
    if (!known || pixel != last_in) {
      last_in = pixel;
      last_out = ShiftColour(pixel, shift);
      known = true;
    }
    pixel = last_out;
  }
}

}  // namespace orv
