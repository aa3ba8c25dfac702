#pragma once
// A small event in the manner of the platform's kernel events, built on the
// standard library so that the portable core can wait on it.
// Thread-safe; not copyable or movable (threads hold references to it).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace orv {

enum class ResetMode { kAuto, kManual };

class Event {
 public:
  static constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

  explicit Event(ResetMode mode = ResetMode::kAuto, bool initially_set = false);
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  // True when the event was signalled within timeout_ms (kInfinite waits for
  // ever). An auto-reset event is reset by the wait that takes it.
  bool Wait(std::uint32_t timeout_ms = kInfinite);
  bool IsSet() const;

  // Waits for the first of two events; returns 0 or 1 for the one taken, -1 on
  // time-out. Only the taken event is consumed.
  static int WaitFirst(Event& first, Event& second, std::uint32_t timeout_ms);

 private:
  bool TryTakeLocked();

  const ResetMode mode_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool set_;
};

}  // namespace orv
