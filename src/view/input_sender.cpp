/*
 * Turns the view's pointer, button, wheel and key input into encoded records for the participant
 * whose screen is shown. Moves go to the pacer, whose thread later sends the latest recorded
 * point. Buttons, wheel, keys and actions are sent at once on the caller's thread. Every send asks
 * Target first, so the shown-participant, playback and view-only rules are checked when a record
 * goes out. Each key that is sent is noted in keys_, so ReleaseAll or ReleaseReleased can send its
 * up later.
 */
#include "view/input_sender.h"

namespace orv {

namespace {

// Bit 24 of the key message's data marks an extended key; for example 0x011D0001 has it set.
constexpr std::uint32_t kExtendedBit = 1u << 24;

struct ButtonFlags {
  std::uint32_t down;
  std::uint32_t up;
};

ButtonFlags FlagsOf(PointerButton button) {
  switch (button) {
    case PointerButton::kRight:
      return {kMouseRightDown, kMouseRightUp};
    case PointerButton::kMiddle:
      return {kMouseMiddleDown, kMouseMiddleUp};
    case PointerButton::kLeft:
    default:
      return {kMouseLeftDown, kMouseLeftUp};
  }
}

// Negative coordinates are points off the remote screen, and nothing is sent for them.
bool Valid(ViewPoint point) { return point.x >= 0 && point.y >= 0; }

}  // namespace

MouseInput MoveEvent(ViewPoint at) { return {at.x, at.y, 0, kMouseAbsolute | kMouseMove}; }

// Starts with both the down and the up flag, which is what a double click sends, and narrows to
// one flag for a plain down or up. For example, a right-button up gives the absolute and move
// flags plus the right-up flag only.
MouseInput ButtonEvent(ViewPoint at, PointerButton button, ButtonAction action) {
  const ButtonFlags flags = FlagsOf(button);
  std::uint32_t pressed = flags.down | flags.up;
  if (action == ButtonAction::kDown) pressed = flags.down;
  if (action == ButtonAction::kUp) pressed = flags.up;
  return {at.x, at.y, 0, kMouseAbsolute | kMouseMove | pressed};
}

// A wheel event carries neither the absolute flag nor the move flag.
MouseInput WheelEvent(ViewPoint at, std::int16_t delta) { return {at.x, at.y, delta, kMouseWheel}; }

std::optional<KeyInput> KeyEventFor(std::uint16_t virtual_key, std::uint32_t key_data, bool up) {
  if (!up && (virtual_key == kKeyLeftWindows || virtual_key == kKeyRightWindows || virtual_key == kKeyApplications)) {
    return std::nullopt;
  }
  KeyInput key;
  key.virtual_key = virtual_key;
  // The scan code is bits 16..23, so 0x01530001 gives 0x53.
  key.scan_code = static_cast<std::uint16_t>((key_data >> 16) & 0xFF);
  if (up) key.flags |= kKeyUp;
  if ((key_data & kExtendedBit) != 0) key.flags |= kKeyExtended;
  if (virtual_key == kKeyByScanCode) key.flags |= kKeyScanCode;
  return key;
}

// The pacer's callback runs on the pointer thread. setup_ is declared before pacer_, so it is
// built before the pacer can call back.
ViewInput::ViewInput(Clock& clock, ViewInputSetup setup)
    : setup_(std::move(setup)), pacer_(clock, [this](ViewPoint point) {
        if (setup_.throttle) setup_.throttle();
        SendMouse(MoveEvent(point), true);
      }) {}

std::optional<std::uint8_t> ViewInput::Target(bool is_move) const {
  if (!setup_.target) return std::nullopt;
  const InputTarget target = setup_.target();
  // Any id outside 0..255 yields none, so the byte cast below cannot truncate.
  if (target.shown < 0 || target.shown > 255 || target.playback) return std::nullopt;
  if (target.view_only && !is_move) return std::nullopt;
  return static_cast<std::uint8_t>(target.shown);
}

void ViewInput::SendMouse(const MouseInput& mouse, bool is_move) {
  const std::optional<std::uint8_t> target = Target(is_move);
  if (!target || !setup_.send_input) return;
  setup_.send_input(EncodeMouseInput(mouse), *target);
}

void ViewInput::Move(ViewPoint remote) {
  // The repeat check compares with the last valid point, even when no target was open for it.
  if (!Valid(remote) || remote == last_mapped_) return;
  last_mapped_ = remote;
  // Target is asked again when the pacer sends, so a target lost in between still blocks the move.
  if (Target(true)) pacer_.Record(remote);
}

void ViewInput::Button(ViewPoint remote, PointerButton button, ButtonAction action) {
  if (Valid(remote)) SendMouse(ButtonEvent(remote, button, action), false);
}

void ViewInput::Wheel(ViewPoint remote, std::int16_t delta) {
  if (Valid(remote)) SendMouse(WheelEvent(remote, delta), false);
}

void ViewInput::Key(std::uint16_t virtual_key, std::uint32_t key_data, bool up) {
  if (const std::optional<KeyInput> key = KeyEventFor(virtual_key, key_data, up)) SendKey(*key);
}

// A key is noted only after it actually went out, so a dropped down is never released later.
void ViewInput::SendKey(const KeyInput& key) {
  const std::optional<std::uint8_t> target = Target(false);
  if (!target || !setup_.send_input) return;
  setup_.send_input(EncodeKeyInput(key), *target);
  keys_.Sent(key);
}

std::size_t ViewInput::ReleaseAll() {
  const std::vector<KeyInput> ups = keys_.TakeAll();
  for (const KeyInput& up : ups) SendKey(up);
  // The count is of ups taken from the record. Each is forgotten even when Target lets none of
  // them go out.
  return ups.size();
}

void ViewInput::ReleaseReleased(const std::function<bool(std::uint16_t side_key)>& is_down) {
  for (const KeyInput& up : keys_.TakeReleased(is_down)) SendKey(up);
}

// Special actions need the same open, non-view-only target as keys, although they go to every
// participant.
bool ViewInput::SendAction(const SpecialAction& action) {
  if (!Target(false) || !setup_.send_action) return false;
  setup_.send_action(EncodeSpecialAction(action));
  return true;
}

}  // namespace orv
