/*
 * Checks the fixed-size input records and the eight-byte special actions against exact bytes and
 * field positions, and checks that decoding gives back what was encoded. Decoding is tested both
 * ways: a good record fills the event, and a record of the wrong length or an unknown kind is
 * refused with the output left as it was.
 */
#include "view/input_messages.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(InputMessagesTest, MouseEventsKeepTheRecordLayout) {
  Bytes bytes = EncodeMouseInput({.x = 640, .y = -3, .wheel = -120, .flags = kMouseAbsolute | kMouseWheel});
  ASSERT_EQ(bytes.size(), kInputEventSize);
  // These exact bytes pin the whole record: field positions, the sign extension of the negative
  // values and where the flags sit. A change to the encoder that moves any field fails here.
  const Bytes expected = {0,    0,    0, 0,    0x80, 2, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF, 0x88, 0xFF,
                          0xFF, 0xFF, 0, 0x88, 0,    0, 0, 0, 0,    0,    0,    0,    0,    0};
  EXPECT_EQ(bytes, expected);
  InputEvent event;
  ASSERT_TRUE(DecodeInputEvent(bytes, event));
  EXPECT_EQ(event.kind, InputKind::kMouse);
  EXPECT_EQ(event.mouse, (MouseInput{640, -3, -120, kMouseAbsolute | kMouseWheel}));
}

TEST(InputMessagesTest, KeyEventsCarryKeyScanCodeAndFlagsInTheirPlaces) {
  Bytes bytes = EncodeKeyInput({.virtual_key = 0x41, .scan_code = 0x1E, .flags = kKeyUp | kKeyExtended});
  ASSERT_EQ(bytes.size(), kInputEventSize);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[4], 0x41);
  EXPECT_EQ(bytes[6], 0x1E);
  EXPECT_EQ(bytes[8], 3);
  InputEvent event;
  ASSERT_TRUE(DecodeInputEvent(bytes, event));
  EXPECT_EQ(event.kind, InputKind::kKey);
  EXPECT_EQ(event.key, (KeyInput{0x41, 0x1E, kKeyUp | kKeyExtended}));
}

TEST(InputMessagesTest, AnythingButTwentyEightBytesOfAKnownKindIsRefused) {
  Bytes good = EncodeMouseInput({});
  Bytes longer = good;
  longer.push_back(0);
  Bytes shorter(good.begin(), good.end() - 1);
  Bytes hardware = good;
  hardware[0] = 2;
  // Each bad input starts from a valid record: it is empty, one byte short, one byte long, or has
  // 2 in its first byte instead of a known kind.
  for (const Bytes& bad : {Bytes{}, shorter, longer, hardware}) {
    InputEvent event;
    event.mouse.x = 7;
    EXPECT_FALSE(DecodeInputEvent(bad, event));
    EXPECT_EQ(event.mouse.x, 7);  // untouched
  }
}

TEST(InputMessagesTest, SpecialActionsAreEightBytesExactly) {
  Bytes bytes = EncodeSpecialAction({kActionPressKeys, kPressCtrlEsc});
  EXPECT_EQ(bytes, (Bytes{2, 0, 0, 0, 2, 0, 0, 0}));
  SpecialAction action;
  ASSERT_TRUE(DecodeSpecialAction(bytes, action));
  EXPECT_EQ(action, (SpecialAction{kActionPressKeys, kPressCtrlEsc}));
  bytes.push_back(0);
  EXPECT_FALSE(DecodeSpecialAction(bytes, action));
  // The first seven bytes are refused just as nine are, so only exactly eight decode.
  EXPECT_FALSE(DecodeSpecialAction(ByteView(bytes).first(7), action));
}

}  // namespace
}  // namespace orv
