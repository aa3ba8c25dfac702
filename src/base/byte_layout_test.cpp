/*
 * Tests the byte layout description through one Sample that uses every field kind. Writing a
 * filled Sample must give kFilledBytes exactly, and reading those bytes must give the values back.
 * Reads must refuse input that is too short or breaks a check. Each Fields overload lists a
 * struct's fields in wire order through the visitor v, and writing, reading and LayoutSize all
 * follow that list. Multi-byte values are little-endian, as the scalar test at the end shows.
 */
#include "base/byte_layout.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

// A layout with one field of every kind, as a feature would declare it.
enum class Shade : std::int16_t { kLight = 1, kDark = -2 };

struct Row {
  std::uint8_t x = 0;
  std::string label;
};

struct Sample {
  std::int32_t id = 0;
  std::uint16_t width = 0;
  Shade shade = Shade::kLight;
  double scale = 0;
  bool on = false;
  std::string name;
  FixedText<6> code;
  Bytes key;
  std::int32_t row_count = 0;
  std::vector<Row> rows;
  ByteView rest;
};

// A Row takes four bytes: x as one byte, then label in a three-byte text slot, so "ab" and its
// terminator fill the slot.
void Fields(auto& v, LayoutOf<Row> auto& r) {
  v.Field(r.x);
  v.Text(r.label, 3);
}

void Fields(auto& v, LayoutOf<Sample> auto& s) {
  v.Tag(std::uint16_t{0xABCD});
  v.Field(s.id);
  v.Field(s.width);
  v.Field(s.shade);
  v.Pad(2);
  v.Field(s.scale);
  // Written as 0xFFFFFFFF when on; on reading, any set bit counts as true.
  v.Flag(s.on, 0xFFFFFFFFu);
  // name gets a five-byte slot; when on is false, its text is not written and it reads back empty.
  v.TextIf(s.on, s.name, 5);
  v.Text(s.code);
  // A four-byte key slot, then its four-byte length. A length outside 0 to 4 refuses the read, and
  // a longer key is cut to four bytes.
  v.Counted(s.key, 4, LengthAt::kAfter);
  // A four-byte count, then two Row slots. Reading keeps the count as found but fills at most two
  // rows, and none for a negative count.
  v.Records(s.row_count, s.rows, 2);
  v.Rest(s.rest);
}

// Kept at namespace scope because Filled stores a view of it in rest, and that view must outlive
// the function.
const Bytes kPayload = {7, 8};

Sample Filled() {
  Sample s;
  s.id = -2;
  s.width = 0x0102;
  s.shade = Shade::kDark;
  s.scale = 1.0;
  s.on = true;
  s.name = "abcdefg";  // cut to 4 and a terminator
  s.code.Set("xy");
  s.key = {1, 2, 3};
  // row_count stays 0, yet the bytes carry a count of 1, so the written count comes from
  // rows.size().
  s.rows = {{9, "ab"}};
  s.rest = kPayload;
  return s;
}

// Offsets follow from the field sizes: flag at 20, name at 24, key length at 39, row count at 43
// and rest at 55, so the fixed part is 55 bytes.
const Bytes kFilledBytes = {0xCD, 0xAB,                                              // tag
                            0xFE, 0xFF, 0xFF, 0xFF,                                  // id
                            0x02, 0x01,                                              // width
                            0xFE, 0xFF,                                              // shade
                            0,    0,                                                 // pad
                            0,    0,    0,    0,    0, 0,   0xF0, 0x3F,              // scale
                            0xFF, 0xFF, 0xFF, 0xFF,                                  // flag
                            'a',  'b',  'c',  'd',  0,                               // name
                            'x',  'y',  0,    0,    0, 0,                            // code
                            1,    2,    3,    0,    3, 0,   0,    0,                 // key and its length
                            1,    0,    0,    0,    9, 'a', 'b',  0,    0, 0, 0, 0,  // one row of two slots
                            7,    8};                                                // rest

TEST(ByteLayoutTest, WritesEveryFieldKindInOrder) {
  EXPECT_EQ(LayoutBytes(Filled()), kFilledBytes);
  EXPECT_EQ(LayoutSize<Sample>(), kFilledBytes.size() - kPayload.size());
  EXPECT_EQ(LayoutSize<Row>(), 4u);
}

