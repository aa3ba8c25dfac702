/*
 * Tests the row coder by encoding pairs of DibImages, reading the records back, decoding onto a
 * copy of the previous frame, and corrupting single fields of valid blocks. Encode, Records,
 * Target and Whole adapt DibImage to the coder's types. TwoRowBlock builds blocks by hand, so the
 * decoder can be tested with codes the encoder would not choose. The encoder is expected to
 * refuse, with 0, any band that does not fit its buffers. The decoder is expected to refuse any
 * record outside the image and to write nothing when it does.
 */
#include "screen/row_coder.h"

#include <gtest/gtest.h>

#include <vector>

#include "screen/screen_image.h"

namespace orv {
namespace {

struct Record {
  // The four record fields as signed numbers, followed by the record's codes.
  int dx, count, skip, mode;
  std::vector<int> values;
};

// Reads back the records of a byte-valued block.
std::vector<Record> Records(const Bytes& block, int value_size = 1) {
  std::vector<Record> records;
  // Walks from the end of the header, one record header then `count` values at a time, until the
  // block ends.
  for (std::size_t at = kBlockHeaderSize; at < block.size();) {
    Record r{static_cast<std::int16_t>(LoadLe16(&block[at])),
             static_cast<std::int16_t>(LoadLe16(&block[at + 2])),
             static_cast<std::int16_t>(LoadLe16(&block[at + 4])),
             static_cast<std::int16_t>(LoadLe16(&block[at + 6])),
             {}};
    at += kRowRecordSize;
    for (int i = 0; i < r.count; ++i, at += value_size)
      r.values.push_back(value_size == 2 ? LoadLe16(&block[at]) : block[at]);
    records.push_back(r);
  }
  return records;
}

Bytes Encode(const DibImage& cur, const DibImage& prev, const CodeBand& band) {
  // The buffer has the exact worst-case size that EncodeRows requires, and is then cut to the
  // length returned.
  Bytes out(static_cast<std::size_t>(EncodeRowsBound(band, cur.depth == 16 ? 2 : 1)));
  const std::int32_t n =
      cur.depth == 16 ? EncodeRows16(cur.bits, prev.bits, band, out) : EncodeRows(cur.bits, prev.bits, band, out);
  out.resize(static_cast<std::size_t>(n));
  // A refused band returns 0 and leaves an empty block without a header. Otherwise the test stamps
  // depth and owner 3.
  if (n >= kBlockHeaderSize) FinishBlockHeader(out, cur.depth, 3, n - kBlockHeaderSize);
  return out;
}

// Writes one value of `size` bytes; GetValue reads one back.
void PutValue(std::uint8_t* at, int size, int value) {
  if (size == 2) {
    StoreLe16(at, static_cast<std::uint16_t>(value));
  } else {
    *at = static_cast<std::uint8_t>(value);
  }
}

int GetValue(const std::uint8_t* at, int size) { return size == 2 ? LoadLe16(at) : *at; }

DecodeTarget Target(DibImage& image) {
  // The target's values per row come from ValuesPerRow, so a 16-colour row counts bytes, not
  // pixels.
  return {image.bits, static_cast<int>(ValuesPerRow(image.width, image.depth)), image.height, image.stride};
}

CodeBand Whole(const DibImage& image) {
  // Every value column and every row of the image, inclusive.
  return {0, 0, static_cast<int>(ValuesPerRow(image.width, image.depth)) - 1, image.height - 1, image.stride};
}

TEST(RowCoder, UnchangedBandIsJustTheHeader) {
  DibImage cur(10, 4, 8), prev(10, 4, 8);
  // Nothing changed, so only the 12-byte header is written.
  EXPECT_EQ(Encode(cur, prev, Whole(cur)).size(), 12u);
}

TEST(RowCoder, ValuesTravelAsValuePlusOne) {
  DibImage cur(10, 2, 8), prev(10, 2, 8);
  prev.Row(0)[2] = 5;   // changed to 0: code 1
  cur.Row(0)[3] = 254;  // code 255
  // Row 0 changes at columns 2 and 3 only, so x0 = 2 and one record carries codes 1 and 255.
  const Bytes block = Encode(cur, prev, Whole(cur));
  BlockHeader header;
  ASSERT_TRUE(ReadBlockHeader(block, header));
  EXPECT_EQ(header.x0, 2);
  EXPECT_EQ(header.y0, 0);
  const auto records = Records(block);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].values, (std::vector<int>{1, 255}));
}

