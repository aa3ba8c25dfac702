#pragma once
// One description per byte layout: a message, request, answer or record is
// listed once, field by field, and that one list is walked by a writer (the
// little-endian bytes), by a bounds-checked reader and by a measurer (the
// layout's fixed size). Writer and reader cannot drift apart, because there
// is nothing to keep in step.
//
// Adding a layout:
//   1. Declare the struct with the values the program works with.
//   2. In the same namespace (the walkers find it by argument-dependent
//      lookup), list its fields in wire order, once:
//
//        void Fields(auto& v, LayoutOf<CursorShape> auto& c) {
//          v.Tag(std::int32_t{4});     // a constant: written, and checked when read
//          v.Field(c.hot_x);           // integers, doubles, enums: size from the type
//          v.Pad(8);                   // zeros on the wire, skipped when read
//          v.Text(c.name, 32);         // fixed zero-terminated Windows-1252 text
//          v.Flag(c.visible, 1);       // a 32-bit flag: `set` when true, 0 when false
//          v.Nest(c.header);           // another layout, in place
//          v.Counted(c.mask, 128, LengthAt::kAfter);  // bytes in a fixed field plus their length
//          v.Records(c.count, c.rows, 16);  // a count, then that many records in 16 slots
//        }
//
//   3. Write it with LayoutBytes(value) or WriteLayout(out, value), read it
//      with ReadLayout(bytes, value), and pin LayoutSize<T>() to the wire size
//      in a test. Checks of meaning (ranges, owners, kinds) stay in the
//      parser, after ReadLayout.
// Struct fields use fixed-width types only: a `long` changes size between
// the Windows and the native builds, and the walkers refuse it.
//
// The reader checks every length before it reads; a count or length from
// the data never sizes anything beyond what the description allows. After a
// failed read the reader stays failed. ReadLayout leaves its output
// untouched unless the whole layout was read.

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/byte_io.h"
#include "base/fixed_text.h"

namespace orv {

// The constraint of a Fields function: S is T, read (T) or written (const T).
template <typename S, typename T>
concept LayoutOf = std::same_as<std::remove_const_t<S>, T>;

// The value types a field may have: fixed-width integers, double and enums
// of those. bool travels as a Flag, text as Text.
template <typename T>
concept WireScalar = (std::is_integral_v<T> || std::is_enum_v<T> || std::same_as<T, double>)&&!std::same_as<T, bool> &&
                     !std::same_as<T, char> && !std::same_as<T, wchar_t> &&
                     !((std::same_as<T, long> || std::same_as<T, unsigned long>)&&sizeof(long) != sizeof(long long));

// Where a Counted field keeps its 32-bit length: before or after the bytes.
enum class LengthAt { kBefore, kAfter };

template <typename T>
std::size_t LayoutSize();

namespace layout_detail {

template <typename T>
using Underlying = typename std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>, std::type_identity<T>>::type;

template <std::size_t N>
using UnsignedOfSize = std::conditional_t<
    N == 1, std::uint8_t,
    std::conditional_t<N == 2, std::uint16_t, std::conditional_t<N == 4, std::uint32_t, std::uint64_t>>>;

// A scalar is a field of its own layout (a request body of one number).
template <typename V, typename T>
void Visit(V& v, T& value) {
  if constexpr (WireScalar<std::remove_const_t<T>>) {
    v.Field(value);
  } else {
    Fields(v, value);
  }
}

}  // namespace layout_detail

// Appends a layout's fields to a byte vector.
class LayoutWriter {
 public:
  explicit LayoutWriter(Bytes& out) : w_(out) {}