TEST(ByteLayoutTest, ReadsBackWhatItWrote) {
  Sample s;
  ASSERT_TRUE(ReadLayout(kFilledBytes, s));
  EXPECT_EQ(s.id, -2);
  EXPECT_EQ(s.width, 0x0102);
  EXPECT_EQ(s.shade, Shade::kDark);
  EXPECT_EQ(s.scale, 1.0);
  EXPECT_TRUE(s.on);
  EXPECT_EQ(s.name, "abcd");
  EXPECT_EQ(s.code.View(), "xy");
  EXPECT_EQ(s.key, (Bytes{1, 2, 3}));
  EXPECT_EQ(s.row_count, 1);
  ASSERT_EQ(s.rows.size(), 1u);
  EXPECT_EQ(s.rows[0].x, 9);
  EXPECT_EQ(s.rows[0].label, "ab");
  EXPECT_EQ(Bytes(s.rest.begin(), s.rest.end()), kPayload);
}

// For every length short of the fixed part, the read fails and leaves id at 55, so a refused read
// writes nothing into its output.
TEST(ByteLayoutTest, EveryShortInputIsRefusedAndLeavesTheOutputAlone) {
  const std::size_t fixed = LayoutSize<Sample>();
  for (std::size_t size = 0; size < fixed; ++size) {
    Sample s;
    s.id = 55;
    EXPECT_FALSE(ReadLayout(ByteView(kFilledBytes).first(size), s)) << size;
    EXPECT_EQ(s.id, 55) << size;
  }
  Sample s;
  EXPECT_TRUE(ReadLayout(ByteView(kFilledBytes).first(fixed), s));
  EXPECT_TRUE(s.rest.empty());
}

TEST(ByteLayoutTest, ChecksOfTheDescriptionRefuseTheRead) {
  // 39 is the total size of every field up to and including the key slot; the count follows the
  // key's four-byte length.
  const std::size_t key_length_at = 39;
  const std::size_t count_at = 43;
  const struct {
    const char* what;
    std::size_t at;
    std::uint8_t value;
    bool accepted;
  } cases[] = {
      {"tag differs", 0, 0xCE, false},
      {"length above the field", key_length_at, 5, false},
      {"length below zero", key_length_at + 3, 0x80, false},
      {"length filling the field", key_length_at, 4, true},
      {"count above the slots reads the slots", count_at, 200, true},
      {"count below zero reads none", count_at + 3, 0x80, true},
  };
  // Each case changes one byte of a fresh copy; a top byte of 0x80 makes the little-endian 32-bit
  // value negative.
  for (const auto& c : cases) {
    Bytes bytes = kFilledBytes;
    bytes[c.at] = c.value;
    Sample s;
    EXPECT_EQ(ReadLayout(bytes, s), c.accepted) << c.what;
  }
  Bytes many = kFilledBytes;
  many[count_at] = 200;
  Sample s;
  ASSERT_TRUE(ReadLayout(many, s));
  EXPECT_EQ(s.row_count, 200);
  EXPECT_EQ(s.rows.size(), 2u);
}

TEST(ByteLayoutTest, FlagReadsAnyBitAsTrueAndAbsentTextAsEmpty) {
  Bytes bytes = kFilledBytes;
  // Bytes 20 to 23 hold the flag; a single bit in its top byte reads as on.
  bytes[20] = 0;
  bytes[21] = 0;
  bytes[22] = 0;
  bytes[23] = 1;
  Sample s;
  ASSERT_TRUE(ReadLayout(bytes, s));
  EXPECT_TRUE(s.on);
  std::fill(bytes.begin() + 20, bytes.begin() + 24, 0);
  ASSERT_TRUE(ReadLayout(bytes, s));
  EXPECT_FALSE(s.on);
  EXPECT_EQ(s.name, "");

  Sample off = Filled();
  off.on = false;
  const Bytes written = LayoutBytes(off);
  EXPECT_EQ(written[24], 0);  // the text of an absent field is not sent
}

TEST(ByteLayoutTest, ScalarBodyAndCountedFieldCutToCapacity) {
  Bytes out;
  // A plain scalar is written as its own four bytes, lowest byte first.
  WriteLayout(out, std::uint32_t{0x01020304});
  EXPECT_EQ(out, (Bytes{4, 3, 2, 1}));
  std::uint32_t back = 0;
  ASSERT_TRUE(ReadLayout(out, back));
  EXPECT_EQ(back, 0x01020304u);

  Sample s = Filled();
  // Six key bytes do not fit the four-byte slot, so the write cuts them and the read returns the
  // first four.
  s.key = {1, 2, 3, 4, 5, 6};
  Sample read;
  ASSERT_TRUE(ReadLayout(LayoutBytes(s), read));
  EXPECT_EQ(read.key, (Bytes{1, 2, 3, 4}));
}

}  // namespace
}  // namespace orv
