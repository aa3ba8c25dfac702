/*
 * Tests that the key record files generic Shift, Ctrl and Alt under their side codes and forgets a
 * key on its up. It also tests that remembered keys are released by side, with the scan code and
 * extended flag of their down, either all at once or only those reported released.
 */
#include "view/key_state.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

// Builds a down event whose flags default to none, so the up bit is clear.
KeyInput Down(std::uint16_t key, std::uint16_t scan, std::uint32_t flags = 0) { return {key, scan, flags}; }

TEST(KeyStateTest, GenericModifiersAreKeptByTheirSide) {
  const struct {
    KeyInput key;
    std::uint16_t side;
  } cases[] = {
      {Down(kKeyShift, 0x2A), kKeyLeftShift},
      {Down(kKeyShift, kScanRightShift), kKeyRightShift},
      {Down(kKeyShift, 0), kKeyLeftShift},
      {Down(kKeyControl, 0x1D), kKeyLeftControl},
      {Down(kKeyControl, 0x1D, kKeyExtended), kKeyRightControl},
      {Down(kKeyAlt, 0x38), kKeyLeftAlt},
      {Down(kKeyAlt, 0x38, kKeyExtended), kKeyRightAlt},
      {Down(kKeyLeftShift, 0x2A), kKeyLeftShift},
      {Down(0x41, 0x1E), 0x41},
      {Down(0x2E, 0x53, kKeyExtended), 0x2E},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SideKey(c.key), c.side) << c.key.virtual_key << " scan " << c.key.scan_code;
    KeyState state;
    state.Sent(c.key);
    EXPECT_TRUE(state.Down(c.side));
    // The up reuses the down's scan code and flags, so it lands on the same side code.
    state.Sent({c.key.virtual_key, c.key.scan_code, c.key.flags | kKeyUp});
    EXPECT_FALSE(state.Down(c.side));
  }
}

TEST(KeyStateTest, FocusLossReleasesEveryKeySentDownByItsSideWithItsScanCode) {
  KeyState state;
  state.Sent(Down(kKeyAlt, 0x38));
  state.Sent(Down(kKeyControl, 0x1D, kKeyExtended));
  state.Sent(Down(0x41, 0x1E));
  state.Sent(Down(0x42, 0x30));
  state.Sent({0x42, 0x30, kKeyUp});
  // Virtual key 300 is past the 256 slots and is ignored.
  state.Sent(Down(300, 1));  // no key of a keyboard: not kept
  const std::vector<KeyInput> ups = state.TakeAll();
  // Ups come in side-code order, each with its down's scan code and extended flag. Key 0x42 is
  // gone because its up was noted.
  const std::vector<KeyInput> expected = {
      {0x41, 0x1E, kKeyUp}, {kKeyRightControl, 0x1D, kKeyUp | kKeyExtended}, {kKeyLeftAlt, 0x38, kKeyUp}};
  EXPECT_EQ(ups, expected);
  EXPECT_TRUE(state.TakeAll().empty());
}

TEST(KeyStateTest, OnlyKeysFoundReleasedAreRepaired) {
  KeyState state;
  state.Sent(Down(kKeyShift, 0x2A));
  state.Sent(Down(kKeyShift, kScanRightShift));
  state.Sent(Down(kKeyAlt, 0x38, kKeyExtended));
  // Only right Shift is reported held, so left Shift and right Alt are the ones released.
  const auto held = [](std::uint16_t side) { return side == kKeyRightShift; };
  const std::vector<KeyInput> ups = state.TakeReleased(held);
  const std::vector<KeyInput> expected = {{kKeyLeftShift, 0x2A, kKeyUp}, {kKeyRightAlt, 0x38, kKeyUp | kKeyExtended}};
  EXPECT_EQ(ups, expected);
  EXPECT_TRUE(state.Down(kKeyRightShift));
  EXPECT_TRUE(state.TakeReleased(held).empty());
}

}  // namespace
}  // namespace orv
