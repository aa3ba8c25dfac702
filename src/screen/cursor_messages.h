#pragma once
// The pointer of the showing side as it travels (message type 128): its
// position on the shared image, one of the system's standard shapes by id,
// or any other shape as a zlib-compressed CursorImage. The captured screen
// never holds the pointer, so viewers draw it from these messages.
//
//   subtype 1: int32 1; int16 x; int16 y; 8 zero bytes       (16 bytes)
//   subtype 2: int32 2; int32 0; int32 id; int32 0           (16 bytes)
//   subtype 3: int32 3; int32 0; int32 0; int32 length; length bytes of
//              ZlibCompress output; 100 zero bytes
//
// CursorImage (6,412 bytes before compression): int32 0, int16 hot spot x
// and y, a 1-bit 32 x 64 mask (rows of 4 bytes, bottom row first) and a
// 24-bit 32 x 64 colour bitmap (rows of 96 bytes, bottom row first), then
// a flag, -1 when the colour bitmap is present. The mask holds what the
// system keeps for the cursor: without colour the AND mask over the XOR
// mask (64 rows); with colour only the AND mask, and the colour, in the
// top 32 rows of the 64 (the last 32 stored), as a copy of the 32 x 32
// bitmaps into 32 x 64 sections leaves them.
//
// Decoding checks every length against the message: positions and standard
// shapes are exactly 16 bytes, a standard id lies in 32512..32651, shape
// data is at most 8,192 bytes, fits the message, and expands to exactly
// 6,412 bytes; the hot spot is clamped into 0..31. A message that fails
// any check is dropped, so the viewer keeps the shape it had.
//
// Thread-safety: pure functions.
#include <array>
#include <cstdint>

#include "base/byte_io.h"

namespace orv {

inline constexpr std::int32_t kCursorPositionSubtype = 1;
inline constexpr std::int32_t kCursorStandardSubtype = 2;
inline constexpr std::int32_t kCursorShapeSubtype = 3;
inline constexpr std::size_t kCursorFixedSize = 16;
inline constexpr std::size_t kCursorShapeTail = 100;
inline constexpr std::size_t kMaxCursorShapeData = 8192;
inline constexpr std::size_t kCursorImageSize = 6412;
inline constexpr std::int32_t kFirstStandardCursor = 32512;
inline constexpr std::int32_t kLastStandardCursor = 32651;
inline constexpr std::int32_t kArrowCursor = 32512;
inline constexpr std::int32_t kTextBeamCursor = 32513;
inline constexpr std::int32_t kNoCursor = 32648;

inline constexpr int kCursorSide = 32;
inline constexpr int kCursorMaskRows = 64;
inline constexpr std::size_t kCursorMaskStride = 4;
inline constexpr std::size_t kCursorColourStride = 96;
inline constexpr std::size_t kCursorMaskBytes = kCursorMaskStride * kCursorMaskRows;      // 256
inline constexpr std::size_t kCursorColourBytes = kCursorColourStride * kCursorMaskRows;  // 6,144

struct CursorImage {
  std::int16_t hot_x = 0;
  std::int16_t hot_y = 0;
  std::array<std::uint8_t, kCursorMaskBytes> mask{};      // bottom row first
  std::array<std::uint8_t, kCursorColourBytes> colour{};  // bottom row first, blue green red
  bool has_colour = false;
  bool operator==(const CursorImage&) const = default;
};

// A standard shape id the system defines.
bool IsStandardCursorId(std::int32_t id);

Bytes EncodeCursorImage(const CursorImage& image);
// False unless `data` is exactly kCursorImageSize bytes; the hot spot is
// clamped into 0..31.
[[nodiscard]] bool DecodeCursorImage(ByteView data, CursorImage& out);

Bytes EncodeCursorPosition(std::int16_t x, std::int16_t y);
Bytes EncodeCursorStandard(std::int32_t id);
// The image compressed into a subtype-3 message; false (out empty) when
// compression fails or the data would exceed what a viewer accepts.
bool EncodeCursorShape(const CursorImage& image, Bytes& out);

enum class CursorMessageKind { kPosition, kStandard, kShape };

struct CursorMessage {
  CursorMessageKind kind = CursorMessageKind::kPosition;
  std::int16_t x = 0;  // kPosition: pixels of the shared image
  std::int16_t y = 0;
  std::int32_t standard_id = 0;  // kStandard
  CursorImage shape;             // kShape
};

// False, with `out` untouched, for anything the header describes above as
// dropped.
[[nodiscard]] bool DecodeCursorMessage(ByteView message, CursorMessage& out);

}  // namespace orv
