/*
 * Checks the cursor messages byte for byte and by round trip: the 16-byte position and standard
 * forms, the 6,412-byte image layout, the compressed shape message, hot-spot clamping, and each
 * way decoding must refuse a message. SampleImage gives position-dependent mask and colour bytes,
 * so a shifted field shows up. ShapeMessage wraps any plain bytes in a shape message, which lets
 * tests build malformed images and lengths that EncodeCursorShape would never produce.
 */
#include "screen/cursor_messages.h"

#include <gtest/gtest.h>

#include "wire/compression.h"

namespace orv {
namespace {

CursorImage SampleImage() {
  CursorImage image;
  image.hot_x = 5;
  image.hot_y = 9;
  // i * 7 wraps in the byte; mask[1] is 7, which the test below reads back at offset 9.
  for (std::size_t i = 0; i < image.mask.size(); ++i) image.mask[i] = static_cast<std::uint8_t>(i * 7);
  for (std::size_t i = 0; i < image.colour.size(); ++i) image.colour[i] = static_cast<std::uint8_t>(i % 251);
  image.has_colour = true;
  return image;
}

// A shape message around any `plain` bytes, with the length field `length`.
Bytes ShapeMessage(const Bytes& plain, std::int32_t length_delta = 0, std::size_t tail = kCursorShapeTail) {
  // length_delta is added to the real compressed size and `tail` sets how many zero bytes follow,
  // so the length field can be made to disagree with the data.
  Bytes packed;
  EXPECT_TRUE(ZlibCompress(plain, packed));
  Bytes message;
  LeWriter w(message);
  w.I32(3);
  w.Zeros(8);
  w.I32(static_cast<std::int32_t>(packed.size()) + length_delta);
  w.Raw(packed);
  w.Zeros(tail);
  return message;
}

TEST(CursorMessages, PositionAndStandardShapeAreSixteenBytes) {
  // In little-endian order -3 is FD FF and 700 (0x02BC) is BC 02; 32513 (0x7F01) is 01 7F.
  EXPECT_EQ(EncodeCursorPosition(-3, 700), (Bytes{1, 0, 0, 0, 0xFD, 0xFF, 0xBC, 2, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(EncodeCursorStandard(32513), (Bytes{2, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x7F, 0, 0, 0, 0, 0, 0}));
  CursorMessage read;
  ASSERT_TRUE(DecodeCursorMessage(EncodeCursorPosition(-3, 700), read));
  EXPECT_EQ(read.kind, CursorMessageKind::kPosition);
  EXPECT_EQ(read.x, -3);
  EXPECT_EQ(read.y, 700);
  ASSERT_TRUE(DecodeCursorMessage(EncodeCursorStandard(32513), read));
  EXPECT_EQ(read.kind, CursorMessageKind::kStandard);
  EXPECT_EQ(read.standard_id, kTextBeamCursor);
}

TEST(CursorMessages, ImageIsSixThousandFourHundredTwelveBytes) {
  const Bytes bytes = EncodeCursorImage(SampleImage());
  ASSERT_EQ(bytes.size(), kCursorImageSize);
  EXPECT_EQ(LoadLe32(&bytes[0]), 0u);
  EXPECT_EQ(LoadLe16(&bytes[4]), 5);
  EXPECT_EQ(LoadLe16(&bytes[6]), 9);
  // The mask starts at offset 8, after the zero int32 and the two int16 hot-spot values. The
  // colour starts at 8 + 256 = 264, and colour[252] is 252 % 251 = 1.
  EXPECT_EQ(bytes[8 + 1], 7);
  EXPECT_EQ(bytes[264 + 252], 1);
  // The flag comes last, at 264 + 6,144 = 6,408.
  EXPECT_EQ(LoadLe32(&bytes[6408]), 0xFFFFFFFFu);
  CursorImage back;
  ASSERT_TRUE(DecodeCursorImage(bytes, back));
  EXPECT_EQ(back, SampleImage());
}

TEST(CursorMessages, ShapeTravelsCompressedWithItsLengthAndTail) {
  Bytes message;
  ASSERT_TRUE(EncodeCursorShape(SampleImage(), message));
  const std::uint32_t length = LoadLe32(&message[12]);
  EXPECT_EQ(LoadLe32(&message[0]), 3u);
  // The header, the compressed data and the tail, with nothing between them.
  EXPECT_EQ(message.size(), kCursorFixedSize + length + kCursorShapeTail);
  CursorMessage read;
  ASSERT_TRUE(DecodeCursorMessage(message, read));
  EXPECT_EQ(read.kind, CursorMessageKind::kShape);
  EXPECT_EQ(read.shape, SampleImage());
}

TEST(CursorMessages, HotSpotIsClampedIntoTheCursor) {
  struct Case {
    std::int16_t x, y, want_x, want_y;
  } cases[] = {{-1, 40, 0, 31}, {31, 0, 31, 0}, {32767, -32768, 31, 0}};
  for (const Case& c : cases) {
    Bytes plain = EncodeCursorImage(SampleImage());
    // Rewriting bytes 4..7 of the plain image sets hot spots that only the decoder's clamp can
    // bring back into 0..31.
    StoreLe16(&plain[4], static_cast<std::uint16_t>(c.x));
    StoreLe16(&plain[6], static_cast<std::uint16_t>(c.y));
    CursorMessage read;
    ASSERT_TRUE(DecodeCursorMessage(ShapeMessage(plain), read)) << c.x;
    EXPECT_EQ(read.shape.hot_x, c.want_x);
    EXPECT_EQ(read.shape.hot_y, c.want_y);
  }
}

TEST(CursorMessages, WhatFailsACheckIsDropped) {
  const Bytes image = EncodeCursorImage(SampleImage());
  Bytes position = EncodeCursorPosition(1, 2);
  Bytes long_position = position;
  long_position.push_back(0);
  Bytes big(kMaxCursorShapeData + 1);
  // These 8,193 plain bytes cannot decompress to exactly 6,412, so the message fails at whichever
  // check meets it first.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
  Bytes image_with_extra = image;
  image_with_extra.push_back(0);
  struct Case {
    const char* name;
    Bytes message;
  } cases[] = {
      {"empty", {}},
      {"three bytes", {1, 0, 0}},
      {"unknown subtype", Bytes{4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"position short", Bytes(position.begin(), position.end() - 1)},
      {"position long", long_position},
      {"standard id below the table", EncodeCursorStandard(32511)},
      {"standard id above the table", EncodeCursorStandard(32652)},
      {"standard id zero", EncodeCursorStandard(0)},
      {"shape header short", Bytes{3, 0, 0, 0, 0, 0, 0, 0}},
      {"shape length beyond the message", ShapeMessage(image, 1, 0)},
      {"shape length negative", ShapeMessage(image, -100000)},
      {"shape one byte short of its image", ShapeMessage(Bytes(image.begin(), image.end() - 1))},
      {"shape one byte more than its image", ShapeMessage(image_with_extra)},
      {"shape data over 8,192 bytes", ShapeMessage(big)},
      {"shape data not zlib", Bytes{3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0x8C, 0x19, 0, 0, 1, 2}},
  };
  // "three bytes" is too short for the subtype, and "shape length beyond the message" claims one
  // byte more than the data holds, with no tail after it.
  for (const Case& c : cases) {
    CursorMessage read;
    // 77 is a marker: any write to `read` by a failing decode would change it.
    read.standard_id = 77;
    EXPECT_FALSE(DecodeCursorMessage(c.message, read)) << c.name;
    EXPECT_EQ(read.standard_id, 77) << c.name;
  }
}

TEST(CursorMessages, StandardIdsCoverTheSystemTable) {
  EXPECT_TRUE(IsStandardCursorId(kArrowCursor));
  EXPECT_TRUE(IsStandardCursorId(kNoCursor));
  // The id range is inclusive at both ends.
  EXPECT_TRUE(IsStandardCursorId(32651));
  EXPECT_FALSE(IsStandardCursorId(32652));
}

}  // namespace
}  // namespace orv
