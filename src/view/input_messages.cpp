/*
 * Writes and reads the two control messages as little-endian fields. The input event is 28 bytes
 * whose first 4 name its kind, and the special action is 8 bytes, action then value. Decoders
 * check the exact size, then the kind, and assign out only when every read succeeded, so out is
 * untouched on failure.
 */
#include "view/input_messages.h"

namespace orv {

Bytes EncodeMouseInput(const MouseInput& mouse) {
  Bytes out;
  out.reserve(kInputEventSize);
  LeWriter w(out);
  // The mouse fields take 20 bytes (kind, x, y, wheel, flags), and 8 zeros make 28.
  w.I32(static_cast<std::int32_t>(InputKind::kMouse));
  w.I32(mouse.x);
  w.I32(mouse.y);
  w.I32(mouse.wheel);
  w.U32(mouse.flags);
  w.Zeros(8);  // time and extra information
  return out;
}

Bytes EncodeKeyInput(const KeyInput& key) {
  Bytes out;
  out.reserve(kInputEventSize);
  LeWriter w(out);
  // The key fields take 12 bytes (kind 4, key 2, scan 2, flags 4), and 16 zeros make 28.
  w.I32(static_cast<std::int32_t>(InputKind::kKey));
  w.U16(key.virtual_key);
  w.U16(key.scan_code);
  w.U32(key.flags);
  w.Zeros(16);  // time, extra information and the union's tail
  return out;
}

bool DecodeInputEvent(ByteView data, InputEvent& out) {
  // A 29-byte message fails here even with a valid kind.
  if (data.size() != kInputEventSize) return false;
  LeReader r(data);
  std::int32_t kind = 0;
  r.I32(kind);
  InputEvent event;
  if (kind == static_cast<std::int32_t>(InputKind::kMouse)) {
    event.kind = InputKind::kMouse;
    r.I32(event.mouse.x);
    r.I32(event.mouse.y);
    r.I32(event.mouse.wheel);
    r.U32(event.mouse.flags);
  } else if (kind == static_cast<std::int32_t>(InputKind::kKey)) {
    event.kind = InputKind::kKey;
    r.U16(event.key.virtual_key);
    r.U16(event.key.scan_code);
    r.U32(event.key.flags);
  } else {
    return false;
  }
  // The trailing bytes are neither read nor checked.
  if (!r.Ok()) return false;
  out = event;
  return true;
}

Bytes EncodeSpecialAction(const SpecialAction& action) {
  Bytes out;
  out.reserve(kSpecialActionSize);
  LeWriter w(out);
  w.I32(action.action);
  w.I32(action.value);
  return out;
}

bool DecodeSpecialAction(ByteView data, SpecialAction& out) {
  if (data.size() != kSpecialActionSize) return false;
  LeReader r(data);
  SpecialAction action;
  r.I32(action.action);
  r.I32(action.value);
  if (!r.Ok()) return false;
  out = action;
  return true;
}

}  // namespace orv
