/*
 * Converts 32-bit pixels to 4-, 8- and 16-bit encodings band by band, and expands 4-, 8- and
 * 16-bit images back to 32-bit blue, green, red, unused. The band converters take a rectangle
 * whose right and bottom are inclusive, and they address the output's rows with the source's
 * DibRow. ConvertToBgrx instead clamps an area whose right and bottom are exclusive, and it
 * returns before writing when the images do not match.
 */
#include "screen/colour_convert.h"

#include <algorithm>

namespace orv {
namespace {

// Pixel x of a 32-bit row. Callers take the row pointer once per row: the
// bytes they write could alias the image's own fields, which would make the
// compiler reload them for every pixel.
std::uint32_t Pixel32(const std::uint8_t* row32, int x) { return LoadLe32(row32 + static_cast<std::size_t>(x) * 4); }

// One pixel of a decoded row as blue, green, red, unused.
void ConvertRowToBgrx(const DibImage& image, const Palette& palette, const std::uint8_t* row, int left, int right,
                      std::uint8_t* out) {
  const auto& sixteen = SixteenColourTable();
  for (int x = left; x < right; ++x, out += 4) {
    switch (image.depth) {
      case 4: {
        // Two pixels share a byte, the even one in the high nibble: x = 5 reads the low nibble of
        // byte 2.
        const unsigned value = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
        // An index beyond the table gives the value-initialised colour.
        const TableColour colour = value < sixteen.size() ? sixteen[value] : TableColour{};
        out[0] = colour.blue;
        out[1] = colour.green;
        out[2] = colour.red;
        break;
      }
      case 8:
        // The three output bytes take PaletteByte with channels 0, 1 and 2 in turn.
        out[0] = PaletteByte(palette, row[x], 0);
        out[1] = PaletteByte(palette, row[x], 1);
        out[2] = PaletteByte(palette, row[x], 2);
        break;
      default: {  // 16: 5-5-5
        // The low five bits are blue, then green, then red; the top bit is not read.
        const std::uint16_t v = LoadLe16(row + static_cast<std::size_t>(x) * 2);
        out[0] = static_cast<std::uint8_t>(WidenChannel(v & 31));
        out[1] = static_cast<std::uint8_t>(WidenChannel(v >> 5 & 31));
        out[2] = static_cast<std::uint8_t>(WidenChannel(v >> 10 & 31));
        break;
      }
    }
    out[3] = 0;
  }
}

}  // namespace

void ConvertBandTo4(const DibImage& source32, const ScreenRect& band, const SixteenColourMap& map, DibImage& out4) {
  // Bytes cover pixel pairs, so a band with an odd left edge starts one pixel early: left 3 and
  // right 6 cover bytes 1 to 3, which is pixels 2 to 7.
  const int first_byte = band.left / 2, last_byte = band.right / 2, width = source32.width;
  for (int y = band.top; y <= band.bottom; ++y) {
    // The source's row index is reused for the output, so both images need the same height and row
    // order.
    const int row = source32.DibRow(y);
    const std::uint8_t* in = source32.Row(row);
    std::uint8_t* out = out4.Row(row);
    for (int b = first_byte; b <= last_byte; ++b) {
      const int x = 2 * b;
      const std::uint8_t high = map.Lookup(Pixel32(in, x));
      // With an odd width the last byte has no second pixel, and its low nibble is 0.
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
    // A lookup runs only when the colour changes along the row, so a run of 200 equal pixels costs
    // one table lookup.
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
      // Each pixel is reduced by To555 and stored as two little-endian bytes.
      StoreLe16(out + static_cast<std::size_t>(x) * 2, To555(Pixel32(in, x)));
    }
  }
}

void ConvertToBgrx(const DibImage& image, const Palette& palette, ScreenRect area, DibImage& out32) {
  // An unsupported depth, missing bits or a size mismatch returns without writing anything.
  if (image.bits.empty() || (image.depth != 4 && image.depth != 8 && image.depth != 16) || out32.depth != 32 ||
      out32.width != image.width || out32.height != image.height)
    return;
  // Clamping keeps the area inside the image and makes a reversed area empty: left -5 and right
  // 2000 on width 1280 become 0 to 1280, and a right edge below the left becomes equal to it.
  area.left = std::clamp(area.left, 0, image.width);
  area.right = std::clamp(area.right, area.left, image.width);
  area.top = std::clamp(area.top, 0, image.height);
  area.bottom = std::clamp(area.bottom, area.top, image.height);
  // Unlike in the band converters, right and bottom are exclusive here.
  for (int y = area.top; y < area.bottom; ++y) {
    // The output pointer is moved to column left, which is where ConvertRowToBgrx starts writing.
    ConvertRowToBgrx(image, palette, image.Row(image.DibRow(y)), area.left, area.right,
                     out32.Row(out32.DibRow(y)) + static_cast<std::size_t>(area.left) * 4);
  }
}

}  // namespace orv
