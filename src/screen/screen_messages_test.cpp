/*
 * Pins the byte layout of the three screen messages and the limits their parsers enforce. It
 * covers fixed ScreenInfo offsets with zeroed local fields, the refusal of each out-of-range value
 * one at a time, and round trips of updates and closed messages down to a header-only update.
 */
#include "screen/screen_messages.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

ScreenInfo SampleInfo() {
  ScreenInfo info;
  info.owner = 4;
  info.width = 1366;
  info.height = 768;
  info.depth = 16;
  info.origin_x = -1366;
  info.palette = BuiltInPalette(std::array<std::uint32_t, kSystemColourSlots>{});
  return info;
}

TEST(ScreenMessages, ScreenInfoHasFixedOffsetsAndZeroLocalFields) {
  const Bytes message = SerializeScreenInfo(SampleInfo());
  ASSERT_EQ(message.size(), kScreenInfoSize);
  EXPECT_EQ(LoadLe32(&message[0]), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&message[12])), "Default Desktop");
  // Field offsets are the record's own plus the 12 bytes of subtype and reserved header.
  EXPECT_EQ(LoadLe32(&message[12 + 32]), 4u);
  EXPECT_EQ(LoadLe16(&message[12 + 44]), 1366);
  EXPECT_EQ(LoadLe16(&message[12 + 46]), 768);
  EXPECT_EQ(LoadLe32(&message[12 + 140]), 16u);
  EXPECT_EQ(static_cast<std::int16_t>(LoadLe16(&message[12 + 144])), -1366);
  EXPECT_EQ(LoadLe16(&message[12 + 5812]), 0x0300);
  EXPECT_EQ(LoadLe16(&message[12 + 5814]), 256);
  EXPECT_EQ(LoadLe32(&message[12 + 5816 + 4]), 0x330000u);
  // Record bytes 148..5811 are the sender's local fields and must all be zero.
  for (std::size_t i = 12 + 148; i < 12 + 5812; ++i) ASSERT_EQ(message[i], 0) << i;
  ScreenInfo back;
  ASSERT_TRUE(ParseScreenInfo(message, back));
  EXPECT_EQ(back.owner, 4);
  EXPECT_EQ(back.width, 1366);
  EXPECT_EQ(back.palette, SampleInfo().palette);
}

TEST(ScreenMessages, ScreenInfoThatAViewerCannotUseIsRefused) {
  struct Case {
    const char* what;
    void (*change)(ScreenInfo&);
  };
  // Each case breaks one field of an otherwise valid record, so a refusal can come only from that
  // field's check.
  const Case cases[] = {
      {"owner 17", [](ScreenInfo& i) { i.owner = 17; }},
      {"owner -1", [](ScreenInfo& i) { i.owner = -1; }},
      {"width 0", [](ScreenInfo& i) { i.width = 0; }},
      {"height 16385", [](ScreenInfo& i) { i.height = 16385; }},
      {"above 64 Mpixel",
       [](ScreenInfo& i) {
         // 16,384 x 4,097 = 67,125,248 pixels, which is 16,384 above 64 x 1,024 x 1,024.
         i.width = 16384;
         i.height = 4097;
       }},
      {"depth 24", [](ScreenInfo& i) { i.depth = 24; }},
      {"palette count 255", [](ScreenInfo& i) { i.palette.count = 255; }},
  };
  for (const Case& c : cases) {
    ScreenInfo info = SampleInfo();
    c.change(info);
    ScreenInfo back;
    EXPECT_FALSE(ParseScreenInfo(SerializeScreenInfo(info), back)) << c.what;
  }
  Bytes short_message = SerializeScreenInfo(SampleInfo());
  // A message one byte short of 6,856 is refused, since the size must be exact.
  short_message.pop_back();
  ScreenInfo back;
  EXPECT_FALSE(ParseScreenInfo(short_message, back));
  ScreenInfo largest = SampleInfo();
  largest.width = 16384;
  largest.height = 4096;
  EXPECT_TRUE(ParseScreenInfo(SerializeScreenInfo(largest), back));
}

TEST(ScreenMessages, UpdateAndClosedRoundTripAndCheckOwner) {
  const Bytes payload{9, 8, 7};
  ScreenUpdate update;
  const Bytes message = SerializeScreenUpdate(PayloadKind::kBlock, 16, payload);
  ASSERT_TRUE(ParseScreenUpdate(message, update));
  EXPECT_EQ(update.kind, PayloadKind::kBlock);
  EXPECT_EQ(update.owner, 16);
  EXPECT_EQ(Bytes(update.payload.begin(), update.payload.end()), payload);
  EXPECT_FALSE(ParseScreenUpdate(SerializeScreenUpdate(PayloadKind::kZlib, 17, payload), update));
  Bytes bad_kind = SerializeScreenUpdate(PayloadKind::kZlib, 1, payload);
  // Byte 4 is the low byte of the kind word, so this makes the kind 2.
  bad_kind[4] = 2;
  EXPECT_FALSE(ParseScreenUpdate(bad_kind, update));

  const Bytes closed = SerializeScreenClosed(5);
  // Subtype 3, eight reserved zero bytes, then owner 5, all little-endian.
  EXPECT_EQ(closed, (Bytes{3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0}));
  std::int32_t owner = 0;
  EXPECT_TRUE(ParseScreenClosed(closed, owner));
  EXPECT_EQ(owner, 5);
  // Owner 40 is outside 0..16.
  EXPECT_FALSE(ParseScreenClosed(SerializeScreenClosed(40), owner));
}

TEST(ScreenMessages, UpdateIsItsSubtypeKindAndOwnerThenThePayload) {
  const Bytes message = SerializeScreenUpdate(PayloadKind::kZlib, 16, Bytes{9, 8, 7});
  EXPECT_EQ(message, (Bytes{2, 0, 0, 0, 1, 0, 0, 0, 16, 0, 0, 0, 9, 8, 7}));
  ScreenUpdate update;
  // A header alone parses with an empty payload; one byte fewer cannot hold the owner word, so it
  // fails.
  ASSERT_TRUE(ParseScreenUpdate(ByteView(message).first(kScreenUpdateHeaderSize), update));
  EXPECT_TRUE(update.payload.empty());
  EXPECT_FALSE(ParseScreenUpdate(ByteView(message).first(kScreenUpdateHeaderSize - 1), update));
}

}  // namespace
}  // namespace orv
