#pragma once
// Monotonic time and timed waits. Every timing rule (watchdogs, pacing,
// acknowledgement timing, retries) takes a Clock from its owner, so that the
// program runs on the steady clock and tests move a ManualClock by hand
// instead of sleeping.
//
// Threads: every member is callable from any thread. A Clock must outlive
// every object and thread that waits on it.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

#include "base/event.h"

namespace orv {

class Clock {
 public:
  virtual ~Clock() = default;

  // Microseconds since an arbitrary start; never goes back.
  virtual std::int64_t NowUs() const = 0;
  // Waits until `event` is set (true; an auto-reset event is taken) or until
  // this clock reaches deadline_us (false).
  virtual bool WaitUntil(Event& event, std::int64_t deadline_us) = 0;
  // Waits for the first of two events: 0 or 1 for the one taken (only that
  // one is consumed), -1 once the clock reaches deadline_us.
  virtual int WaitFirstUntil(Event& first, Event& second, std::int64_t deadline_us) = 0;
  virtual void SleepUntil(std::int64_t deadline_us) = 0;

  std::int64_t NowMs() const { return NowUs() / 1000; }
  double NowSeconds() const { return static_cast<double>(NowUs()) / 1e6; }
  bool WaitFor(Event& event, std::int64_t timeout_ms) { return WaitUntil(event, Deadline(timeout_ms)); }
  int WaitFirstFor(Event& first, Event& second, std::int64_t timeout_ms) {
    return WaitFirstUntil(first, second, Deadline(timeout_ms));
  }
  void SleepFor(std::int64_t ms) { SleepUntil(Deadline(ms)); }

 private:
  std::int64_t Deadline(std::int64_t timeout_ms) const;
};

// The system's steady clock.
class SteadyClock final : public Clock {
 public:
  std::int64_t NowUs() const override;
  bool WaitUntil(Event& event, std::int64_t deadline_us) override;
  int WaitFirstUntil(Event& first, Event& second, std::int64_t deadline_us) override;
  void SleepUntil(std::int64_t deadline_us) override;
};

// The process's steady clock, for the program's own objects.
Clock& SystemClock();

// A clock that moves only when told to. Waiters notice an Advance at once
// and an event being set within about a millisecond of real time.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::int64_t start_us = 1'000'000'000);

  // Moves the time on and returns once every thread whose wait or sleep
  // ended by it has left that wait. Together with AwaitWaiters this gives a
  // test a quiet point: `Advance(500); AwaitWaiters(3);` returns when the
  // three threads of a component have handled the tick and wait again.
  void AdvanceUs(std::int64_t us);
  void Advance(std::int64_t ms) { AdvanceUs(ms * 1000); }
  // Blocks (in real time) until at least `count` threads sit in a wait or
  // sleep on this clock. False after ten seconds of real time: a safety net
  // so that a broken test fails instead of hanging.
  bool AwaitWaiters(int count);

  std::int64_t NowUs() const override;
  bool WaitUntil(Event& event, std::int64_t deadline_us) override;
  int WaitFirstUntil(Event& first, Event& second, std::int64_t deadline_us) override;
  void SleepUntil(std::int64_t deadline_us) override;

 private:
  // Runs `poll` (true ends the wait) until the deadline passes on this clock.
  template <typename Poll>
  bool WaitWhile(std::int64_t deadline_us, Poll poll);

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::int64_t now_us_;
  std::multiset<std::int64_t> deadlines_;  // one per thread in a wait
};

}  // namespace orv
