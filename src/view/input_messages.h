#pragma once
// What a viewer sends to control the shown machine: the input event
// (message type 4, exactly 28 bytes, the layout of the system's 32-bit input
// record, pointer positions in pixels of the shown screen) and the special
// action (message type 1024, 8 bytes) for what a viewer's keyboard cannot
// deliver. Both sides and the scripted participant share these codings.
//
// Decoding only checks the layout (length and kind); which flags and points
// a host accepts is the host's decision.
//
// Thread-safety: pure functions.
#include <cstdint>
#include <optional>

#include "base/byte_io.h"

namespace orv {

inline constexpr std::size_t kInputEventSize = 28;
inline constexpr std::size_t kSpecialActionSize = 8;

enum class InputKind : std::int32_t { kMouse = 0, kKey = 1 };

// Mouse flags.
inline constexpr std::uint32_t kMouseMove = 0x0001;
inline constexpr std::uint32_t kMouseLeftDown = 0x0002;
inline constexpr std::uint32_t kMouseLeftUp = 0x0004;
inline constexpr std::uint32_t kMouseRightDown = 0x0008;
inline constexpr std::uint32_t kMouseRightUp = 0x0010;
inline constexpr std::uint32_t kMouseMiddleDown = 0x0020;
inline constexpr std::uint32_t kMouseMiddleUp = 0x0040;
inline constexpr std::uint32_t kMouseWheel = 0x0800;
inline constexpr std::uint32_t kMouseAbsolute = 0x8000;
inline constexpr std::uint32_t kMouseButtonFlags =
    kMouseLeftDown | kMouseLeftUp | kMouseRightDown | kMouseRightUp | kMouseMiddleDown | kMouseMiddleUp;
inline constexpr std::uint32_t kMouseKnownFlags = kMouseMove | kMouseButtonFlags | kMouseWheel | kMouseAbsolute;

// Key flags.
inline constexpr std::uint32_t kKeyExtended = 0x0001;
inline constexpr std::uint32_t kKeyUp = 0x0002;
inline constexpr std::uint32_t kKeyScanCode = 0x0008;
inline constexpr std::uint32_t kKeyKnownFlags = kKeyExtended | kKeyUp | kKeyScanCode;

// The virtual keys both sides single out.
inline constexpr std::uint16_t kKeyShift = 16;
inline constexpr std::uint16_t kKeyControl = 17;
inline constexpr std::uint16_t kKeyAlt = 18;
inline constexpr std::uint16_t kKeyLeftWindows = 91;
inline constexpr std::uint16_t kKeyRightWindows = 92;
inline constexpr std::uint16_t kKeyApplications = 93;
inline constexpr std::uint16_t kKeyF11 = 122;
inline constexpr std::uint16_t kKeyF12 = 123;
inline constexpr std::uint16_t kKeyNumLock = 144;
inline constexpr std::uint16_t kKeyLeftShift = 160;
inline constexpr std::uint16_t kKeyRightShift = 161;
inline constexpr std::uint16_t kKeyLeftControl = 162;
inline constexpr std::uint16_t kKeyRightControl = 163;
inline constexpr std::uint16_t kKeyLeftAlt = 164;
inline constexpr std::uint16_t kKeyRightAlt = 165;
inline constexpr std::uint16_t kKeyByScanCode = 255;  // the key is named by its scan code only

struct MouseInput {
  std::int32_t x = 0;  // pixel column of the shown screen
  std::int32_t y = 0;
  std::int32_t wheel = 0;  // wheel events only
  std::uint32_t flags = 0;
  bool operator==(const MouseInput&) const = default;
};

struct KeyInput {
  std::uint16_t virtual_key = 0;
  std::uint16_t scan_code = 0;
  std::uint32_t flags = 0;
  bool operator==(const KeyInput&) const = default;
};

struct InputEvent {
  InputKind kind = InputKind::kMouse;
  MouseInput mouse;  // kind kMouse
  KeyInput key;      // kind kKey
};

Bytes EncodeMouseInput(const MouseInput& mouse);
Bytes EncodeKeyInput(const KeyInput& key);
// False unless `data` is exactly 28 bytes of a known kind.
[[nodiscard]] bool DecodeInputEvent(ByteView data, InputEvent& out);

enum SpecialActionCode : std::int32_t {
  kActionHideDesktop = 1,  // value -1 hide, 0 show
  kActionPressKeys = 2,    // value: kPressAltTab, kPressCtrlEsc, kPressSecureAttention
  kActionTaskManager = 3,
  kActionInputLock = 4,  // value -1 on, 0 off
};
inline constexpr std::int32_t kPressAltTab = 1;
inline constexpr std::int32_t kPressCtrlEsc = 2;
inline constexpr std::int32_t kPressSecureAttention = 3;

struct SpecialAction {
  std::int32_t action = 0;
  std::int32_t value = 0;
  bool operator==(const SpecialAction&) const = default;
};

Bytes EncodeSpecialAction(const SpecialAction& action);
// False unless `data` is exactly 8 bytes.
[[nodiscard]] bool DecodeSpecialAction(ByteView data, SpecialAction& out);

}  // namespace orv
