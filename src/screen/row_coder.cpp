/*
 * Encodes and decodes blocks of changed row stretches between two frames of the same layout. A
 * block is a 12-byte header followed by 8-byte records. The header holds depth at 0, x0 at 2, y0
 * at 4, owner at 6 and length at 8. Each record holds dx, count, skip and mode, then count values.
 * The encoder plans each DIB row with PlanRow and writes one record per changed row, leaving
 * depth, owner and length for FinishBlockHeader. The decoder runs CheckBlock over the whole block
 * before ApplyBlock writes anything, so ApplyBlock relies on CheckBlock having accepted the same
 * block and target.
 */
#include "screen/row_coder.h"

#include <algorithm>

namespace orv {
namespace {

// One byte as is, or a 16-bit little-endian word, chosen at compile time by the value type.
template <typename Value>
Value Load(const std::uint8_t* at) {
  if constexpr (sizeof(Value) == 1) {
    return *at;
  } else {
    return LoadLe16(at);
  }
}

template <typename Value>
void Store(std::uint8_t* at, Value v) {
  if constexpr (sizeof(Value) == 1) {
    *at = v;
  } else {
    StoreLe16(at, v);
  }
}

// Rejects negative or inverted bands and a non-positive stride. It also requires the band's
// columns to fit in a row and its last row to end inside the buffer. Products are taken in 64 bits
// so that large bands cannot overflow. Example: right = 9 with 2-byte values needs a stride of at
// least 20 bytes.
bool BandFits(ByteView image, const CodeBand& band, int value_size) {
  if (band.left < 0 || band.right < band.left || band.top < 0 || band.bottom < band.top || band.stride <= 0)
    return false;
  if (static_cast<std::int64_t>(band.right + 1) * value_size > band.stride) return false;
  return static_cast<std::int64_t>(band.bottom + 1) * band.stride <= static_cast<std::int64_t>(image.size());
}

// One coded row: its first changed column and count, and its mode.
struct RowPlan {
  int first = -1;
  int count = 0;
  int mode = 1;
};

// Finds the first and last changed columns of the row. From the first changed column up to
// band.right, it also counts columns equal to the previous frame and columns equal to the row
// below. Both counts include the columns after `last`, which the record does not carry. Mode 2
// wins only when strictly more columns match the row below; a tie keeps mode 1.
template <typename Value>
RowPlan PlanRow(const std::uint8_t* cur, const std::uint8_t* prev, const std::uint8_t* below, const CodeBand& band) {
  RowPlan plan;
  int last = -1;
  int same_as_previous = 0, same_as_below = 0;
  for (int x = band.left; x <= band.right; ++x) {
    const std::size_t at = static_cast<std::size_t>(x) * sizeof(Value);
    const Value c = Load<Value>(cur + at);
    const bool changed = c != Load<Value>(prev + at);
    // Columns before the first change are not counted in either tally.
    if (plan.first < 0 && !changed) continue;
    if (plan.first < 0) plan.first = x;
    if (changed) last = x;
    same_as_previous += changed ? 0 : 1;
    if (below != nullptr && c == Load<Value>(below + at)) ++same_as_below;
  }
  if (plan.first < 0) return plan;
  plan.count = last - plan.first + 1;
  plan.mode = below != nullptr && same_as_below > same_as_previous ? 2 : 1;
  return plan;
}

template <typename Value>
std::int32_t EncodeRowsOf(ByteView current, ByteView previous, const CodeBand& band, std::span<std::uint8_t> out) {
  // Both buffers must hold the band and `out` must have room for the worst case, so the writes
  // below never need their own checks.
  if (!BandFits(current, band, sizeof(Value)) || !BandFits(previous, band, sizeof(Value)) ||
      static_cast<std::int64_t>(out.size()) < EncodeRowsBound(band, sizeof(Value))) {
    return 0;
  }
  // Records start after the header, whose x0 and y0 are written only when a changed row is found.
  // A block with no changes leaves those bytes as they were in `out`.
  std::uint8_t* write = out.data() + kBlockHeaderSize;
  bool started = false;
  int x0 = 0, pending = 0;
  for (int y = band.top; y <= band.bottom; ++y) {
    const std::uint8_t* cur = current.data() + static_cast<std::size_t>(y) * band.stride;
    const std::uint8_t* prev = previous.data() + static_cast<std::size_t>(y) * band.stride;
    // In a DIB the previous row in memory is the row below on the screen. The band's first row has
    // no row below inside the band, so it always codes against the previous frame.
    const std::uint8_t* below = y > band.top ? cur - band.stride : nullptr;
    const RowPlan plan = PlanRow<Value>(cur, prev, below, band);
    if (plan.first < 0) {
      // Unchanged rows only count up; they become the next record's skip. Unchanged rows after the
      // last change produce nothing.
      ++pending;
      continue;
    }
    if (!started) {
      started = true;
      // The first changed row fixes x0 and y0. Later records store dx relative to x0, which can be
      // negative and travels as its 16-bit two's complement.
      x0 = plan.first;
      StoreLe16(out.data() + 2, static_cast<std::uint16_t>(x0));
      StoreLe16(out.data() + 4, static_cast<std::uint16_t>(y));
      pending = 0;
    }
    StoreLe16(write, static_cast<std::uint16_t>(plan.first - x0));
    StoreLe16(write + 2, static_cast<std::uint16_t>(plan.count));
    // The decoder adds the skip and then moves one row past each record, so a record right after
    // another has skip 0.
    StoreLe16(write + 4, static_cast<std::uint16_t>(pending));
    StoreLe16(write + 6, static_cast<std::uint16_t>(plan.mode));
    write += kRowRecordSize;
    // The value compared against in mode 2 is the current frame's row below, the same row that the
    // decoder has already brought up to date.
    const std::uint8_t* base = plan.mode == 2 ? below : prev;
    for (int x = plan.first; x < plan.first + plan.count; ++x) {
      const std::size_t at = static_cast<std::size_t>(x) * sizeof(Value);
      const Value c = Load<Value>(cur + at);
      // Code 0 when the value matches the base, otherwise value + 1. For example, 254 becomes 255
      // and 0 becomes 1.
      Store<Value>(write, c == Load<Value>(base + at) ? Value{0} : static_cast<Value>(c + 1));
      write += sizeof(Value);
    }
    pending = 0;
  }
  // Total bytes written, header included.
  return static_cast<std::int32_t>(write - out.data());
}

// The check pass: reads every record header of `block` (header + `length`
// bytes, nothing more) and tests it against the target, writing nothing.
// On success `area` holds what the apply pass will change.
template <typename Value>
bool CheckBlock(ByteView block, const DecodeTarget& target, DecodedArea& area) {
  BlockHeader header;
  // The length must match the bytes after the header exactly; a longer or shorter block is
  // refused.
  if (!ReadBlockHeader(block, header) || header.length < 0 ||
      static_cast<std::size_t>(header.length) != block.size() - kBlockHeaderSize) {
    return false;
  }
  LeReader reader(block.subspan(kBlockHeaderSize));
  // Row arithmetic is done in 64 bits, so no sequence of 16-bit skips can overflow it.
  std::int64_t row = header.y0;
  // The area starts at the first row a record writes: y0 itself may lie
  // outside the image when the first record's skip brings it back in.
  std::int64_t left = INT32_MAX, right = INT32_MIN, top = -1, bottom = -1;
  while (reader.Remaining() > 0) {
    std::int16_t dx, count, skip, mode;
    if (!reader.I16(dx) || !reader.I16(count) || !reader.I16(skip) || !reader.I16(mode)) return false;
    // The skip is applied before the row is tested, so the test covers the row that is actually
    // written.
    row += skip;
    const std::int64_t start = static_cast<std::int64_t>(header.x0) + dx;
    // Mode 2 reads the row below, so it needs row >= 1. The values must also lie inside the block;
    // Skip checks that and moves past them.
    if (skip < 0 || count < 0 || (mode != 1 && mode != 2) || row < (mode == 2 ? 1 : 0) || row >= target.rows ||
        start < 0 || start + count > target.values_per_row ||
        !reader.Skip(static_cast<std::size_t>(count) * sizeof(Value))) {
      return false;
    }
    if (top < 0) top = row;
    left = std::min(left, start);
    right = std::max(right, start + count);
    // bottom is exclusive: one past the row just checked, which is also where the next record's
    // skip counts from.
    bottom = ++row;
  }
  // A block with no records leaves right below left and reports an all-zero area.
  area = right < left ? DecodedArea{}
                      : DecodedArea{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                                    static_cast<int>(bottom)};
  return true;
}

// Applies one record's codes: v sets v - 1, a zero takes the value at the
// same column of `base`, which is the line itself in mode 1 (leave it) and
// the DIB row below in mode 2 (copy it). Both arms are plain loads, so the
// loop compiles to a vector select.
template <typename Value>
void ApplyCodes(std::uint8_t* line, const std::uint8_t* base, const std::uint8_t* values, int count) {
  // Steps through bytes, so `at` is the same offset into the line, the base and the codes.
  for (std::size_t at = 0, end = static_cast<std::size_t>(count) * sizeof(Value); at < end; at += sizeof(Value)) {
    const Value v = Load<Value>(values + at);
    const Value zero_means = Load<Value>(base + at);
    Store<Value>(line + at, v != 0 ? static_cast<Value>(v - 1) : zero_means);
  }
}

// The apply pass over a block that CheckBlock accepted for this target:
// straight through, nothing tested again.
template <typename Value>
void ApplyBlock(ByteView block, const DecodeTarget& target) {
  const std::uint8_t* at = block.data() + kBlockHeaderSize;
  const std::uint8_t* const end = block.data() + block.size();
  // The header and record fields are read back as signed 16-bit numbers, exactly as CheckBlock
  // read them.
  const std::int64_t x0 = static_cast<std::int16_t>(LoadLe16(block.data() + 2));
  std::int64_t row = static_cast<std::int16_t>(LoadLe16(block.data() + 4));
  while (at < end) {
    const std::int64_t start = x0 + static_cast<std::int16_t>(LoadLe16(at));
    const int count = static_cast<std::int16_t>(LoadLe16(at + 2));
    row += static_cast<std::int16_t>(LoadLe16(at + 4));
    const bool from_below = LoadLe16(at + 6) == 2;
    at += kRowRecordSize;
    std::uint8_t* line = target.bits.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(target.stride) +
                         static_cast<std::size_t>(start) * sizeof(Value);
    // In mode 1 the base is the line itself, so a zero code rewrites the value already there. In
    // mode 2 the base is one stride lower in memory: DIB row row-1, which CheckBlock guaranteed
    // exists.
    ApplyCodes<Value>(line, from_below ? line - target.stride : line, at, count);
    at += static_cast<std::size_t>(count) * sizeof(Value);
    // Matches CheckBlock's move to the row after each record.
    ++row;
  }
}

// The same checks as BandFits, for the decode side: non-negative sizes, a row's values within the
// stride, and all rows within `bits`.
bool TargetFits(const DecodeTarget& target, int value_size) {
  return target.values_per_row >= 0 && target.rows >= 0 &&
         static_cast<std::int64_t>(target.values_per_row) * value_size <= target.stride &&
         static_cast<std::int64_t>(target.rows) * target.stride <= static_cast<std::int64_t>(target.bits.size());
}

// The whole block is checked before any of it is written: a refused block
// leaves the image as it was.
template <typename Value>
bool DecodeRowsOf(ByteView block, const DecodeTarget& target, DecodedArea& area) {
  DecodedArea checked;
  if (!TargetFits(target, sizeof(Value)) || !CheckBlock<Value>(block, target, checked)) return false;
  ApplyBlock<Value>(block, target);
  // `area` is written only on success, so a refused block leaves the caller's area as it was.
  area = checked;
  return true;
}

}  // namespace

// Each field is read in header order; the reader reports whether all 12 bytes were there.
bool ReadBlockHeader(ByteView block, BlockHeader& header) {
  LeReader reader(block);
  reader.I16(header.depth);
  reader.I16(header.x0);
  reader.I16(header.y0);
  reader.I16(header.owner);
  reader.I32(header.length);
  return reader.Ok();
}

// Leaves bytes 2..5 (x0 and y0) untouched. `block` must hold at least 12 bytes.
void FinishBlockHeader(std::span<std::uint8_t> block, int depth, int owner, std::int32_t length) {
  StoreLe16(block.data(), static_cast<std::uint16_t>(depth));
  StoreLe16(block.data() + 6, static_cast<std::uint16_t>(owner));
  StoreLe32(block.data() + 8, static_cast<std::uint32_t>(length));
}

// Worst case: every row gets a record carrying every column. Example: 10 byte-sized columns by 4
// rows give 12 + 4 × (8 + 10) = 84. Inverted extents count as zero.
std::int64_t EncodeRowsBound(const CodeBand& band, int value_size) {
  const std::int64_t rows = static_cast<std::int64_t>(band.bottom) - band.top + 1;
  const std::int64_t columns = static_cast<std::int64_t>(band.right) - band.left + 1;
  return kBlockHeaderSize +
         std::max<std::int64_t>(0, rows) * (kRowRecordSize + std::max<std::int64_t>(0, columns) * value_size);
}

std::int32_t EncodeRows(ByteView current, ByteView previous, const CodeBand& band, std::span<std::uint8_t> out) {
  return EncodeRowsOf<std::uint8_t>(current, previous, band, out);
}

std::int32_t EncodeRows16(ByteView current, ByteView previous, const CodeBand& band, std::span<std::uint8_t> out) {
  return EncodeRowsOf<std::uint16_t>(current, previous, band, out);
}

bool CheckRows(ByteView block, const DecodeTarget& target, int value_size) {
  if (!TargetFits(target, value_size)) return false;
  DecodedArea area;
  // A value_size of 2 selects 16-bit values; any other size is checked as bytes.
  return value_size == 2 ? CheckBlock<std::uint16_t>(block, target, area)
                         : CheckBlock<std::uint8_t>(block, target, area);
}

bool DecodeRows(ByteView block, const DecodeTarget& target, DecodedArea& area) {
  return DecodeRowsOf<std::uint8_t>(block, target, area);
}

bool DecodeRows16(ByteView block, const DecodeTarget& target, DecodedArea& area) {
  return DecodeRowsOf<std::uint16_t>(block, target, area);
}

}  // namespace orv
