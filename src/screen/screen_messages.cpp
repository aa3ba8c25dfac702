#include "screen/screen_messages.h"

namespace orv {
namespace {

constexpr std::size_t kDeviceNameSize = 32;
// Record offsets of the fields that travel; everything between is local.
constexpr std::size_t kLocalAfterOwner = 8;     // screenDc, screenDcCreated
constexpr std::size_t kLocalAfterSize = 92;     // frame DC .. displayDc (48..139)
constexpr std::size_t kLocalAfterOrigin = 5664; // buffers, accumulator, dirty list, lock (148..5811)
constexpr std::size_t kPaletteSpare = 4;
constexpr std::size_t kInfoHeaderReserved = 8;

bool IsOwner(std::int32_t owner) { return owner >= 0 && owner < kScreenSlots; }

}  // namespace

bool IsScreenDepth(std::int32_t depth) { return depth == 4 || depth == 8 || depth == 16; }

bool ReadScreenSubtype(ByteView message, std::int32_t& subtype) {
  LeReader reader(message);
  return reader.I32(subtype);
}

Bytes SerializeScreenInfo(const ScreenInfo& info) {
  Bytes out;
  out.reserve(kScreenInfoSize);
  LeWriter writer(out);
  writer.I32(static_cast<std::int32_t>(ScreenSubtype::kInfo));
  writer.Zeros(kInfoHeaderReserved);
  writer.FixedText(info.device_name, kDeviceNameSize);
  writer.I32(info.owner);
  writer.Zeros(kLocalAfterOwner);
  writer.I16(info.width);
  writer.I16(info.height);
  writer.Zeros(kLocalAfterSize);
  writer.I32(info.depth);
  writer.I16(info.origin_x);
  writer.I16(info.origin_y);
  writer.Zeros(kLocalAfterOrigin);
  writer.U16(info.palette.version);
  writer.U16(info.palette.count);
  for (std::uint32_t entry : info.palette.entries) writer.U32(entry);
  writer.Zeros(kPaletteSpare);
  return out;
}

bool ParseScreenInfo(ByteView message, ScreenInfo& info) {
  if (message.size() != kScreenInfoSize) return false;
  LeReader reader(message);
  std::int32_t subtype = 0;
  ScreenInfo read;
  reader.I32(subtype);
  reader.Skip(kInfoHeaderReserved);
  reader.FixedText(kDeviceNameSize, read.device_name);
  reader.I32(read.owner);
  reader.Skip(kLocalAfterOwner);
  reader.I16(read.width);
  reader.I16(read.height);
  reader.Skip(kLocalAfterSize);
  reader.I32(read.depth);
  reader.I16(read.origin_x);
  reader.I16(read.origin_y);
  reader.Skip(kLocalAfterOrigin);
  reader.U16(read.palette.version);
  reader.U16(read.palette.count);
  for (std::uint32_t& entry : read.palette.entries) reader.U32(entry);
  if (!reader.Ok() || subtype != static_cast<std::int32_t>(ScreenSubtype::kInfo) || !IsOwner(read.owner)) return false;
  if (read.width < 1 || read.width > kMaxScreenSide || read.height < 1 || read.height > kMaxScreenSide) return false;
  if (static_cast<std::int64_t>(read.width) * read.height > kMaxScreenPixels) return false;
  if (!IsScreenDepth(read.depth) || (read.palette.count != 0 && read.palette.count != kPaletteEntries)) return false;
  info = std::move(read);
  return true;
}

Bytes SerializeScreenUpdate(PayloadKind kind, std::int32_t owner, ByteView payload) {
  Bytes out;
  out.reserve(kScreenUpdateHeaderSize + payload.size());
  LeWriter writer(out);
  writer.I32(static_cast<std::int32_t>(ScreenSubtype::kUpdate));
  writer.I32(static_cast<std::int32_t>(kind));
  writer.I32(owner);
  writer.Raw(payload);
  return out;
}

bool ParseScreenUpdate(ByteView message, ScreenUpdate& update) {
  LeReader reader(message);
  std::int32_t subtype = 0, kind = 0, owner = 0;
  if (!reader.I32(subtype) || !reader.I32(kind) || !reader.I32(owner)) return false;
  if (subtype != static_cast<std::int32_t>(ScreenSubtype::kUpdate) || (kind != 0 && kind != 1) || !IsOwner(owner)) {
    return false;
  }
  update.kind = static_cast<PayloadKind>(kind);
  update.owner = owner;
  update.payload = message.subspan(kScreenUpdateHeaderSize);
  return true;
}

Bytes SerializeScreenClosed(std::int32_t owner) {
  Bytes out;
  LeWriter writer(out);
  writer.I32(static_cast<std::int32_t>(ScreenSubtype::kClosed));
  writer.Zeros(8);
  writer.I32(owner);
  return out;
}

bool ParseScreenClosed(ByteView message, std::int32_t& owner) {
  if (message.size() != kScreenClosedSize) return false;
  LeReader reader(message);
  std::int32_t subtype = 0;
  reader.I32(subtype);
  reader.Skip(8);
  reader.I32(owner);
  return reader.Ok() && subtype == static_cast<std::int32_t>(ScreenSubtype::kClosed) && IsOwner(owner);
}

}  // namespace orv
