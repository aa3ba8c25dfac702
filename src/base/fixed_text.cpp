#include "base/fixed_text.h"

#include <cstring>

namespace orv {

std::size_t CopyCut(char* dst, std::size_t size, std::string_view src) {
  if (size == 0) return 0;
  std::size_t n = src.size() < size - 1 ? src.size() : size - 1;
  // A zero byte inside the value ends the text there, as it would in the field.
  // An empty view may have no data pointer at all; memchr and memcpy must not see it.
  if (n > 0) {
    if (const void* nul = std::memchr(src.data(), '\0', n)) n = static_cast<const char*>(nul) - src.data();
    std::memcpy(dst, src.data(), n);
  }
  dst[n] = '\0';
  return n;
}

}  // namespace orv