  template <WireScalar T>
  void Field(const T& value) {
    using U = layout_detail::Underlying<T>;
    const U raw = static_cast<U>(value);
    if constexpr (std::same_as<U, double>) {
      w_.F64(raw);
    } else {
      static_assert(sizeof(U) == 1 || sizeof(U) == 2 || sizeof(U) == 4 || sizeof(U) == 8);
      const auto bits = static_cast<layout_detail::UnsignedOfSize<sizeof(U)>>(raw);
      if constexpr (sizeof(U) == 1) w_.U8(bits);
      if constexpr (sizeof(U) == 2) w_.U16(bits);
      if constexpr (sizeof(U) == 4) w_.U32(bits);
      if constexpr (sizeof(U) == 8) w_.U64(bits);
    }
  }
  template <WireScalar T>
  void Tag(T value) {
    Field(value);
  }
  template <std::size_t N>
  void Tag(const std::array<std::uint8_t, N>& bytes) {
    w_.Raw(bytes);
  }
  void Pad(std::size_t count) { w_.Zeros(count); }
  void Flag(const bool& value, std::uint32_t set) { w_.U32(value ? set : 0); }
  void Text(const std::string& text, std::size_t size) { w_.FixedText(text, size); }
  template <std::size_t N>
  void Text(const FixedText<N>& text) {
    w_.FixedText(text.View(), N);
  }
  // A text field that carries the text only when `present`, zeros otherwise.
  void TextIf(bool present, const std::string& text, std::size_t size) {
    w_.FixedText(present ? std::string_view(text) : std::string_view(), size);
  }
  // At most `capacity` bytes, the field zero-filled to `capacity`, and the
  // number written as a 32-bit length.
  void Counted(const Bytes& bytes, std::size_t capacity, LengthAt at) {
    const std::size_t used = std::min(bytes.size(), capacity);
    if (at == LengthAt::kBefore) w_.I32(static_cast<std::int32_t>(used));
    w_.Raw(ByteView(bytes).first(used));
    w_.Zeros(capacity - used);
    if (at == LengthAt::kAfter) w_.I32(static_cast<std::int32_t>(used));
  }
  // The count written is the number of records written (at most `slots`);
  // the unused slots are zeros.
  template <typename R>
  void Records(const std::int32_t& count, const std::vector<R>& records, std::size_t slots) {
    (void)count;
    const std::size_t used = std::min(records.size(), slots);
    w_.I32(static_cast<std::int32_t>(used));
    for (std::size_t i = 0; i < used; ++i) Nest(records[i]);
    w_.Zeros((slots - used) * LayoutSize<R>());
  }
  // Everything after the fixed part (a message's payload).
  void Rest(const ByteView& bytes) { w_.Raw(bytes); }
  template <typename T>
  void Nest(const T& part) {
    layout_detail::Visit(*this, part);
  }

 private:
  LeWriter w_;
};

// Reads a layout's fields from the front of a byte view, checking each
// length first.
class LayoutReader {
 public:
  explicit LayoutReader(ByteView data) : r_(data) {}

