/*
 * Builds the shared colour data: a fixed 15-entry table for 16-colour images, the host's 256-entry
 * palette from a 6x6x6 cube plus 32 system colours, and two 32,768-entry maps from a 15-bit colour
 * to the nearest entry of one of those tables. Both maps widen each 5-bit channel with
 * WidenChannel and keep the first entry on a tie, so the same palette always yields the same map.
 */
#include "screen/colour_tables.h"

#include <cstdlib>

namespace orv {

const std::array<TableColour, kColours4>& SixteenColourTable() {
  static const std::array<TableColour, kColours4> kTable = {{
      {0, 0, 0},
      {127, 0, 0},
      {0, 127, 0},
      {127, 127, 0},
      {0, 127, 127},
      {127, 0, 127},
      {127, 127, 127},
      {0, 0, 0},
      {255, 0, 0},
      {0, 255, 0},
      {0, 0, 255},
      {255, 255, 0},
      {0, 255, 255},
      {255, 0, 255},
      {255, 255, 255},
  }};
  return kTable;
}

Palette BuiltInPalette(std::span<const std::uint32_t, kSystemColourSlots> system_colours) {
  // Entry i takes byte 0 from i / 36, byte 1 from (i / 6) % 6 and byte 2 from i % 6; for example,
  // entry 121 is bytes 0x99, 0x66, 0x33.
  static constexpr std::uint32_t kLevels[6] = {0x00, 0x33, 0x66, 0x99, 0xCC, 0xFF};
  Palette palette;
  palette.count = kPaletteEntries;
  for (int i = 0; i < 216; ++i) {
    palette.entries[static_cast<std::size_t>(i)] =
        kLevels[i / 36] | (kLevels[(i / 6) % 6] << 8) | (kLevels[i % 6] << 16);
  }
  // Slot 222 stands for system colour -1, which does not exist: it stays 0.
  for (int i = 223; i < kPaletteEntries - 1; ++i) {
    palette.entries[static_cast<std::size_t>(i)] = system_colours[static_cast<std::size_t>(i - 223)];
  }
  return palette;
}

NearestColourTable::NearestColourTable(const Palette& palette) : table_(1u << 15) {
  for (std::uint32_t c = 0; c < table_.size(); ++c) {
    const int e0 = WidenChannel(c >> 10 & 31), e1 = WidenChannel(c >> 5 & 31), e2 = WidenChannel(c & 31);
    // 1000 exceeds the largest possible distance, 3 x 255 = 765, so some entry always wins.
    // Stopping at kColours8 leaves entry 255 out, and the strict comparison keeps the first of
    // equal entries.
    int best = 1000;
    int best_index = 0;
    for (int j = 0; j < kColours8; ++j) {
      const int distance = std::abs(e0 - PaletteByte(palette, j, 0)) + std::abs(e1 - PaletteByte(palette, j, 1)) +
                           std::abs(e2 - PaletteByte(palette, j, 2));
      if (distance < best) {
        best = distance;
        best_index = j;
      }
    }
    table_[c] = static_cast<std::uint8_t>(best_index);
  }
}

SixteenColourMap::SixteenColourMap() : table_(1u << 15) {
  const auto& colours = SixteenColourTable();
  for (std::uint32_t c = 0; c < table_.size(); ++c) {
    const int blue = WidenChannel(c >> 10 & 31), green = WidenChannel(c >> 5 & 31), red = WidenChannel(c & 31);
    // For 0xA0A0A0 each channel widens to 165: dark grey (127) is 3 x 38² = 4,332 away and white 3
    // x 90² = 24,300, so entry 6 wins. Entry 7 repeats black and never beats entry 0.
    int best = 1 << 30;
    int best_index = 0;
    for (int j = 0; j < kColours4; ++j) {
      const int db = blue - colours[static_cast<std::size_t>(j)].blue;
      const int dg = green - colours[static_cast<std::size_t>(j)].green;
      const int dr = red - colours[static_cast<std::size_t>(j)].red;
      const int distance = db * db + dg * dg + dr * dr;
      if (distance < best) {
        best = distance;
        best_index = j;
      }
    }
    table_[c] = static_cast<std::uint8_t>(best_index);
  }
}

}  // namespace orv
