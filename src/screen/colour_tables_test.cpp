/*
 * Checks the colour tables and the band conversions against hand-worked values: the table and
 * palette layout, nearest-colour choices and ties, 4-bit packing with a pad nibble, 5-5-5
 * truncation, and that pixels outside a band stay untouched. Palettes come from BuiltInPalette
 * with either distinct or all-zero system colours.
 */
#include "screen/colour_tables.h"

#include <gtest/gtest.h>

#include "screen/colour_convert.h"

namespace orv {
namespace {

// Drops the reserved top byte so that an entry compares directly with a 32-bit pixel.
std::uint32_t Bgrx(const Palette& palette, int entry) {
  return palette.entries[static_cast<std::size_t>(entry)] & 0xFFFFFF;
}

std::array<std::uint32_t, kSystemColourSlots> SystemColours() {
  std::array<std::uint32_t, kSystemColourSlots> colours{};
  // Each slot gets a distinct nonzero value, so a system colour placed in the wrong entry shows
  // up.
  for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = 0x00010203u * static_cast<std::uint32_t>(i + 1);
  return colours;
}

TEST(ColourTables, SixteenColourTableRepeatsBlackAndHasNoLightGrey) {
  const auto& table = SixteenColourTable();
  EXPECT_EQ(table[7], (TableColour{0, 0, 0}));
  EXPECT_EQ(table[6], (TableColour{127, 127, 127}));
  EXPECT_EQ(table[8], (TableColour{255, 0, 0}));
  EXPECT_EQ(table[14], (TableColour{255, 255, 255}));
}

TEST(ColourTables, BuiltInPaletteHasCubeThenSystemColours) {
  const auto system = SystemColours();
  const Palette palette = BuiltInPalette(system);
  EXPECT_EQ(palette.count, 256);
  EXPECT_EQ(palette.version, 0x0300);
  EXPECT_EQ(palette.entries[0], 0u);
  EXPECT_EQ(palette.entries[1], 0x330000u);   // byte 2 follows i mod 6
  EXPECT_EQ(palette.entries[6], 0x003300u);   // byte 1 follows i / 6
  EXPECT_EQ(palette.entries[36], 0x000033u);  // byte 0 follows i / 36
  EXPECT_EQ(palette.entries[215], 0xFFFFFFu);
  for (int i = 216; i <= 222; ++i) EXPECT_EQ(palette.entries[static_cast<std::size_t>(i)], 0u) << i;
  EXPECT_EQ(palette.entries[223], system[0]);
  EXPECT_EQ(palette.entries[254], system[31]);
  EXPECT_EQ(palette.entries[255], 0u);
}

TEST(ColourTables, NearestColourFindsEveryCubeEntryAndNeverValue255) {
  std::array<std::uint32_t, kSystemColourSlots> no_system{};
  Palette palette = BuiltInPalette(no_system);
  // Entry 255 lies outside the range the table searches, so even this exact match must map to
  // another entry.
  palette.entries[255] = 0x123456;  // an exact match that must stay unused
  const NearestColourTable table(palette);
  for (int i = 0; i < 216; ++i) EXPECT_EQ(table.Lookup(Bgrx(palette, i)), i) << i;
  EXPECT_NE(table.Lookup(0x123456), 255);
  for (std::uint32_t c = 0; c < 32768; ++c) ASSERT_LT(table.At(c), 255);
}

TEST(ColourTables, SixteenColourMapPicksFirstOfEqualEntries) {
  const SixteenColourMap map;
  EXPECT_EQ(map.Lookup(0x000000), 0);  // black: entry 0, not the repeat at 7
  EXPECT_EQ(map.Lookup(0xFFFFFF), 14);
  EXPECT_EQ(map.Lookup(0x0000FF), 8);  // pure blue (byte 0)
  EXPECT_EQ(map.Lookup(0xA0A0A0), 6);  // no light grey: dark grey is nearest
}

TEST(ColourConvert, SixteenColoursPackPixelPairsAndPadOddWidths) {
  DibImage source(3, 1, 32), out(3, 1, 4);
  StoreLe32(source.Row(0), 0xFFFFFF);
  StoreLe32(source.Row(0) + 4, 0x0000FF);
  StoreLe32(source.Row(0) + 8, 0x00FF00);
  // The band covers all three columns; the third pixel fills only the high nibble of byte 1.
  ConvertBandTo4(source, {0, 0, 2, 0}, SixteenColourMap(), out);
  EXPECT_EQ(out.Row(0)[0], 0xE8);  // white left (high nibble), blue right
  EXPECT_EQ(out.Row(0)[1], 0x90);  // green, then the pad nibble
}

TEST(ColourConvert, SixtyFiveKTruncatesChannelsAndEightBitUsesTable) {
  DibImage source(2, 2, 32), out16(2, 2, 16), out8(2, 2, 8);
  StoreLe32(source.Row(1), 0xFF0708);  // top-down row 0 is DIB row 1
  StoreLe32(source.Row(1) + 4, 0x336699);
  ConvertBandTo16(source, {0, 0, 1, 0}, out16);
  // 0xFF0708 has blue 0x08, green 0x07 and red 0xFF: red 0xFF >> 3 = 31, green 7 >> 3 = 0, blue 8
  // >> 3 = 1.
  EXPECT_EQ(LoadLe16(out16.Row(1)), (31 << 10) | (0 << 5) | 1);
  const Palette palette = BuiltInPalette(std::array<std::uint32_t, kSystemColourSlots>{});
  ConvertBandTo8(source, {0, 0, 1, 0}, NearestColourTable(palette), out8);
  // 0x336699 is exactly cube entry 121, so the lookup must land on it.
  EXPECT_EQ(Bgrx(palette, out8.Row(1)[1]), 0x336699u);
  EXPECT_EQ(out8.Row(0)[0], 0);  // outside the band: untouched
}

}  // namespace
}  // namespace orv
