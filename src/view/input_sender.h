#pragma once
// The viewing side of remote control: what the view window sends for its
// user's pointer, buttons, wheel and keys, and for its menus' special
// actions.
//
// - Moves go through the pointer thread (pointer_pacer.h): absolute moves,
//   at most one per 100 ms, the latest winning.
// - Buttons are sent at once at their own position, with the move flag and
//   the button's down flag, up flag, or both for a double click. The wheel
//   carries its delta and the wheel flag only.
// - Keys carry the scan code from bits 16..23 of the key message's data and
//   the extended flag from bit 24; the scan-code flag only for key 255. The
//   Windows keys and the application key send their ups but never a down
//   (the shown machine would open its start menu for a key it cannot see
//   released). Every key sent down is remembered (key_state.h) and sent up
//   when the view loses the focus or the key is found released.
// - Input goes only to the participant whose screen is shown, never while
//   none is shown or during playback; a view-only participant sends moves
//   only.
//
// Threads: everything but the pointer thread's sends runs on the view
// window's thread. `target` is asked on both; the send functions must be
// callable from both (the frame layer's SendProtocolMessage is).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "base/byte_io.h"
#include "base/clock.h"
#include "view/input_messages.h"
#include "view/key_state.h"
#include "view/pointer_pacer.h"
#include "view/view_geometry.h"

namespace orv {

enum class PointerButton { kLeft, kRight, kMiddle };
enum class ButtonAction { kDown, kUp, kDoubleClick };

MouseInput MoveEvent(ViewPoint at);
MouseInput ButtonEvent(ViewPoint at, PointerButton button, ButtonAction action);
MouseInput WheelEvent(ViewPoint at, std::int16_t delta);
// The event of a key message (`key_data` is its lParam); none for the down
// of a Windows key or the application key.
std::optional<KeyInput> KeyEventFor(std::uint16_t virtual_key, std::uint32_t key_data, bool up);
// The toolbar's F12 button: a bare key down.
inline KeyInput F12DownEvent() { return {kKeyF12, 0, 0}; }

// Where the view's input may go now.
struct InputTarget {
  std::int32_t shown = -1;  // the participant whose screen is shown; -1 none
  bool playback = false;
  bool view_only = false;
};

struct ViewInputSetup {
  std::function<InputTarget()> target;
  // One input event to one participant.
  std::function<void(ByteView event, std::uint8_t participant)> send_input;
  // One special action to every participant.
  std::function<void(ByteView action)> send_action;
  // The send queue's pacing, run by the pointer thread before each move.
  std::function<void()> throttle;
};

class ViewInput {
 public:
  // `clock` outlives this object.
  ViewInput(Clock& clock, ViewInputSetup setup);
  ~ViewInput() { Stop(); }
  ViewInput(const ViewInput&) = delete;
  ViewInput& operator=(const ViewInput&) = delete;

  void Start(std::function<void()> on_thread_start = nullptr, std::function<void()> on_thread_end = nullptr) {
    pacer_.Start(std::move(on_thread_start), std::move(on_thread_end));
  }
  void Stop() { pacer_.Stop(); }

  // A mapped pointer position; invalid points and repeats are not recorded.
  void Move(ViewPoint remote);
  void Button(ViewPoint remote, PointerButton button, ButtonAction action);
  void Wheel(ViewPoint remote, std::int16_t delta);
  void Key(std::uint16_t virtual_key, std::uint32_t key_data, bool up);
  void SendKey(const KeyInput& key);
  // The view lost the focus: every key sent down goes up; how many did.
  std::size_t ReleaseAll();
  // The stuck-key repair: the keys that `is_down` reports released go up.
  void ReleaseReleased(const std::function<bool(std::uint16_t side_key)>& is_down);
  // To every participant; false when nothing may be sent now.
  bool SendAction(const SpecialAction& action);
  const KeyState& Keys() const { return keys_; }

 private:
  // The participant to send to, or none.
  std::optional<std::uint8_t> Target(bool move_only_allowed) const;
  void SendMouse(const MouseInput& mouse, bool is_move);

  ViewInputSetup setup_;
  KeyState keys_;
  ViewPoint last_mapped_;
  PointerPacer pacer_;
};

}  // namespace orv
