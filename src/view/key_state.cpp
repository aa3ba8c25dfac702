#include "view/key_state.h"

namespace orv {

std::uint16_t SideKey(const KeyInput& key) {
  const bool extended = (key.flags & kKeyExtended) != 0;
  switch (key.virtual_key) {
    case kKeyShift:
      return key.scan_code == kScanRightShift ? kKeyRightShift : kKeyLeftShift;
    case kKeyControl:
      return extended ? kKeyRightControl : kKeyLeftControl;
    case kKeyAlt:
      return extended ? kKeyRightAlt : kKeyLeftAlt;
    default:
      return key.virtual_key;
  }
}

void KeyState::Sent(const KeyInput& key) {
  const std::uint16_t side = SideKey(key);
  if (side >= downs_.size()) return;
  if ((key.flags & kKeyUp) != 0) {
    downs_[side].reset();
  } else {
    downs_[side] = key;
  }
}

bool KeyState::Down(std::uint16_t side_key) const { return side_key < downs_.size() && downs_[side_key].has_value(); }

// The up names the key by its side, with the scan code and extended bit of
// its down, so the shown machine releases the very key it pressed.
KeyInput KeyState::UpOf(std::uint16_t side_key, const KeyInput& down) {
  return {side_key, down.scan_code, static_cast<std::uint32_t>(kKeyUp | (down.flags & (kKeyExtended | kKeyScanCode)))};
}

std::vector<KeyInput> KeyState::TakeAll() {
  return TakeReleased([](std::uint16_t) { return false; });
}

std::vector<KeyInput> KeyState::TakeReleased(const std::function<bool(std::uint16_t side_key)>& is_down) {
  std::vector<KeyInput> ups;
  for (std::size_t side = 0; side < downs_.size(); ++side) {
    if (!downs_[side] || is_down(static_cast<std::uint16_t>(side))) continue;
    ups.push_back(UpOf(static_cast<std::uint16_t>(side), *downs_[side]));
    downs_[side].reset();
  }
  return ups;
}

}  // namespace orv
