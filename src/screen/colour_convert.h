#pragma once
// Converts a band of the 32-bit capture into the 16-, 256- and 65K-colour
// images, in software, so that every host produces the same values.
//
// Bands are inclusive rectangles in top-down pixel coordinates, already
// clamped to the image. Both images must have the same width and height.
// Thread-safety: none of its own; the caller owns both images.
#include "screen/colour_tables.h"
#include "screen/dirty_list.h"
#include "screen/screen_image.h"

namespace orv {

// 5-5-5 value of a 32-bit pixel (red in bits 10..14, blue in bits 0..4).
inline std::uint16_t To555(std::uint32_t bgrx) {
  const std::uint32_t blue = bgrx & 0xFF, green = (bgrx >> 8) & 0xFF, red = (bgrx >> 16) & 0xFF;
  return static_cast<std::uint16_t>(((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3));
}

// 16 colours: whole bytes, so the band widens to even pixel columns; a pad
// nibble past the image's right edge stays 0.
void ConvertBandTo4(const DibImage& source32, const ScreenRect& band, const SixteenColourMap& map, DibImage& out4);
// 256 colours: one lookup per pixel; a pixel equal to its left neighbour
// reuses the neighbour's result.
void ConvertBandTo8(const DibImage& source32, const ScreenRect& band, const NearestColourTable& table, DibImage& out8);
// 65K colours: each channel truncated to five bits.
void ConvertBandTo16(const DibImage& source32, const ScreenRect& band, DibImage& out16);

// The way back, as a viewer's eyes get it: `area` (top-down, right and
// bottom exclusive, clamped to the image) of a 4-, 8- or 16-bit image into
// `out32` (bytes blue, green, red, 0), which must be a 32-bit image of the
// same size; by the 16-colour table, `palette`, or 5-5-5 widened. Nothing
// happens when the sizes or depths do not fit.
void ConvertToBgrx(const DibImage& image, const Palette& palette, ScreenRect area, DibImage& out32);

}  // namespace orv
