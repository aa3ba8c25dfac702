#pragma once
// Little-endian writing and bounds-checked reading of wire and file data.
// Every structure that leaves or enters the program goes through these, never
// through a copied C struct (sizes differ between the 32- and 64-bit builds).

#include <cstddef>
#include <cstdint>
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
std::uint16_t LoadLe16(const std::uint8_t* at);
std::uint32_t LoadLe32(const std::uint8_t* at);
void StoreLe16(std::uint8_t* at, std::uint16_t v);
void StoreLe32(std::uint8_t* at, std::uint32_t v);

}  // namespace orv
