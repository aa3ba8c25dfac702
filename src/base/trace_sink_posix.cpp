/*
 * Writes each trace line to standard error with a newline, under a mutex so that lines from
 * different threads never interleave.
 */
#include <cstdio>
#include <mutex>
#include <string_view>

#include "base/trace.h"

namespace orv {

void WriteTraceLine(std::string_view line) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  // %.*s prints exactly the view's bytes, because a string_view need not end in a null byte.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace orv
