#pragma once
// The viewer's record of the keys it sent down to the shown machine, so that
// none stays down there: when the view loses the focus every remembered key
// is sent up, and once a second a key that the local keyboard shows released
// is sent up (its own up was lost, as happens when the view is left in the
// middle of a chord).
//
// The key messages name Shift, Ctrl and Alt by their generic codes (16, 17,
// 18), while the keyboard state and the shown machine tell left from right;
// the record therefore keeps them by side, found from the scan code (right
// Shift 0x36) and the extended bit (right Ctrl and Alt), as 160..165.
//
// Thread-safety: none; the view window's thread owns it.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "view/input_messages.h"

namespace orv {

inline constexpr std::uint16_t kScanRightShift = 0x36;

// The side code of a generic modifier (16, 17, 18); any other key is its own.
std::uint16_t SideKey(const KeyInput& key);

class KeyState {
 public:
  // Notes a key event that was sent: a down is remembered, an up forgets.
  // Keys above 255 are not keys of a keyboard and are not kept.
  void Sent(const KeyInput& key);
  bool Down(std::uint16_t side_key) const;
  // The ups of every remembered key, which are forgotten.
  std::vector<KeyInput> TakeAll();
  // The ups of the remembered keys that `is_down` (asked by side code)
  // reports released, which are forgotten.
  std::vector<KeyInput> TakeReleased(const std::function<bool(std::uint16_t side_key)>& is_down);
  void Clear() { downs_ = {}; }

 private:
  static KeyInput UpOf(std::uint16_t side_key, const KeyInput& down);

  std::array<std::optional<KeyInput>, 256> downs_{};
};

}  // namespace orv
