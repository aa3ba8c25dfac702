#pragma once
// 24-bit pictures of screens for the scripted viewer: what a viewer's image
// of depth 4, 8 or 16 looks like on a true-colour display, and what a
// screenshot looks like once it went through the host's depth rules. Both
// sides of a comparison use the same rules, so equal pictures mean equal
// screens (up to colours the depth cannot tell apart).
//
// Thread-safety: pure functions.
#include <string>

#include "base/byte_io.h"
#include "screen/colour_tables.h"
#include "screen/screen_image.h"

namespace orv {

// Top row first, three bytes per pixel: red, green, blue.
struct RgbImage {
  int width = 0;
  int height = 0;
  Bytes pixels;
  bool operator==(const RgbImage&) const = default;
};

// Depth 4 through the 16-colour table (the unused value 15 shows black),
// 8 through `palette` (its entries' bytes 0, 1, 2 are blue, green, red), 16
// by widening each 5-bit channel as the lookup tables do.
RgbImage ImageToRgb(const DibImage& image, const Palette& palette);

// `shot` as a viewer of `depth` would see it: each pixel converted as the
// host converts its capture (16 colours: the nearest-colour map; 256: the
// nearest entry of `palette`; 65K: five bits per channel), then shown as
// ImageToRgb shows it.
RgbImage ConvertLikeHost(const RgbImage& shot, int depth, const Palette& palette);

// A binary PPM ("P6", maxval 255, comments allowed in the header) as an
// image of at most 16,384 pixels a side; false with `error` otherwise.
bool ParsePpm(ByteView file, RgbImage& image, std::string& error);

}  // namespace orv
