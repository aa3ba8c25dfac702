#pragma once
// Little-endian writing and bounds-checked reading of wire and file data.
// Every structure that leaves or enters the program goes through these, never
// through a copied C struct (sizes differ between the 32- and 64-bit builds).

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// Appends little-endian fields to a byte vector.
class LeWriter {
 public:
  explicit LeWriter(Bytes& out) : out_(out) {}
  void U8(std::uint8_t v) { out_.push_back(v); }
  void U16(std::uint16_t v);
  void U32(std::uint32_t v);
  void U64(std::uint64_t v);
  void I16(std::int16_t v) { U16(static_cast<std::uint16_t>(v)); }
  void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
  void F64(double v);
  void Raw(ByteView bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
  void Zeros(std::size_t count) { out_.insert(out_.end(), count, 0); }
  // A fixed-size, zero-terminated Windows-1252 field: text cut to size - 1.
  void FixedText(std::string_view text, std::size_t size);

 private:
  Bytes& out_;
};

// Reads little-endian fields; every read checks the remaining length first.
// After a failed read the reader stays failed and every later read fails too,
// so a parser may read a whole record and check Ok() once at the end.
class LeReader {
 public:
  explicit LeReader(ByteView data) : data_(data) {}
  bool U8(std::uint8_t& v);
  bool U16(std::uint16_t& v);
  bool U32(std::uint32_t& v);
  bool U64(std::uint64_t& v);
  bool I16(std::int16_t& v);
  bool I32(std::int32_t& v);
  bool F64(double& v);
  bool Raw(std::size_t count, ByteView& bytes);
  bool Skip(std::size_t count);
  // A fixed-size field; the text ends at its first zero byte (or the field's end).
  bool FixedText(std::size_t size, std::string& text);

  bool Ok() const { return ok_; }
  std::size_t Position() const { return position_; }
  std::size_t Remaining() const { return ok_ ? data_.size() - position_ : 0; }

 private:
  bool Take(std::size_t count, const std::uint8_t** at);

  ByteView data_;
  std::size_t position_ = 0;
  bool ok_ = true;
};

// Loose little-endian access at a known-valid offset (the caller checked it).
// Inline and memcpy-based, so that each compiles to one unaligned move: the
// screen decoder and the colour conversion call them once per pixel.
inline std::uint16_t LoadLe16(const std::uint8_t* at) {
  std::uint16_t v;
  std::memcpy(&v, at, sizeof(v));
  if constexpr (std::endian::native == std::endian::big) v = static_cast<std::uint16_t>(v << 8 | v >> 8);
  return v;
}

inline std::uint32_t LoadLe32(const std::uint8_t* at) {
  std::uint32_t v;
  std::memcpy(&v, at, sizeof(v));
  if constexpr (std::endian::native == std::endian::big) {
    v = (v << 24) | ((v << 8) & 0x00FF0000u) | ((v >> 8) & 0x0000FF00u) | (v >> 24);
  }
  return v;
}

inline void StoreLe16(std::uint8_t* at, std::uint16_t v) {
  if constexpr (std::endian::native == std::endian::big) v = static_cast<std::uint16_t>(v << 8 | v >> 8);
  std::memcpy(at, &v, sizeof(v));
}

inline void StoreLe32(std::uint8_t* at, std::uint32_t v) {
  if constexpr (std::endian::native == std::endian::big) {
    v = (v << 24) | ((v << 8) & 0x00FF0000u) | ((v >> 8) & 0x0000FF00u) | (v >> 24);
  }
  std::memcpy(at, &v, sizeof(v));
}

// The reader's fixed-size fields are inline too: parsers of screen blocks
// read a record header per coded row.
inline bool LeReader::Take(std::size_t count, const std::uint8_t** at) {
  if (!ok_ || data_.size() - position_ < count) {
    ok_ = false;
    return false;
  }
  *at = data_.data() + position_;
  position_ += count;
  return true;
}

inline bool LeReader::U8(std::uint8_t& v) {
  const std::uint8_t* at;
  if (!Take(1, &at)) return false;
  v = *at;
  return true;
}

inline bool LeReader::U16(std::uint16_t& v) {
  const std::uint8_t* at;
  if (!Take(2, &at)) return false;
  v = LoadLe16(at);
  return true;
}

inline bool LeReader::U32(std::uint32_t& v) {
  const std::uint8_t* at;
  if (!Take(4, &at)) return false;
  v = LoadLe32(at);
  return true;
}

inline bool LeReader::I16(std::int16_t& v) {
  std::uint16_t u;
  if (!U16(u)) return false;
  v = static_cast<std::int16_t>(u);
  return true;
}

inline bool LeReader::I32(std::int32_t& v) {
  std::uint32_t u;
  if (!U32(u)) return false;
  v = static_cast<std::int32_t>(u);
  return true;
}

inline bool LeReader::Raw(std::size_t count, ByteView& bytes) {
  const std::uint8_t* at;
  if (!Take(count, &at)) return false;
  bytes = ByteView(at, count);
  return true;
}

inline bool LeReader::Skip(std::size_t count) {
  const std::uint8_t* at;
  return Take(count, &at);
}

}  // namespace orv
