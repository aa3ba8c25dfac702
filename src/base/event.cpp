/*
 * Implements Event with one mutex and condition variable per event. Set wakes the waiters.
 * TryTakeLocked, called only under the event's own mutex, consumes an auto-reset event.
 */
#include "base/event.h"

namespace orv {

Event::Event(ResetMode mode, bool initially_set) : mode_(mode), set_(initially_set) {}

void Event::Set() {
  std::lock_guard<std::mutex> lock(mutex_);
  set_ = true;
  changed_.notify_all();
}

void Event::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  // No notify is needed, since nothing waits for an event to become clear.
  set_ = false;
}

bool Event::IsSet() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return set_;
}

bool Event::TryTakeLocked() {
  if (!set_) return false;
  if (mode_ == ResetMode::kAuto) set_ = false;
  return true;
}

bool Event::Wait(std::uint32_t timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (timeout_ms == kInfinite) {
    changed_.wait(lock, [this] { return set_; });
    // The predicate has just seen set_ under the lock, so this take always succeeds.
    return TryTakeLocked();
  }
  if (!changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return set_; })) return false;
  return TryTakeLocked();
}

int Event::WaitFirst(Event& first, Event& second, std::uint32_t timeout_ms) {
  // Polls both with short waits on the first: simple, fair enough for the
  // few places that wait on two events, and free of cross-object locking.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // Each event's lock is held alone, never both at once, so no lock order between events is
  // needed. A Set on second is seen within about 5 ms.
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(first.mutex_);
      if (first.TryTakeLocked()) return 0;
    }
    {
      std::lock_guard<std::mutex> lock(second.mutex_);
      if (second.TryTakeLocked()) return 1;
    }
    if (timeout_ms != kInfinite && std::chrono::steady_clock::now() >= deadline) return -1;
    std::unique_lock<std::mutex> lock(first.mutex_);
    first.changed_.wait_for(lock, std::chrono::milliseconds(5), [&first] { return first.set_; });
  }
}

}  // namespace orv
