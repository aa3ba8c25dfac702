#pragma once
// The call trace: each thread keeps the chain of the program's routines it is
// in, outermost first, for the crash report. A routine takes part by putting a
// CallTraceMarker at its entry (threads, message handlers, loops); the marker
// adds the name and removes it when the routine returns.
//
// Threads: each thread sees only its own chain. The storage is fixed (no
// allocation), so the crash handler can read it on a crashed thread.

#include <cstddef>
#include <string>

namespace orv {

class CallTraceMarker {
 public:
  // `name` must outlive the marker (a string literal).
  explicit CallTraceMarker(const char* name);
  ~CallTraceMarker();
  CallTraceMarker(const CallTraceMarker&) = delete;
  CallTraceMarker& operator=(const CallTraceMarker&) = delete;
};

// Names are kept up to this depth; deeper routines are counted only.
inline constexpr std::size_t kCallTraceCapacity = 32;

// The current thread's chain as "->outer->inner" (empty when no routine is
// marked); "->..." stands for the levels beyond kCallTraceCapacity.
std::string CallTraceText();

}  // namespace orv
