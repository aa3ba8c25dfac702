/*
 * Encodes and decodes the pointer messages, with each wire layout spelled once as a Fields
 * function that serves both LayoutBytes/WriteLayout and ReadLayout. Position and standard messages
 * are single 16-byte layouts; a shape message is a 16-byte header, then the zlib-compressed
 * 6,412-byte image, then a zero tail. Decoding picks the layout by the leading subtype, checks
 * each size before using it, and writes `out` only after every check has passed.
 */
#include "screen/cursor_messages.h"

#include <algorithm>

#include "base/byte_layout.h"
#include "wire/compression.h"

namespace orv {

namespace {

// Written as the colour flag when the image has a colour bitmap; read as an int32 it is -1.
constexpr std::uint32_t kTrue = 0xFFFFFFFFu;

struct PositionWire {
  std::int16_t x = 0;
  std::int16_t y = 0;
};

struct StandardWire {
  std::int32_t id = 0;
};

// The fixed part of a shape message; the compressed data follows.
struct ShapeHeaderWire {
  std::int32_t length = 0;
};

// Keeps the hot spot inside the 32 x 32 cursor: -1 becomes 0 and 40 becomes 31.
std::int16_t ClampHotSpot(std::int16_t value) {
  return static_cast<std::int16_t>(std::clamp<int>(value, 0, kCursorSide - 1));
}

}  // namespace

// The int32 subtype, two int16 coordinates and 8 pad bytes make up the fixed 16 bytes.
void Fields(auto& v, LayoutOf<PositionWire> auto& wire) {
  v.Tag(kCursorPositionSubtype);
  v.Field(wire.x);
  v.Field(wire.y);
  v.Pad(8);
}

void Fields(auto& v, LayoutOf<StandardWire> auto& wire) {
  v.Tag(kCursorStandardSubtype);
  v.Pad(4);
  v.Field(wire.id);
  v.Pad(4);
}

// The subtype, 8 pad bytes and the int32 length also total 16, so the compressed data starts at
// kCursorFixedSize.
void Fields(auto& v, LayoutOf<ShapeHeaderWire> auto& wire) {
  v.Tag(kCursorShapeSubtype);
  v.Pad(8);
  v.Field(wire.length);
}

// 4 pad + 2 + 2 hot spot + 256 mask + 6,144 colour + 4 flag bytes = 6,412, which is
// kCursorImageSize.
void Fields(auto& v, LayoutOf<CursorImage> auto& image) {
  v.Pad(4);
  v.Field(image.hot_x);
  v.Field(image.hot_y);
  for (auto& byte : image.mask) v.Field(byte);
  for (auto& byte : image.colour) v.Field(byte);
  v.Flag(image.has_colour, kTrue);
}

bool IsStandardCursorId(std::int32_t id) { return id >= kFirstStandardCursor && id <= kLastStandardCursor; }

Bytes EncodeCursorImage(const CursorImage& image) { return LayoutBytes(image); }

bool DecodeCursorImage(ByteView data, CursorImage& out) {
  // The size is checked before reading, and `out` is assigned only after reading succeeds, so a
  // failed call leaves it unchanged.
  if (data.size() != kCursorImageSize) return false;
  CursorImage image;
  if (!ReadLayout(data, image)) return false;
  image.hot_x = ClampHotSpot(image.hot_x);
  image.hot_y = ClampHotSpot(image.hot_y);
  out = image;
  return true;
}

Bytes EncodeCursorPosition(std::int16_t x, std::int16_t y) { return LayoutBytes(PositionWire{x, y}); }

Bytes EncodeCursorStandard(std::int32_t id) { return LayoutBytes(StandardWire{id}); }

bool EncodeCursorShape(const CursorImage& image, Bytes& out) {
  // Cleared first so that every false return leaves `out` empty.
  out.clear();
  Bytes packed;
  // This limit is the same one DecodeCursorMessage enforces, so a shape sent from here passes the
  // decoder's length check.
  if (!ZlibCompress(EncodeCursorImage(image), packed) || packed.size() > kMaxCursorShapeData) return false;
  WriteLayout(out, ShapeHeaderWire{static_cast<std::int32_t>(packed.size())});
  out.insert(out.end(), packed.begin(), packed.end());
  out.insert(out.end(), kCursorShapeTail, 0);
  return true;
}

bool DecodeCursorMessage(ByteView message, CursorMessage& out) {
  LeReader reader(message);
  std::int32_t subtype = 0;
  // A message shorter than four bytes fails here, before any layout is chosen.
  if (!reader.I32(subtype)) return false;
  CursorMessage read;
  if (subtype == kCursorPositionSubtype) {
    PositionWire wire;
    if (message.size() != kCursorFixedSize || !ReadLayout(message, wire)) return false;
    read.kind = CursorMessageKind::kPosition;
    read.x = wire.x;
    read.y = wire.y;
  } else if (subtype == kCursorStandardSubtype) {
    StandardWire wire;
    if (message.size() != kCursorFixedSize || !ReadLayout(message, wire) || !IsStandardCursorId(wire.id)) {
      return false;
    }
    read.kind = CursorMessageKind::kStandard;
    read.standard_id = wire.id;
  } else if (subtype == kCursorShapeSubtype) {
    ShapeHeaderWire wire;
    if (!ReadLayout(message, wire)) return false;
    // Only the compressed data must fit; the 100-byte tail is not required, so the data may run to
    // the end of the message.
    const std::size_t available = message.size() - kCursorFixedSize;
    // Negative lengths are rejected before the cast to size_t, where they would turn into huge
    // values.
    if (wire.length <= 0 || static_cast<std::size_t>(wire.length) > kMaxCursorShapeData ||
        static_cast<std::size_t>(wire.length) > available) {
      return false;
    }
    Bytes plain;
    // Decompression expects 6,412 bytes, and DecodeCursorImage then requires exactly that size.
    if (!ZlibDecompress(message.subspan(kCursorFixedSize, static_cast<std::size_t>(wire.length)), kCursorImageSize,
                        plain) ||
        !DecodeCursorImage(plain, read.shape)) {
      return false;
    }
    read.kind = CursorMessageKind::kShape;
  } else {
    return false;
  }
  // `read` is filled locally and copied out only on success, so every false return leaves `out` as
  // it was.
  out = read;
  return true;
}

}  // namespace orv
