#pragma once
// The row coder: one block of a screen update codes the changed stretches of
// a band's DIB rows, either against the previous frame (mode 1) or against
// the row below on the screen (mode 2). Values travel as value + 1; 0 means
// "unchanged" (mode 1) or "copy from the row below" (mode 2).
//
// Byte variant: depths 4 and 8 (one byte per value). 16-bit twin: depth 16
// (little-endian words). Columns are value columns (a 16-colour byte holds
// two pixels); rows are DIB rows (row 0 is the bottom of the screen).
//
// Thread-safety: pure functions over the caller's buffers.
#include <cstdint>
#include <span>

#include "base/byte_io.h"

namespace orv {

inline constexpr int kBlockHeaderSize = 12;
inline constexpr int kRowRecordSize = 8;

struct BlockHeader {
  std::int16_t depth = 0;
  std::int16_t x0 = 0;
  std::int16_t y0 = 0;
  std::int16_t owner = 0;
  std::int32_t length = 0;  // bytes of row records after the header
};

// Reads the 12-byte header at the start of `block`; false when too short.
bool ReadBlockHeader(ByteView block, BlockHeader& header);
// Writes depth, owner and length; x0 and y0 are left as the coder wrote them.
void FinishBlockHeader(std::span<std::uint8_t> block, int depth, int owner, std::int32_t length);

// A band to code: inclusive value columns and DIB rows, in an image of
// `stride` bytes per row.
struct CodeBand {
  int left = 0;
  int top = 0;  // lowest DIB row
  int right = 0;
  int bottom = 0;
  int stride = 0;
};

// The most bytes EncodeRows can write for a band (header included).
std::int64_t EncodeRowsBound(const CodeBand& band, int value_size);

// Codes `band` of `current` against `previous` into `out`; returns the
// block's total length including the header (12 when nothing changed), or
// 0 when the band lies outside the buffers or `out` is smaller than
// EncodeRowsBound. Values must be below the largest code (255 resp. 0xFFFF).
std::int32_t EncodeRows(ByteView current, ByteView previous, const CodeBand& band, std::span<std::uint8_t> out);
std::int32_t EncodeRows16(ByteView current, ByteView previous, const CodeBand& band, std::span<std::uint8_t> out);

// The area a block changed: value columns and DIB rows, right and bottom
// exclusive.
struct DecodedArea {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// The image a block is applied to.
struct DecodeTarget {
  std::span<std::uint8_t> bits;
  int values_per_row = 0;
  int rows = 0;
  int stride = 0;
};

// True when every record of `block` (header + `length` bytes, nothing more)
// stays inside the target: rows, columns, counts, skips, mode 2 not on DIB
// row 0, values not past the block. Nothing is written.
bool CheckRows(ByteView block, const DecodeTarget& target, int value_size);
// Checks the block whole, then applies it; false (and nothing written)
// when the check fails.
bool DecodeRows(ByteView block, const DecodeTarget& target, DecodedArea& area);
bool DecodeRows16(ByteView block, const DecodeTarget& target, DecodedArea& area);

}  // namespace orv
