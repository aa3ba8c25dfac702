#pragma once
// The skin's colour shift: a branded copy recolours the skin bitmaps once at
// start-up by moving every pixel's hue, saturation and lightness, each kept
// as a byte. The byte rules are fixed so that a branded copy looks the same
// wherever it runs.
//
// A colour is a 32-bit value whose lowest byte plays red, the next green and
// the third blue, as a COLORREF holds them; a DIB pixel (0x00RRGGBB) goes
// through the same function as it is stored, so its red and blue trade
// places in the arithmetic. The top byte is kept.

#include <cstdint>
#include <span>

namespace orv {

struct ColourShift {
  std::int32_t hue = 0;         // steps of 1/256 of the wheel, any value (taken modulo 256)
  std::int32_t saturation = 0;  // added, the sum kept within 0..255
  std::int32_t lightness = 0;   // added, the sum kept within 0..255
};

// The shift the branding's offsets ask for: the hue moves the other way.
ColourShift SkinColourShift(std::int32_t hsv_offset_h, std::int32_t hsv_offset_s, std::int32_t hsv_offset_v);

// A colour as hue, saturation and lightness bytes, and back.
struct HslBytes {
  std::int32_t hue = 0;
  std::int32_t saturation = 0;
  std::int32_t lightness = 0;
};
HslBytes ColourToHsl(std::uint32_t colour);
std::uint32_t HslToColour(const HslBytes& hsl);

// One colour moved by `shift`.
std::uint32_t ShiftColour(std::uint32_t colour, const ColourShift& shift);

// Every pixel of a 32-bit buffer moved by `shift`, in place.
void ShiftPixels(std::span<std::uint32_t> pixels, const ColourShift& shift);

// A COLORREF (0x00BBGGRR) as a DIB pixel (0x00RRGGBB) and back: the skin's
// colours are shifted as pixels, so that they match the recoloured bitmaps.
constexpr std::uint32_t ColourRefToPixel(std::uint32_t colour) {
  return ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
}
constexpr std::uint32_t PixelToColourRef(std::uint32_t pixel) { return ColourRefToPixel(pixel); }

}  // namespace orv
