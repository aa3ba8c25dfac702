/*
 * Prints each cursor message the peer receives while viewing, and builds the message the
 * send-cursor step sends. PeerCursorLog decodes a message into one output line and, when
 * SetShapeFolder has named a folder, writes a shape as a numbered PNG; its lock guards the folder
 * name and the file counter shared by the step and receive threads. SendCursorStep checks the
 * step's arguments, encodes a position, standard or shape message, and sends it as a cursor
 * protocol message.
 */
#include "peer_cursor.h"

#include <charconv>

#include "base/png_writer.h"
#include "screen/cursor_shape.h"
#include "session/dispatcher.h"

namespace orv {

namespace {

// True only when the whole text is a signed decimal that fits int32; trailing characters, an empty
// text or overflow make it false.
bool ParseSigned(const std::string& text, std::int32_t& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && !text.empty();
}

}  // namespace

void PeerCursorLog::SetShapeFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(lock_);
  folder_ = folder;
}

// A shape takes the next number before the write, so files run cursor-1.png, cursor-2.png and so
// on; a failed write still uses up its number, and the line then shows "-".
void PeerCursorLog::OnCursorMessage(ByteView message) {
  CursorMessage cursor;
  if (!DecodeCursorMessage(message, cursor)) {
    out_.Line("cursor dropped " + std::to_string(message.size()));
    return;
  }
  switch (cursor.kind) {
    case CursorMessageKind::kPosition:
      out_.Line("cursor position " + std::to_string(cursor.x) + " " + std::to_string(cursor.y));
      return;
    case CursorMessageKind::kStandard:
      out_.Line("cursor standard " + std::to_string(cursor.standard_id));
      return;
    case CursorMessageKind::kShape:
      break;
  }
  std::string file = "-";
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (!folder_.empty()) {
      const std::string path = folder_ + "/cursor-" + std::to_string(++shapes_) + ".png";
      if (WritePngFile(path, kCursorSide, kCursorSide, CursorImageRgb(cursor.shape))) file = path;
    }
  }
  out_.Line("cursor shape " + std::to_string(cursor.shape.hot_x) + " " + std::to_string(cursor.shape.hot_y) + " " +
            file);
}

CursorImage PeerCursorShape(int hot_x, int hot_y) {
  CursorBitmaps bitmaps;
  bitmaps.width = bitmaps.height = kCursorSide;
  bitmaps.hot_x = hot_x;
  bitmaps.hot_y = hot_y;
  // Starts with every mask bit set; the loop clears the bit of each pixel in the top-left 16 x 16
  // square and leaves it set elsewhere.
  bitmaps.mask.assign(CursorMaskStride(kCursorSide) * kCursorSide, 0xFF);
  bitmaps.colour.assign(CursorColourStride(kCursorSide) * kCursorSide, 0);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const std::size_t at =
          static_cast<std::size_t>(y) * CursorMaskStride(kCursorSide) + static_cast<std::size_t>(x / 8);
      // Mask bits run most significant first within a byte: x = 10 clears 0x80 >> 2 = 0x20 in byte
      // 1 of its row.
      bitmaps.mask[at] = static_cast<std::uint8_t>(bitmaps.mask[at] & ~(0x80 >> (x % 8)));
      const bool corner = x < 4 && y < 4;
      const std::size_t pixel =
          static_cast<std::size_t>(y) * CursorColourStride(kCursorSide) + static_cast<std::size_t>(x) * 3;
      // Pixels are 3 bytes each; the 4 x 4 corner sets offset 0 and the rest of the square sets
      // offset 2.
      bitmaps.colour[pixel + (corner ? 0 : 2)] = 0xFF;  // blue or red
    }
  }
  CursorImage image;
  // A failed build returns an empty image, not a partial one.
  if (!BuildCursorImage(bitmaps, image)) return CursorImage{};
  return image;
}

bool SendCursorStep(SessionEngine& engine, const PeerStep& step, PeerOutput& out) {
  const std::string& kind = step.args.empty() ? std::string() : step.args[0];
  std::int32_t a = 0, b = 0;
  Bytes message;
  // True only for exactly two numbers after the kind.
  const bool two = step.args.size() == 3 && ParseSigned(step.args[1], a) && ParseSigned(step.args[2], b);
  // Both coordinates must fit int16, so "position 40000 0" falls through to the error line.
  if (kind == "position" && two && a >= INT16_MIN && a <= INT16_MAX && b >= INT16_MIN && b <= INT16_MAX) {
    message = EncodeCursorPosition(static_cast<std::int16_t>(a), static_cast<std::int16_t>(b));
  } else if (kind == "standard" && step.args.size() == 2 && ParseSigned(step.args[1], a)) {
    message = EncodeCursorStandard(a);
  } else if (kind == "shape" && two && a >= 0 && a < kCursorSide && b >= 0 && b < kCursorSide) {
    EncodeCursorShape(PeerCursorShape(a, b), message);
  }
  // A wrong kind, argument count or range leaves message empty, which is the one error path.
  if (message.empty()) {
    out.Line("error send-cursor: position X Y, standard ID or shape HX HY");
    return false;
  }
  std::string args;
  for (const std::string& arg : step.args) args += " " + arg;
  // The printed line repeats every step argument after "sent cursor" or "error send-cursor".
  const bool sent = engine.Frames().SendProtocolMessage(kMessageCursor, message, 0);
  out.Line((sent ? "sent cursor" : "error send-cursor") + args);
  return sent;
}

}  // namespace orv
