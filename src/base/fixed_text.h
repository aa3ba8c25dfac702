#pragma once
// Fixed-size, zero-terminated Windows-1252 text fields. A longer value is cut
// to the field size minus one, as every fixed field of this program is.

#include <cstddef>
#include <string>
#include <string_view>

namespace orv {

// Copies src into dst[0..size), cut to size - 1 bytes, always terminated.
// Returns the number of bytes copied (without the terminator).
std::size_t CopyCut(char* dst, std::size_t size, std::string_view src);

template <std::size_t N>
struct FixedText {
  static_assert(N > 0);
  char bytes[N] = {};

  void Set(std::string_view value) { CopyCut(bytes, N, value); }
  std::string_view View() const { return std::string_view(bytes); }
  std::string Str() const { return std::string(View()); }
  bool Empty() const { return bytes[0] == '\0'; }
  static constexpr std::size_t Capacity() { return N; }
};

}  // namespace orv