  template <WireScalar T>
  void Field(T& value) {
    using U = layout_detail::Underlying<T>;
    if constexpr (std::same_as<U, double>) {
      r_.F64(value);
    } else {
      layout_detail::UnsignedOfSize<sizeof(U)> bits = 0;
      bool read = false;
      if constexpr (sizeof(U) == 1) read = r_.U8(bits);
      if constexpr (sizeof(U) == 2) read = r_.U16(bits);
      if constexpr (sizeof(U) == 4) read = r_.U32(bits);
      if constexpr (sizeof(U) == 8) read = r_.U64(bits);
      if (read) value = static_cast<T>(static_cast<U>(bits));
    }
  }
  template <WireScalar T>
  void Tag(T value) {
    T read{};
    Field(read);
    if (read != value) failed_ = true;
  }
  template <std::size_t N>
  void Tag(const std::array<std::uint8_t, N>& bytes) {
    ByteView read;
    if (r_.Raw(N, read) && !std::equal(read.begin(), read.end(), bytes.begin())) failed_ = true;
  }
  void Pad(std::size_t count) { r_.Skip(count); }
  void Flag(bool& value, std::uint32_t set) {
    (void)set;  // any bit counts as true
    std::uint32_t raw = 0;
    if (r_.U32(raw)) value = raw != 0;
  }
  void Text(std::string& text, std::size_t size) { r_.FixedText(size, text); }
  template <std::size_t N>
  void Text(FixedText<N>& text) {
    std::string read;
    if (r_.FixedText(N, read)) text.Set(read);
  }
  void TextIf(bool present, std::string& text, std::size_t size) {
    r_.FixedText(size, text);
    if (!present) text.clear();
  }
  // Fails on a length below 0 or above `capacity`.
  void Counted(Bytes& bytes, std::size_t capacity, LengthAt at) {
    std::int32_t length = -1;
    ByteView field;
    if (at == LengthAt::kBefore) r_.I32(length);
    r_.Raw(capacity, field);
    if (at == LengthAt::kAfter) r_.I32(length);
    if (!Ok()) return;
    if (length < 0 || static_cast<std::size_t>(length) > capacity) {
      failed_ = true;
      return;
    }
    bytes.assign(field.begin(), field.begin() + length);
  }
  // `count` is the count as sent; the records read are that many, within
  // 0..slots, and the slots after them are skipped.
  template <typename R>
  void Records(std::int32_t& count, std::vector<R>& records, std::size_t slots) {
    records.clear();
    if (!r_.I32(count)) return;
    const std::size_t used =
        count <= 0 ? 0 : std::min(static_cast<std::size_t>(static_cast<std::uint32_t>(count)), slots);
    for (std::size_t i = 0; i < used && Ok(); ++i) {
      R record{};
      Nest(record);
      records.push_back(std::move(record));
    }
    r_.Skip((slots - used) * LayoutSize<R>());
  }
  // Views everything that is left; the view lives as long as the input.
  void Rest(ByteView& bytes) { r_.Raw(r_.Remaining(), bytes); }
  template <typename T>
  void Nest(T& part) {
    layout_detail::Visit(*this, part);
  }

  bool Ok() const { return !failed_ && r_.Ok(); }
  std::size_t Remaining() const { return Ok() ? r_.Remaining() : 0; }

 private:
  LeReader r_;
  bool failed_ = false;
};

// Adds up the fixed size of a layout (a Rest field counts 0).
class LayoutMeasure {
 public:
  template <WireScalar T>
  void Field(const T&) {
    size_ += sizeof(layout_detail::Underlying<T>);
  }
  template <WireScalar T>
  void Tag(T value) {
    Field(value);
  }
  template <std::size_t N>
  void Tag(const std::array<std::uint8_t, N>&) {
    size_ += N;
  }
  void Pad(std::size_t count) { size_ += count; }
  void Flag(const bool&, std::uint32_t) { size_ += 4; }
  void Text(const std::string&, std::size_t size) { size_ += size; }
  template <std::size_t N>
  void Text(const FixedText<N>&) {
    size_ += N;
  }
  void TextIf(bool, const std::string&, std::size_t size) { size_ += size; }
  void Counted(const Bytes&, std::size_t capacity, LengthAt) { size_ += capacity + 4; }
  template <typename R>
  void Records(const std::int32_t&, const std::vector<R>&, std::size_t slots) {
    size_ += 4 + slots * LayoutSize<R>();
  }
  void Rest(const ByteView&) {}
  template <typename T>
  void Nest(const T& part) {
    layout_detail::Visit(*this, part);
  }

  std::size_t Size() const { return size_; }

 private:
  std::size_t size_ = 0;
};

// The fixed size of T's layout: what the writer writes for it, less any Rest.
template <typename T>
std::size_t LayoutSize() {
  const T value{};
  LayoutMeasure measure;
  measure.Nest(value);
  return measure.Size();
}

template <typename T>
void WriteLayout(Bytes& out, const T& value) {
  LayoutWriter writer(out);
  writer.Nest(value);
}

template <typename T>
[[nodiscard]] Bytes LayoutBytes(const T& value) {
  Bytes out;
  out.reserve(LayoutSize<T>());
  WriteLayout(out, value);
  return out;
}

// Reads T from the front of `data` (bytes after the layout are left alone).
// False, with `out` untouched, when the data is short or a check fails.
template <typename T>
[[nodiscard]] bool ReadLayout(ByteView data, T& out) {
  LayoutReader reader(data);
  T read{};
  reader.Nest(read);
  if (!reader.Ok()) return false;
  out = std::move(read);
  return true;
}

}  // namespace orv
