/*
 * Implements the steady clock, which waits on events in bounded slices of real time, and the
 * hand-driven ManualClock used by tests. ManualClock keeps one deadline per waiting thread in a
 * multiset guarded by one mutex. Each wait registers and later removes its entry. Advance moves
 * the time, then blocks until no entry lies at or before the new time. AwaitWaiters watches the
 * number of entries.
 */
#include "base/clock.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

namespace orv {
namespace {

// Any timeout too large to fit below this value in microseconds maps to it, so the multiply by
// 1000 in Deadline cannot overflow.
constexpr std::int64_t kFarFuture = std::numeric_limits<std::int64_t>::max() / 2;

// Event waits take 32-bit milliseconds; a longer wait is done in pieces by
// the callers' loops below. Rounded up, so that a wait never ends early.
std::uint32_t WaitSliceMs(std::int64_t remaining_us) {
  const std::int64_t ms = (remaining_us + 999) / 1000;
  // The one-day cap keeps a slice well below Event::kInfinite, so a slice never becomes an endless
  // wait; for example, 1500 us left gives a 2 ms slice.
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(ms, 0, 24 * 3600 * 1000));
}

}  // namespace

std::int64_t Clock::Deadline(std::int64_t timeout_ms) const {
  if (timeout_ms >= kFarFuture / 1000) return kFarFuture;
  // A negative timeout counts as zero, making the current time the deadline.
  return NowUs() + std::max<std::int64_t>(timeout_ms, 0) * 1000;
}

std::int64_t SteadyClock::NowUs() const {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

bool SteadyClock::WaitUntil(Event& event, std::int64_t deadline_us) {
  for (;;) {
    const std::int64_t remaining = deadline_us - NowUs();
    // Even past the deadline, this makes one zero-length wait, so an event that is already set is
    // still taken.
    if (event.Wait(WaitSliceMs(std::max<std::int64_t>(remaining, 0)))) return true;
    if (deadline_us - NowUs() <= 0) return false;
  }
}

int SteadyClock::WaitFirstUntil(Event& first, Event& second, std::int64_t deadline_us) {
  for (;;) {
    const std::int64_t remaining = deadline_us - NowUs();
    const int taken = Event::WaitFirst(first, second, WaitSliceMs(std::max<std::int64_t>(remaining, 0)));
    if (taken >= 0) return taken;
    if (deadline_us - NowUs() <= 0) return -1;
  }
}

void SteadyClock::SleepUntil(std::int64_t deadline_us) {
  const std::int64_t remaining = deadline_us - NowUs();
  if (remaining > 0) std::this_thread::sleep_for(std::chrono::microseconds(remaining));
}

// Built on the first call; a function-local static is initialised only once, even with concurrent
// callers.
Clock& SystemClock() {
  static SteadyClock clock;
  return clock;
}

ManualClock::ManualClock(std::int64_t start_us) : now_us_(start_us) {}

void ManualClock::AdvanceUs(std::int64_t us) {
  std::unique_lock<std::mutex> hold(lock_);
  now_us_ += std::max<std::int64_t>(us, 0);
  changed_.notify_all();
  // Each waiter whose deadline has passed erases its entry and notifies as it leaves, which ends
  // this wait.
  changed_.wait(hold, [this] { return deadlines_.empty() || *deadlines_.begin() > now_us_; });
}

bool ManualClock::AwaitWaiters(int count) {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_for(hold, std::chrono::seconds(10),
                           [&] { return static_cast<int>(deadlines_.size()) >= count; });
}

std::int64_t ManualClock::NowUs() const {
  std::lock_guard<std::mutex> hold(lock_);
  return now_us_;
}

template <typename Poll>
bool ManualClock::WaitWhile(std::int64_t deadline_us, Poll poll) {
  std::unique_lock<std::mutex> hold(lock_);
  // Erasing by this iterator later removes only this thread's entry, since several threads may
  // share the same deadline.
  const auto registered = deadlines_.insert(deadline_us);
  changed_.notify_all();
  bool ended_by_poll = false;
  for (;;) {
    // poll runs without the clock's lock because it takes event locks. It runs at least once, even
    // when the deadline has already passed.
    hold.unlock();
    ended_by_poll = poll();
    hold.lock();
    if (ended_by_poll || now_us_ >= deadline_us) break;
    // Events belong to other objects and cannot wake this condition, so
    // they are looked at again after a millisecond at most.
    changed_.wait_for(hold, std::chrono::milliseconds(1));
  }
  deadlines_.erase(registered);
  changed_.notify_all();
  return ended_by_poll;
}

bool ManualClock::WaitUntil(Event& event, std::int64_t deadline_us) {
  return WaitWhile(deadline_us, [&] { return event.Wait(0); });
}

int ManualClock::WaitFirstUntil(Event& first, Event& second, std::int64_t deadline_us) {
  int taken = -1;
  WaitWhile(deadline_us, [&] {
    taken = Event::WaitFirst(first, second, 0);
    return taken >= 0;
  });
  return taken;
}

void ManualClock::SleepUntil(std::int64_t deadline_us) {
  WaitWhile(deadline_us, [] { return false; });
}

}  // namespace orv
