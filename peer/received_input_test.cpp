/*
 * Checks that each message kind, and a decoding failure for each line function, yields exactly the
 * expected line with its sender number.
 */
#include "received_input.h"

#include <gtest/gtest.h>

#include "view/input_messages.h"

namespace orv {
namespace {

TEST(ReceivedInputTest, EveryEventAndActionIsOneLineWithItsSender) {
  // The expected strings pin the decimal fields and the hex flags exactly, so a change to the line
  // format or to the encoders' field order fails here.
  const Bytes click = EncodeMouseInput({640, 360, 0, kMouseAbsolute | kMouseMove | kMouseLeftDown | kMouseLeftUp});
  const Bytes wheel = EncodeMouseInput({3, 4, -120, kMouseWheel});
  const Bytes key = EncodeKeyInput({0xA0, 0x2A, kKeyUp});
  const Bytes action = EncodeSpecialAction({kActionPressKeys, kPressAltTab});
  // This 27-byte message and the 7-byte prefix of an action below must not decode, so each prints
  // "unreadable" with its own length.
  const Bytes short_event(27, 0);
  const struct {
    std::string line;
    std::string expected;
  } cases[] = {
      {ReceivedInputLine(click, 2), "input 2 mouse 640 360 flags 0x8007 wheel 0"},
      {ReceivedInputLine(wheel, 3), "input 3 mouse 3 4 flags 0x800 wheel -120"},
      {ReceivedInputLine(key, 2), "input 2 key 160 42 flags 0x2"},
      {ReceivedInputLine(short_event, 2), "input 2 unreadable 27"},
      {ReceivedActionLine(action, 4), "action 4 2 1"},
      {ReceivedActionLine(ByteView(action).first(7), 4), "action 4 unreadable 7"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.line, c.expected);
}

}  // namespace
}  // namespace orv
