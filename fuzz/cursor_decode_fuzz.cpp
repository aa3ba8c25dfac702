// DecodeCursorMessage on arbitrary bytes: what it accepts has a standard id
// from the table or a hot spot inside the cursor, codes back to an equal
// message, and draws as a picture of the cursor's size.

#include <cstdint>
#include <cstdlib>

#include "screen/cursor_messages.h"
#include "screen/cursor_shape.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const orv::ByteView input(data, size);
  orv::CursorMessage message;
  if (!orv::DecodeCursorMessage(input, message)) return 0;
  orv::CursorMessage again;
  switch (message.kind) {
    case orv::CursorMessageKind::kPosition:
      if (size != orv::kCursorFixedSize ||
          !orv::DecodeCursorMessage(orv::EncodeCursorPosition(message.x, message.y), again) || again.x != message.x ||
          again.y != message.y) {
        std::abort();
      }
      break;
    case orv::CursorMessageKind::kStandard:
      if (!orv::IsStandardCursorId(message.standard_id)) std::abort();
      break;
    case orv::CursorMessageKind::kShape: {
      const orv::CursorImage& shape = message.shape;
      if (shape.hot_x < 0 || shape.hot_x >= orv::kCursorSide || shape.hot_y < 0 || shape.hot_y >= orv::kCursorSide) {
        std::abort();
      }
      orv::Bytes coded;
      if (!orv::EncodeCursorShape(shape, coded) || !orv::DecodeCursorMessage(coded, again) || !(again.shape == shape)) {
        std::abort();
      }
      if (orv::CursorImageRgb(shape).size() != static_cast<std::size_t>(orv::kCursorSide) * orv::kCursorSide * 3) {
        std::abort();
      }
      break;
    }
  }
  return 0;
}
