#pragma once
// The colour tables both ends of a screen share: the 15-entry table of the
// 16-colour images, the 256-entry palette of the 256-colour images (its
// built-in form for hosts), and the host's nearest-colour lookup.
//
// Value 15 (16 colours) and 255 (256 colours) are never used: every value v
// travels as v + 1 in one byte, and 0 means "unchanged".
//
// Thread-safety: plain values; a NearestColourTable is read-only once built
// and may be shared between threads.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace orv {

inline constexpr int kColours4 = 15;
inline constexpr int kColours8 = 255;
inline constexpr int kPaletteEntries = 256;
inline constexpr std::uint16_t kPaletteVersion = 0x0300;
inline constexpr int kSystemColourSlots = 32;

// One colour-table entry in DIB byte order.
struct TableColour {
  std::uint8_t blue = 0;
  std::uint8_t green = 0;
  std::uint8_t red = 0;
  bool operator==(const TableColour&) const = default;
};

// The 16-colour table, entries 0..14 (entry 7 repeats black).
const std::array<TableColour, kColours4>& SixteenColourTable();

// The 256-colour palette as it travels: entry i is four bytes
// (byte 0, byte 1, byte 2, reserved) stored as one little-endian word.
// count == 0 means "not set yet".
struct Palette {
  std::uint16_t version = kPaletteVersion;
  std::uint16_t count = 0;
  std::array<std::uint32_t, kPaletteEntries> entries{};
  bool operator==(const Palette&) const = default;
};

// The host's palette: the 6x6x6 cube in entries 0..215, zero above, then
// entries 222..254 take the system colours -1..31 unchanged (-1 is 0).
Palette BuiltInPalette(std::span<const std::uint32_t, kSystemColourSlots> system_colours);

// Byte `index` (0..2) of palette entry `entry`.
inline std::uint8_t PaletteByte(const Palette& palette, int entry, int index) {
  return static_cast<std::uint8_t>(palette.entries[static_cast<std::size_t>(entry)] >> (8 * index));
}

// Index of a 32-bit pixel (bytes blue, green, red, unused) in the 15-bit
// lookup tables: blue in the top five bits, red in the low five.
inline std::uint32_t FifteenBitIndex(std::uint32_t bgrx) {
  const std::uint32_t blue = bgrx & 0xFF, green = (bgrx >> 8) & 0xFF, red = (bgrx >> 16) & 0xFF;
  return ((blue >> 3) << 10) | ((green >> 3) << 5) | (red >> 3);
}

// The host's 32,768-entry map from a 15-bit colour to the nearest palette
// entry 0..254 (sum of absolute byte differences, first entry on a tie).
class NearestColourTable {
 public:
  explicit NearestColourTable(const Palette& palette);
  std::uint8_t Lookup(std::uint32_t bgrx) const { return table_[FifteenBitIndex(bgrx)]; }
  std::uint8_t At(std::uint32_t fifteen_bit) const { return table_[fifteen_bit & 0x7FFF]; }

 private:
  std::vector<std::uint8_t> table_;
};

// The same kind of map onto the 16-colour table, so that the 16-colour
// conversion gives the same values on every host (squared distance of the
// expanded 15-bit colour, first entry on a tie).
class SixteenColourMap {
 public:
  SixteenColourMap();
  std::uint8_t Lookup(std::uint32_t bgrx) const { return table_[FifteenBitIndex(bgrx)]; }

 private:
  std::vector<std::uint8_t> table_;
};

// Widens a 5-bit channel to 8 bits the way both lookup tables do.
inline int WidenChannel(std::uint32_t k) { return static_cast<int>((k << 3) | (k >> 2)); }

}  // namespace orv