TEST(RowCoder, LastValueOnlyGivesCountOneAndSkipsCountRows) {
  DibImage cur(10, 5, 8), prev(10, 5, 8);
  cur.Row(1)[2] = 7;
  cur.Row(4)[9] = 8;  // rows 2 and 3 unchanged
  // Row 1 changes at column 2 (x0 = 2, y0 = 1). Row 4 changes at column 9, so dx = 7. The two rows
  // between give skip 2. No column of the row below matches, so mode 1 is kept.
  const auto records = Records(Encode(cur, prev, Whole(cur)));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].dx, 7);
  EXPECT_EQ(records[1].count, 1);
  EXPECT_EQ(records[1].skip, 2);
  EXPECT_EQ(records[1].mode, 1);
}

TEST(RowCoder, RowCopyingTheRowBelowUsesModeTwo) {
  DibImage cur(40, 2, 8), prev(40, 2, 8);
  for (int x = 0; x < 40; ++x) {
    cur.Row(0)[x] = prev.Row(0)[x] = static_cast<std::uint8_t>(x * 3 % 200);
    prev.Row(1)[x] = 9;
    cur.Row(1)[x] = cur.Row(0)[x];
  }
  // Row 0 is unchanged and becomes pending; it is reset when row 1 starts, so y0 = 1. All 40
  // columns of row 1 match the row below and none match the previous frame, so mode 2 is chosen.
  const Bytes block = Encode(cur, prev, Whole(cur));
  const auto records = Records(block);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].mode, 2);
  EXPECT_EQ(records[0].skip, 0);  // the first record's row is y0
  EXPECT_EQ(LoadLe16(&block[4]), 1);
  DibImage view = prev;
  DecodedArea area;
  ASSERT_TRUE(DecodeRows(block, Target(view), area));
  EXPECT_EQ(view.bits, cur.bits);
  EXPECT_EQ(area.top, 1);
  EXPECT_EQ(area.bottom, 2);
}

TEST(RowCoder, SixteenBitTwinRoundTripsAndReportsArea) {
  DibImage cur(7, 3, 16), prev(7, 3, 16);
  StoreLe16(cur.Row(0) + 2, 0);
  StoreLe16(prev.Row(0) + 2, 0x7FFF);
  StoreLe16(cur.Row(2) + 10, 0x7FFF);
  // Value column 1 of row 0 goes from 0x7FFF to 0, giving code 1. Row 2 sets column 5 to 0x7FFF,
  // so the area spans columns 1 to 6 (exclusive) and rows 0 to 3 (exclusive).
  const Bytes block = Encode(cur, prev, Whole(cur));
  EXPECT_EQ(Records(block, 2)[0].values, (std::vector<int>{1}));
  DecodedArea area;
  ASSERT_TRUE(DecodeRows16(block, Target(prev), area));
  EXPECT_EQ(prev.bits, cur.bits);
  EXPECT_EQ(area.left, 1);
  EXPECT_EQ(area.right, 6);
  EXPECT_EQ(area.top, 0);
  EXPECT_EQ(area.bottom, 3);
}

