#include "screen/row_coder.h"

#include <algorithm>

namespace orv {
namespace {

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

bool BandFits(ByteView image, const CodeBand& band, int value_size) {
  if (band.left < 0 || band.right < band.left || band.top < 0 || band.bottom < band.top || band.stride <= 0) return false;
  if (static_cast<std::int64_t>(band.right + 1) * value_size > band.stride) return false;
  return static_cast<std::int64_t>(band.bottom + 1) * band.stride <= static_cast<std::int64_t>(image.size());
}

// One coded row: its first changed column and count, and its mode.
struct RowPlan {
  int first = -1;
  int count = 0;
  int mode = 1;
};

template <typename Value>
RowPlan PlanRow(const std::uint8_t* cur, const std::uint8_t* prev, const std::uint8_t* below, const CodeBand& band) {
  RowPlan plan;
  int last = -1;
  int same_as_previous = 0, same_as_below = 0;
  for (int x = band.left; x <= band.right; ++x) {
    const std::size_t at = static_cast<std::size_t>(x) * sizeof(Value);
    const Value c = Load<Value>(cur + at);
    const bool changed = c != Load<Value>(prev + at);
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
  if (!BandFits(current, band, sizeof(Value)) || !BandFits(previous, band, sizeof(Value)) ||
      static_cast<std::int64_t>(out.size()) < EncodeRowsBound(band, sizeof(Value))) {
    return 0;
  }
  std::uint8_t* write = out.data() + kBlockHeaderSize;
  bool started = false;
  int x0 = 0, pending = 0;
  for (int y = band.top; y <= band.bottom; ++y) {
    const std::uint8_t* cur = current.data() + static_cast<std::size_t>(y) * band.stride;
    const std::uint8_t* prev = previous.data() + static_cast<std::size_t>(y) * band.stride;
    const std::uint8_t* below = y > band.top ? cur - band.stride : nullptr;
    const RowPlan plan = PlanRow<Value>(cur, prev, below, band);
    if (plan.first < 0) {
      ++pending;
      continue;
    }
    if (!started) {
      started = true;
      x0 = plan.first;
      StoreLe16(out.data() + 2, static_cast<std::uint16_t>(x0));
      StoreLe16(out.data() + 4, static_cast<std::uint16_t>(y));
      pending = 0;
    }
    StoreLe16(write, static_cast<std::uint16_t>(plan.first - x0));
    StoreLe16(write + 2, static_cast<std::uint16_t>(plan.count));
    StoreLe16(write + 4, static_cast<std::uint16_t>(pending));
    StoreLe16(write + 6, static_cast<std::uint16_t>(plan.mode));
    write += kRowRecordSize;
    const std::uint8_t* base = plan.mode == 2 ? below : prev;
    for (int x = plan.first; x < plan.first + plan.count; ++x) {
      const std::size_t at = static_cast<std::size_t>(x) * sizeof(Value);
      const Value c = Load<Value>(cur + at);
      Store<Value>(write, c == Load<Value>(base + at) ? Value{0} : static_cast<Value>(c + 1));
      write += sizeof(Value);
    }
    pending = 0;
  }
  return static_cast<std::int32_t>(write - out.data());
}

// Walks the records of a checked or unchecked block; `apply` false only
// checks. Returns false at the first record that leaves the target.
template <typename Value>
bool WalkRows(ByteView block, const DecodeTarget& target, bool apply, DecodedArea* area) {
  BlockHeader header;
  if (!ReadBlockHeader(block, header) || header.length < 0 ||
      static_cast<std::size_t>(header.length) != block.size() - kBlockHeaderSize) {
    return false;
  }
  LeReader reader(block.subspan(kBlockHeaderSize));
  std::int64_t row = header.y0;
  DecodedArea changed{INT32_MAX, header.y0, INT32_MIN, header.y0};
  while (reader.Remaining() > 0) {
    std::int16_t dx, count, skip, mode;
    ByteView values;
    if (!reader.I16(dx) || !reader.I16(count) || !reader.I16(skip) || !reader.I16(mode)) return false;
    row += skip;
    const std::int64_t start = static_cast<std::int64_t>(header.x0) + dx;
    if (skip < 0 || count < 0 || (mode != 1 && mode != 2) || row < (mode == 2 ? 1 : 0) || row >= target.rows ||
        start < 0 || start + count > target.values_per_row ||
        !reader.Raw(static_cast<std::size_t>(count) * sizeof(Value), values)) {
      return false;
    }
    if (apply) {
      std::uint8_t* line = target.bits.data() + static_cast<std::size_t>(row) * target.stride;
      const std::uint8_t* below = line - (mode == 2 ? target.stride : 0);
      for (int i = 0; i < count; ++i) {
        const std::size_t at = static_cast<std::size_t>(start + i) * sizeof(Value);
        const Value v = Load<Value>(values.data() + static_cast<std::size_t>(i) * sizeof(Value));
        if (v != 0) {
          Store<Value>(line + at, static_cast<Value>(v - 1));
        } else if (mode == 2) {
          Store<Value>(line + at, Load<Value>(below + at));
        }
      }
      changed.left = std::min(changed.left, static_cast<int>(start));
      changed.right = std::max(changed.right, static_cast<int>(start + count));
      changed.bottom = static_cast<int>(row + 1);
    }
    ++row;
  }
  if (area != nullptr) {
    if (changed.right < changed.left) changed = {};
    *area = changed;
  }
  return true;
}

bool TargetFits(const DecodeTarget& target, int value_size) {
  return target.values_per_row >= 0 && target.rows >= 0 &&
         static_cast<std::int64_t>(target.values_per_row) * value_size <= target.stride &&
         static_cast<std::int64_t>(target.rows) * target.stride <= static_cast<std::int64_t>(target.bits.size());
}

template <typename Value>
bool DecodeRowsOf(ByteView block, const DecodeTarget& target, DecodedArea& area) {
  if (!CheckRows(block, target, sizeof(Value))) return false;
  return WalkRows<Value>(block, target, true, &area);
}

}  // namespace

bool ReadBlockHeader(ByteView block, BlockHeader& header) {
  LeReader reader(block);
  reader.I16(header.depth);
  reader.I16(header.x0);
  reader.I16(header.y0);
  reader.I16(header.owner);
  reader.I32(header.length);
  return reader.Ok();
}

void FinishBlockHeader(std::span<std::uint8_t> block, int depth, int owner, std::int32_t length) {
  StoreLe16(block.data(), static_cast<std::uint16_t>(depth));
  StoreLe16(block.data() + 6, static_cast<std::uint16_t>(owner));
  StoreLe32(block.data() + 8, static_cast<std::uint32_t>(length));
}

std::int64_t EncodeRowsBound(const CodeBand& band, int value_size) {
  const std::int64_t rows = static_cast<std::int64_t>(band.bottom) - band.top + 1;
  const std::int64_t columns = static_cast<std::int64_t>(band.right) - band.left + 1;
  return kBlockHeaderSize + std::max<std::int64_t>(0, rows) * (kRowRecordSize + std::max<std::int64_t>(0, columns) * value_size);
}

std::int32_t EncodeRows(ByteView current, ByteView previous, const CodeBand& band, std::span<std::uint8_t> out) {
  return EncodeRowsOf<std::uint8_t>(current, previous, band, out);
}

std::int32_t EncodeRows16(ByteView current, ByteView previous, const CodeBand& band, std::span<std::uint8_t> out) {
  return EncodeRowsOf<std::uint16_t>(current, previous, band, out);
}

bool CheckRows(ByteView block, const DecodeTarget& target, int value_size) {
  if (!TargetFits(target, value_size)) return false;
  return value_size == 2 ? WalkRows<std::uint16_t>(block, target, false, nullptr)
                         : WalkRows<std::uint8_t>(block, target, false, nullptr);
}

bool DecodeRows(ByteView block, const DecodeTarget& target, DecodedArea& area) {
  return DecodeRowsOf<std::uint8_t>(block, target, area);
}

bool DecodeRows16(ByteView block, const DecodeTarget& target, DecodedArea& area) {
  return DecodeRowsOf<std::uint16_t>(block, target, area);
}

}  // namespace orv
