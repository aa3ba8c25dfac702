#pragma once
// The three screen messages and their little-endian layouts, each described
// once for both directions (screen_messages.cpp, base/byte_layout.h):
// ScreenInfo (subtype 1, 6,856 bytes), ScreenUpdate (subtype 2) and
// ScreenClosed (subtype 3, 16 bytes). The sender's local fields of the
// ScreenInfo record (handles, pointers, locks, dirty rectangles) are written
// as zero and skipped when read.
//
// Parsers accept only what a viewer can use; see each for its checks.
// Thread-safety: pure functions.
#include <cstdint>
#include <string>

#include "base/byte_io.h"
#include "screen/colour_tables.h"

namespace orv {

enum class ScreenSubtype : std::int32_t { kInfo = 1, kUpdate = 2, kClosed = 3 };
enum class PayloadKind : std::int32_t { kBlock = 0, kZlib = 1 };

inline constexpr std::size_t kScreenInfoSize = 6856;
inline constexpr std::size_t kScreenClosedSize = 16;
inline constexpr std::size_t kScreenUpdateHeaderSize = 12;
inline constexpr int kScreenSlots = 17;  // owner ids 0..16
inline constexpr int kMaxScreenSide = 16'384;
inline constexpr std::int64_t kMaxScreenPixels = 64ll * 1024 * 1024;
inline constexpr const char* kWholeScreenName = "Default Desktop";

struct ScreenInfo {
  std::string device_name = kWholeScreenName;
  std::int32_t owner = 0;
  std::int16_t width = 0;
  std::int16_t height = 0;
  std::int32_t depth = 8;
  std::int16_t origin_x = 0;
  std::int16_t origin_y = 0;
  Palette palette;
};

struct ScreenUpdate {
  PayloadKind kind = PayloadKind::kZlib;
  std::int32_t owner = 0;
  ByteView payload;  // views the parsed message
};

bool IsScreenDepth(std::int32_t depth);

// The subtype word; false when fewer than 4 bytes.
[[nodiscard]] bool ReadScreenSubtype(ByteView message, std::int32_t& subtype);

Bytes SerializeScreenInfo(const ScreenInfo& info);
// False unless the message is exactly 6,856 bytes of subtype 1 with an owner
// in 0..16, width and height in 1..16,384, at most 64 Mpixel, depth 4, 8 or
// 16, and a palette count of 0 or 256. (The sender check is the caller's.)
[[nodiscard]] bool ParseScreenInfo(ByteView message, ScreenInfo& info);

// Header then `payload`, which must already be compressed as `kind` says.
Bytes SerializeScreenUpdate(PayloadKind kind, std::int32_t owner, ByteView payload);
// False unless subtype 2, a kind of 0 or 1 and an owner in 0..16.
[[nodiscard]] bool ParseScreenUpdate(ByteView message, ScreenUpdate& update);

Bytes SerializeScreenClosed(std::int32_t owner);
// False unless 16 bytes of subtype 3 with an owner in 0..16.
[[nodiscard]] bool ParseScreenClosed(ByteView message, std::int32_t& owner);

}  // namespace orv
