/*
 * Turns one received input message or special-action message into a single printable line that
 * starts with its sender. A message that does not decode becomes an "unreadable" line carrying its
 * byte length, so nothing is dropped and nothing throws.
 */
#include "received_input.h"

#include <cstdio>

#include "view/input_messages.h"

namespace orv {

namespace {

// The output is "0x" followed by at most eight uppercase hex digits and the terminator, so the
// 16-byte buffer never truncates a 32-bit value.
std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%X", static_cast<unsigned>(value));
  return text;
}

}  // namespace

std::string ReceivedInputLine(ByteView data, std::uint8_t sender) {
  std::string line = "input " + std::to_string(sender) + " ";
  InputEvent event;
  if (!DecodeInputEvent(data, event)) return line + "unreadable " + std::to_string(data.size());
  // Any decoded event that is not a mouse event is printed as a key event.
  if (event.kind == InputKind::kMouse) {
    const MouseInput& m = event.mouse;
    return line + "mouse " + std::to_string(m.x) + " " + std::to_string(m.y) + " flags " + Hex(m.flags) + " wheel " +
           std::to_string(m.wheel);
  }
  const KeyInput& k = event.key;
  return line + "key " + std::to_string(k.virtual_key) + " " + std::to_string(k.scan_code) + " flags " + Hex(k.flags);
}

std::string ReceivedActionLine(ByteView data, std::uint8_t sender) {
  std::string line = "action " + std::to_string(sender) + " ";
  SpecialAction action;
  if (!DecodeSpecialAction(data, action)) return line + "unreadable " + std::to_string(data.size());
  return line + std::to_string(action.action) + " " + std::to_string(action.value);
}

}  // namespace orv