// A block of two records from column `start`: codes[0] in mode 1 on DIB
// row 1, codes[1] in mode 2 on DIB row 2.
Bytes TwoRowBlock(int depth, int start, const std::vector<int> (&codes)[2]) {
  const int size = depth == 16 ? 2 : 1;
  Bytes block(kBlockHeaderSize, 0);
  StoreLe16(&block[2], static_cast<std::uint16_t>(start));
  StoreLe16(&block[4], 1);
  for (int mode = 1; mode <= 2; ++mode) {
    const std::vector<int>& values = codes[mode - 1];
    const std::size_t at = block.size();
    block.resize(at + kRowRecordSize + values.size() * static_cast<std::size_t>(size));
    StoreLe16(&block[at + 2], static_cast<std::uint16_t>(values.size()));
    StoreLe16(&block[at + 6], static_cast<std::uint16_t>(mode));
    for (std::size_t i = 0; i < values.size(); ++i) PutValue(&block[at + kRowRecordSize + i * size], size, values[i]);
  }
  FinishBlockHeader(block, depth, 0, static_cast<std::int32_t>(block.size()) - kBlockHeaderSize);
  return block;
}

// Long rows with zero and non-zero codes mixed, at odd starting columns and
// lengths around the vector width, against the value rules applied one
// value at a time.
TEST(RowCoder, DecoderAppliesEveryCodeOfLongRowsInBothModes) {
  for (const int depth : {8, 16}) {
    const int size = depth == 16 ? 2 : 1;
    for (const int start : {0, 1, 3}) {
      for (const int count : {1, 7, 16, 17, 33, 64}) {
        std::vector<int> codes[2];
        for (int i = 0; i < count; ++i) {
          for (int mode = 0; mode < 2; ++mode) {
            // About a third of the codes are 0. The non-zero ones stay within 1..254 or 1..0x7FFF,
            // so every code is a legal value + 1.
            codes[mode].push_back((i * 7 + mode) % 3 == 0 ? 0 : 1 + (i * 37 + mode * 11) % (size == 2 ? 0x7FFF : 254));
          }
        }
        DibImage view(80, 3, depth);
        // Filling the image with a pattern makes sure a zero code that wrongly wrote something
        // would show up.
        for (std::size_t i = 0; i < view.bits.size(); ++i) view.bits[i] = static_cast<std::uint8_t>(i * 13 + 5);
        DibImage expected = view;
        // The expectation applies each code one value at a time, in the order the decoder applies
        // them.
        for (int i = 0; i < count; ++i) {
          const int column = (start + i) * size;
          if (codes[0][i] != 0) PutValue(expected.Row(1) + column, size, codes[0][i] - 1);
          // A zero in mode 2 copies row 1 as it is after the mode-1 record has already been
          // applied.
          PutValue(expected.Row(2) + column, size,
                   codes[1][i] != 0 ? codes[1][i] - 1 : GetValue(expected.Row(1) + column, size));
        }
        const Bytes block = TwoRowBlock(depth, start, codes);
        DecodedArea area;
        const bool applied =
            depth == 16 ? DecodeRows16(block, Target(view), area) : DecodeRows(block, Target(view), area);
        ASSERT_TRUE(applied) << depth << " " << start << " " << count;
        EXPECT_EQ(view.bits, expected.bits) << depth << " " << start << " " << count;
        EXPECT_EQ(area.left, start);
        EXPECT_EQ(area.right, start + count);
        EXPECT_EQ(area.top, 1);
        EXPECT_EQ(area.bottom, 3);
      }
    }
  }
}

TEST(RowCoder, EncoderRefusesBandsOutsideItsBuffers) {
  DibImage cur(10, 2, 8), prev(10, 2, 8);
  Bytes out(1000);
  // Column 12 runs past the row's stride, and row 2 runs past a two-row buffer.
  EXPECT_EQ(EncodeRows(cur.bits, prev.bits, {0, 0, 12, 1, cur.stride}, out), 0);
  EXPECT_EQ(EncodeRows(cur.bits, prev.bits, {0, 0, 9, 2, cur.stride}, out), 0);
  Bytes tiny(20);
  // Twenty bytes are fewer than EncodeRowsBound for the whole band.
  EXPECT_EQ(EncodeRows(cur.bits, prev.bits, Whole(cur), tiny), 0);
}

