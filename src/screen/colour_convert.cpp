#include "screen/colour_convert.h"

namespace orv {
namespace {

// Pixel x of a 32-bit row. Callers take the row pointer once per row: the
// bytes they write could alias the image's own fields, which would make the
// compiler reload them for every pixel.
std::uint32_t Pixel32(const std::uint8_t* row32, int x) { return LoadLe32(row32 + static_cast<std::size_t>(x) * 4); }

}  // namespace

void ConvertBandTo4(const DibImage& source32, const ScreenRect& band, const SixteenColourMap& map, DibImage& out4) {
  const int first_byte = band.left / 2, last_byte = band.right / 2, width = source32.width;
  for (int y = band.top; y <= band.bottom; ++y) {
    const int row = source32.DibRow(y);
    const std::uint8_t* in = source32.Row(row);
    std::uint8_t* out = out4.Row(row);
    for (int b = first_byte; b <= last_byte; ++b) {
      const int x = 2 * b;
      const std::uint8_t high = map.Lookup(Pixel32(in, x));
      const std::uint8_t low = x + 1 < width ? map.Lookup(Pixel32(in, x + 1)) : 0;
      out[b] = static_cast<std::uint8_t>(high << 4 | low);
    }
  }
}

void ConvertBandTo8(const DibImage& source32, const ScreenRect& band, const NearestColourTable& table, DibImage& out8) {
  for (int y = band.top; y <= band.bottom; ++y) {
    const int row = source32.DibRow(y);
    const std::uint8_t* in = source32.Row(row);
    std::uint8_t* out = out8.Row(row);
    std::uint32_t previous = Pixel32(in, band.left);
    std::uint8_t value = table.Lookup(previous);
    for (int x = band.left; x <= band.right; ++x) {
      const std::uint32_t pixel = Pixel32(in, x);
      if (pixel != previous) {
        previous = pixel;
        value = table.Lookup(pixel);
      }
      out[x] = value;
    }
  }
}

void ConvertBandTo16(const DibImage& source32, const ScreenRect& band, DibImage& out16) {
  for (int y = band.top; y <= band.bottom; ++y) {
    const int row = source32.DibRow(y);
    const std::uint8_t* in = source32.Row(row);
    std::uint8_t* out = out16.Row(row);
    for (int x = band.left; x <= band.right; ++x) {
      StoreLe16(out + static_cast<std::size_t>(x) * 2, To555(Pixel32(in, x)));
    }
  }
}

}  // namespace orv
