/*
 * Checks the input builders against literal events: typed text with Shift around capitals and no
 * change to the output on refusal, the three-event double click and its two-event single click,
 * and the table of action names.
 */
#include "peer_input.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(PeerInputTest, TypedTextPressesEachKeyByScanCodeWithShiftForCapitals) {
  std::vector<KeyInput> keys;
  ASSERT_TRUE(TypeTextEvents("hE1", keys));
  // 'h' and 'E' both use the upper-case character as virtual key; only 'E' is wrapped in the Shift
  // pair, and '1' uses its own character as virtual key.
  const std::vector<KeyInput> expected = {
      {'H', 0x23, 0},      {'H', 0x23, kKeyUp}, {16, 0x2A, 0},  {'E', 0x12, 0},
      {'E', 0x12, kKeyUp}, {16, 0x2A, kKeyUp},  {'1', 0x02, 0}, {'1', 0x02, kKeyUp},
  };
  EXPECT_EQ(keys, expected);
  // In the default C locale a byte above 0x7F is no letter or digit and matches no table entry, so
  // the whole text is refused.
  EXPECT_FALSE(TypeTextEvents("h\xe9", keys));
  EXPECT_EQ(keys, expected);  // unchanged by a refused text
}

TEST(PeerInputTest, ADoubleClickEndsWithOneEventCarryingDownAndUp) {
  std::uint32_t down = 0, up = 0;
  ASSERT_TRUE(ButtonFlags("right", down, up));
  EXPECT_FALSE(ButtonFlags("fourth", down, up));
  const std::uint32_t at = kMouseAbsolute | kMouseMove;
  EXPECT_EQ(ClickEvents(3, 4, down, up, true),
            (std::vector<MouseInput>{{3, 4, 0, at | kMouseRightDown},
                                     {3, 4, 0, at | kMouseRightUp},
                                     {3, 4, 0, at | kMouseRightDown | kMouseRightUp}}));
  // A single click has only its down and up events.
  EXPECT_EQ(ClickEvents(3, 4, down, up, false).size(), 2u);
}

TEST(PeerInputTest, SpecialActionsAreNamed) {
  struct Case {
    const char* name;
    SpecialAction action;
  } cases[] = {{"alttab", {2, 1}}, {"ctrlesc", {2, 2}},      {"ctrlaltdel", {2, 3}}, {"taskman", {3, 0}},
               {"lock", {4, -1}},  {"hidedesktop", {1, -1}}, {"showdesktop", {1, 0}}};
  for (const Case& c : cases) {
    SpecialAction action;
    ASSERT_TRUE(SpecialActionNamed(c.name, action)) << c.name;
    EXPECT_EQ(action, c.action) << c.name;
  }
  SpecialAction action;
  EXPECT_FALSE(SpecialActionNamed("reboot", action));
}

}  // namespace
}  // namespace orv
