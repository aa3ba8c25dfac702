#pragma once
// orv-peer's output: whole lines to one stream, never interleaved, and the
// bounded waits of its steps, which report a time-out as a line.
//
// Threads: Line from any thread. The stream outlives the object.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "base/clock.h"

namespace orv {

class PeerOutput {
 public:
  explicit PeerOutput(std::FILE* stream) : stream_(stream) {}
  void Line(std::string_view text) {
    std::lock_guard<std::mutex> lock(lock_);
    std::fwrite(text.data(), 1, text.size(), stream_);
    std::fputc('\n', stream_);
    std::fflush(stream_);
  }

 private:
  std::mutex lock_;
  std::FILE* stream_;
};

inline constexpr std::int64_t kStepPollMs = 50;

// Polls `done` until it holds (true) or `seconds` have passed on `clock`
// ("timeout WHAT" is printed, false).
inline bool WaitForStep(Clock& clock, PeerOutput& out, std::string_view what, std::int64_t seconds,
                        const std::function<bool()>& done) {
  const std::int64_t deadline = clock.NowMs() + seconds * 1000;
  while (!done()) {
    if (clock.NowMs() >= deadline) {
      out.Line("timeout " + std::string(what));
      return false;
    }
    clock.SleepFor(kStepPollMs);
  }
  return true;
}

}  // namespace orv
