/*
 * Holds the out-of-line parts of the little-endian writer and reader: integers go out lowest byte
 * first, doubles travel as their 64-bit pattern, and fixed text fields are cut, zero-terminated
 * and zero-filled to their size.
 */
#include "base/byte_io.h"

#include <cstring>

namespace orv {

void LeWriter::U16(std::uint16_t v) {
  out_.push_back(static_cast<std::uint8_t>(v));
  out_.push_back(static_cast<std::uint8_t>(v >> 8));
}

void LeWriter::U32(std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out_.push_back(static_cast<std::uint8_t>(v >> shift));
}

void LeWriter::U64(std::uint64_t v) {
  for (int shift = 0; shift < 64; shift += 8) out_.push_back(static_cast<std::uint8_t>(v >> shift));
}

void LeWriter::F64(double v) {
  std::uint64_t bits;
  // Copies the bit pattern of the double; no numeric conversion takes place.
  std::memcpy(&bits, &v, sizeof(bits));
  U64(bits);
}

void LeWriter::FixedText(std::string_view text, std::size_t size) {
  if (size == 0) return;
  // Leaves room for the terminating zero: "abcdef" in a field of 4 writes "abc" and one zero.
  std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
  // An empty view may have no data pointer at all; memchr must not see it.
  if (n > 0) {
    if (const void* nul = std::memchr(text.data(), '\0', n)) n = static_cast<const char*>(nul) - text.data();
  }
  out_.insert(out_.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
  // n is at most size - 1, so at least one zero byte always follows the text.
  Zeros(size - n);
}

bool LeReader::U64(std::uint64_t& v) {
  const std::uint8_t* at;
  if (!Take(8, &at)) return false;
  // The low four bytes come first, then the high four shifted up by 32.
  v = static_cast<std::uint64_t>(LoadLe32(at)) | (static_cast<std::uint64_t>(LoadLe32(at + 4)) << 32);
  return true;
}

bool LeReader::F64(double& v) {
  std::uint64_t bits;
  if (!U64(bits)) return false;
  std::memcpy(&v, &bits, sizeof(v));
  return true;
}

bool LeReader::FixedText(std::size_t size, std::string& text) {
  const std::uint8_t* at;
  if (!Take(size, &at)) return false;
  const void* nul = std::memchr(at, 0, size);
  // With no zero byte in the field the whole field is the text.
  const std::size_t length = nul ? static_cast<const std::uint8_t*>(nul) - at : size;
  text.assign(reinterpret_cast<const char*>(at), length);
  return true;
}

}  // namespace orv
