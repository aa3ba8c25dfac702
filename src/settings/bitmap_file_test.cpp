/*
 * Tests CheckBitmapFile against the two built-in logo blocks, whole and with one header field or
 * length damaged at a time. Every damage case starts from a fresh copy of the large logo and must
 * be refused. The last test checks what the check accepts: a negative height for top-down rows,
 * and bytes after the pixel rows.
 */
#include "settings/bitmap_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "settings/builtin_blocks.h"

namespace orv {
namespace {

// A writable copy, because the built-in block is only viewed and the cases below change bytes in
// place.
Bytes BuiltInLogo() { return Bytes(BuiltInLogoBlock().begin(), BuiltInLogoBlock().end()); }

// For the 8-bit logo, the colour table is 256 entries of 4 bytes. So the pixels start at 14 + 40 +
// 1024 = 1078, and a 150-pixel row pads to ((150*8+31)/32)*4 = 152 bytes.
TEST(BitmapFileTest, BuiltInLogosAreUsable) {
  const auto logo = CheckBitmapFile(BuiltInLogoBlock());
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->width, 150);
  EXPECT_EQ(logo->height, 110);
  EXPECT_EQ(logo->bits_per_pixel, 8);
  EXPECT_EQ(logo->pixel_offset, 1078u);
  EXPECT_EQ(logo->info_size, 40u + 1024u);
  // The block ends exactly where the last pixel row ends, so it has no trailing bytes.
  EXPECT_EQ(logo->pixel_offset + logo->pixel_bytes, kLogoBlockSize);
  const auto small = CheckBitmapFile(BuiltInSmallLogoBlock());
  ASSERT_TRUE(small);
  EXPECT_EQ(small->width, 145);
  EXPECT_EQ(small->height, 33);
  EXPECT_EQ(small->pixel_offset + small->pixel_bytes, kSmallLogoBlockSize);
}

TEST(BitmapFileTest, HeadersSizesAndOffsetsMustFitTheData) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  };
  // The offsets follow the header layout: pixel offset at 10, header size at 14, width 18, height
  // 22, planes 26, depth 28, compression 30, colours used 46. Width 1500 gives 1500-byte rows, and
  // height 111 needs one more 152-byte row than the file holds.
  const Case cases[] = {
      {"cut inside the pixels", [](Bytes& b) { b.pop_back(); }},
      {"cut inside the headers", [](Bytes& b) { b.resize(30); }},
      {"no signature", [](Bytes& b) { b[0] = 'X'; }},
      {"pixel offset past the end", [](Bytes& b) { StoreLe32(&b[10], 0xFFFFFFF0u); }},
      {"pixel offset inside the colour table", [](Bytes& b) { StoreLe32(&b[10], 600); }},
      {"header size beyond the file", [](Bytes& b) { StoreLe32(&b[14], 0x7FFFFFFFu); }},
      {"header size too small", [](Bytes& b) { StoreLe32(&b[14], 12); }},
      {"width larger than the data", [](Bytes& b) { StoreLe32(&b[18], 1500); }},
      {"height larger than the data", [](Bytes& b) { StoreLe32(&b[22], 111); }},
      {"most negative height", [](Bytes& b) { StoreLe32(&b[22], 0x80000000u); }},
      {"zero width", [](Bytes& b) { StoreLe32(&b[18], 0); }},
      {"huge width", [](Bytes& b) { StoreLe32(&b[18], 0x40000000u); }},
      {"two planes", [](Bytes& b) { StoreLe16(&b[26], 2); }},
      {"odd depth", [](Bytes& b) { StoreLe16(&b[28], 7); }},
      {"compressed", [](Bytes& b) { StoreLe32(&b[30], 1); }},
      {"more colours than the depth has", [](Bytes& b) { StoreLe32(&b[46], 257); }},
  };
  for (const Case& c : cases) {
    Bytes damaged = BuiltInLogo();
    c.damage(damaged);
    EXPECT_FALSE(CheckBitmapFile(damaged)) << c.what;
  }
  // An empty file cannot even hold the headers.
  EXPECT_FALSE(CheckBitmapFile(Bytes()));
}

TEST(BitmapFileTest, TopDownRowsAndTrailingBytesAreAccepted) {
  Bytes logo = BuiltInLogo();
  // With the height at -110 the check still counts 110 rows, and the extra byte after them is
  // ignored.
  StoreLe32(&logo[22], static_cast<std::uint32_t>(-110));
  logo.push_back(0);
  const auto layout = CheckBitmapFile(logo);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->height, -110);
  EXPECT_EQ(layout->pixel_bytes, 152u * 110u);
}

}  // namespace
}  // namespace orv
