#pragma once
// The pointer thread of the view: pointer moves are recorded as they come
// and sent by this thread, at most one per 100 ms, the latest position
// winning; the last recorded position is always sent in the end. After each
// send the thread sleeps 100 ms, then waits up to 500 ms for the next
// recorded move.
//
// Threads: Record from any thread (the view window's); `send` runs on the
// pacer's own thread and may block (the send queue's pacing). Start and
// Stop from the owner's thread; Stop wakes the thread and joins it. The
// clock outlives the pacer.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "base/clock.h"
#include "base/event.h"
#include "view/view_geometry.h"

namespace orv {

inline constexpr std::int64_t kPointerSendGapMs = 100;
inline constexpr std::int64_t kPointerIdleWaitMs = 500;

class PointerPacer {
 public:
  PointerPacer(Clock& clock, std::function<void(ViewPoint)> send);
  ~PointerPacer();
  PointerPacer(const PointerPacer&) = delete;
  PointerPacer& operator=(const PointerPacer&) = delete;

  // `on_thread_start` runs first on the pacer's thread (the program
  // initialises COM there).
  void Start(std::function<void()> on_thread_start = nullptr, std::function<void()> on_thread_end = nullptr);
  void Stop();
  void Record(ViewPoint remote);

 private:
  void Run(const std::function<void()>& on_start, const std::function<void()>& on_end);
  std::optional<ViewPoint> TakeUnsent();

  Clock& clock_;
  std::function<void(ViewPoint)> send_;
  std::mutex lock_;  // guards the two positions
  std::optional<ViewPoint> recorded_;
  std::optional<ViewPoint> last_sent_;
  Event wake_{ResetMode::kAuto};
  Event stop_{ResetMode::kManual};
  std::thread thread_;
};

}  // namespace orv
