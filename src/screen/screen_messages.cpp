/*
 * Describes each screen message's layout once, as a Fields function that a visitor walks both to
 * write and to read, so serializer and parser share every offset. The parsers then accept only
 * values a viewer can use. Pads stand for the sender's local fields, which are written as zero and
 * skipped on read.
 */
#include "screen/screen_messages.h"

#include "base/byte_layout.h"

namespace orv {

namespace {

constexpr std::size_t kDeviceNameSize = 32;
// Record offsets of the fields that travel; everything between is local.
constexpr std::size_t kLocalAfterOwner = 8;      // screenDc, screenDcCreated
constexpr std::size_t kLocalAfterSize = 92;      // frame DC .. displayDc (48..139)
constexpr std::size_t kLocalAfterOrigin = 5664;  // buffers, accumulator, dirty list, lock (148..5811)
constexpr std::size_t kPaletteSpare = 4;
constexpr std::size_t kInfoHeaderReserved = 8;
constexpr std::size_t kClosedReserved = 8;

struct ScreenClosedMessage {
  std::int32_t owner = 0;
};

// A 4-byte tag, 8 reserved bytes and a 4-byte owner make the 16 bytes of kScreenClosedSize.
void Fields(auto& v, LayoutOf<ScreenClosedMessage> auto& m) {
  v.Tag(ScreenSubtype::kClosed);
  v.Pad(kClosedReserved);
  v.Field(m.owner);
}

bool IsOwner(std::int32_t owner) { return owner >= 0 && owner < kScreenSlots; }

}  // namespace

void Fields(auto& v, LayoutOf<Palette> auto& p) {
  v.Field(p.version);
  v.Field(p.count);
  for (auto& entry : p.entries) v.Field(entry);
}

// Offsets after the 12-byte header: name 0..31, owner 32, width 44, height 46, depth 140, origins
// 144 and 146, palette 5812. The palette's version, count and 256 four-byte entries take 1,028
// bytes, so with 4 spare the record ends at 6,844, or 6,856 with the header.
void Fields(auto& v, LayoutOf<ScreenInfo> auto& info) {
  v.Tag(ScreenSubtype::kInfo);
  v.Pad(kInfoHeaderReserved);
  v.Text(info.device_name, kDeviceNameSize);
  v.Field(info.owner);
  v.Pad(kLocalAfterOwner);
  v.Field(info.width);
  v.Field(info.height);
  v.Pad(kLocalAfterSize);
  v.Field(info.depth);
  v.Field(info.origin_x);
  v.Field(info.origin_y);
  v.Pad(kLocalAfterOrigin);
  v.Nest(info.palette);
  v.Pad(kPaletteSpare);
}

// The header is 12 bytes; Rest takes whatever follows, so a header alone parses with an empty
// payload.
void Fields(auto& v, LayoutOf<ScreenUpdate> auto& update) {
  v.Tag(ScreenSubtype::kUpdate);
  v.Field(update.kind);
  v.Field(update.owner);
  v.Rest(update.payload);
}

bool IsScreenDepth(std::int32_t depth) { return depth == 4 || depth == 8 || depth == 16; }

bool ReadScreenSubtype(ByteView message, std::int32_t& subtype) { return ReadLayout(message, subtype); }

Bytes SerializeScreenInfo(const ScreenInfo& info) { return LayoutBytes(info); }

bool ParseScreenInfo(ByteView message, ScreenInfo& info) {
  ScreenInfo read;
  if (message.size() != kScreenInfoSize || !ReadLayout(message, read) || !IsOwner(read.owner)) return false;
  if (read.width < 1 || read.width > kMaxScreenSide || read.height < 1 || read.height > kMaxScreenSide) return false;
  // 16,384 x 4,096 is exactly the 64 Mpixel limit and passes; one more row fails.
  if (static_cast<std::int64_t>(read.width) * read.height > kMaxScreenPixels) return false;
  if (!IsScreenDepth(read.depth) || (read.palette.count != 0 && read.palette.count != kPaletteEntries)) return false;
  // The out-parameter is written only on success.
  info = std::move(read);
  return true;
}

Bytes SerializeScreenUpdate(PayloadKind kind, std::int32_t owner, ByteView payload) {
  Bytes out;
  out.reserve(kScreenUpdateHeaderSize + payload.size());
  WriteLayout(out, ScreenUpdate{kind, owner, payload});
  return out;
}

bool ParseScreenUpdate(ByteView message, ScreenUpdate& update) {
  ScreenUpdate read;
  if (!ReadLayout(message, read)) return false;
  // Any 32-bit kind reads into the enum, so values other than 0 and 1 are refused here.
  if ((read.kind != PayloadKind::kBlock && read.kind != PayloadKind::kZlib) || !IsOwner(read.owner)) return false;
  update = read;
  return true;
}

Bytes SerializeScreenClosed(std::int32_t owner) { return LayoutBytes(ScreenClosedMessage{owner}); }

bool ParseScreenClosed(ByteView message, std::int32_t& owner) {
  ScreenClosedMessage read;
  if (message.size() != kScreenClosedSize || !ReadLayout(message, read) || !IsOwner(read.owner)) return false;
  owner = read.owner;
  return true;
}

}  // namespace orv