// A valid two-record block on a 10 x 3 image, then one field changed.
TEST(RowCoder, DecoderRejectsRecordsOutsideTheImageBeforeWriting) {
  DibImage cur(10, 3, 8), prev(10, 3, 8);
  cur.Row(1)[4] = 1;
  cur.Row(2)[5] = 2;
  const Bytes good = Encode(cur, prev, Whole(cur));
  // Record one has x0 = 4, y0 = 1, count 1 and starts at offset 12. Record two has dx 1, count 1,
  // skip 0 and starts at offset 21. Each record is 8 bytes plus one value.
  ASSERT_EQ(good.size(), 12u + 9 + 9);
  struct Case {
    const char* what;
    std::size_t offset;
    std::uint16_t value;
  };
  // Traced: y0 = 2 puts record two on row 3 of 3. x0 = 10 or count 7 runs past column 9. Skip 1
  // puts record two on row 3. Length 19 does not match the 18 bytes present.
  const Case cases[] = {
      {"row past the top", 4, 2},          {"negative row", 4, 0xFFFF},        {"column past the right", 2, 10},
      {"count past the right", 12 + 2, 7}, {"negative count", 12 + 2, 0xFFFF}, {"negative skip", 21 + 4, 0xFFFF},
      {"skip past the top", 21 + 4, 1},    {"unknown mode", 12 + 6, 3},        {"length past the block", 8, 19},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    StoreLe16(&bad[c.offset], c.value);
    DibImage view(10, 3, 8);
    DecodedArea area;
    EXPECT_FALSE(DecodeRows(bad, Target(view), area)) << c.what;
    // Every refused block must leave the view all zero, proving the check ran before any write.
    EXPECT_EQ(view.bits, Bytes(view.bits.size(), 0)) << c.what;
  }
  Bytes truncated = good;
  // One byte short, so the stored length of 18 no longer matches.
  truncated.pop_back();
  DibImage view(10, 3, 8);
  DecodedArea area;
  EXPECT_FALSE(DecodeRows(truncated, Target(view), area));
  EXPECT_TRUE(DecodeRows(good, Target(view), area));
}

TEST(RowCoder, ModeTwoOnTheBottomRowIsRejected) {
  DibImage view(4, 2, 8);
  // One record with count 1 and a single code 0. With y0 = 0 it lands on DIB row 0.
  Bytes block(12 + 8 + 1, 0);
  FinishBlockHeader(block, 8, 0, 9);
  StoreLe16(&block[14], 1);  // count
  StoreLe16(&block[18], 2);  // mode 2 at DIB row 0
  DecodedArea area;
  EXPECT_FALSE(DecodeRows(block, Target(view), area));
  StoreLe16(&block[4], 1);  // y0 = 1: the row below exists
  // The same record on row 1 may copy row 0.
  EXPECT_TRUE(DecodeRows(block, Target(view), area));
}

// y0 may lie below the image when the first record's skip brings the row
// back in: the area reported must start at the row written, not at y0.
TEST(RowCoder, AreaStartsAtTheFirstRowWrittenWhenYZeroLiesOutside) {
  DibImage view(4, 3, 8);
  Bytes block(12 + 8 + 1, 0);
  FinishBlockHeader(block, 8, 0, 9);
  StoreLe16(&block[4], static_cast<std::uint16_t>(-300));  // y0
  StoreLe16(&block[14], 1);                                // count
  // -300 + 301 puts the record on row 1, and code 6 writes 5 there.
  StoreLe16(&block[16], 301);                              // skip: row 1
  StoreLe16(&block[18], 1);                                // mode 1
  block[20] = 6;
  DecodedArea area;
  ASSERT_TRUE(DecodeRows(block, Target(view), area));
  EXPECT_EQ(view.Row(1)[0], 5);
  EXPECT_EQ(area.top, 1);
  EXPECT_EQ(area.bottom, 2);
  EXPECT_EQ(area.left, 0);
  EXPECT_EQ(area.right, 1);
}

}  // namespace
}  // namespace orv
