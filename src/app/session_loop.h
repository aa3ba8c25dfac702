#pragma once
// The part both session loops share: the loop's state, and the request code
// through which another thread asks the running loop to end.
//
// Threads: the loop runs on the main thread. Any other thread may call
// Request(), which blocks until the loop has taken the request; requests from
// several threads are served one after the other.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "base/event.h"

namespace orv {

enum class LoopState : std::int32_t {
  kIdle = 0,
  kStarting = 1,
  kRunning = 2,
  kShuttingDown = 3,
  kChangingDirection = 4
};

// Request codes and loop results.
inline constexpr std::int32_t kRequestShutDown = 3;
inline constexpr std::int32_t kRequestChangeDirection = 4;
// Not handed over by Request: WaitForEndRequest returns it once after
// AskCaptureRestart, and the showing loop restarts its capture and waits on.
inline constexpr std::int32_t kRestartCapture = 5;

enum LoopResult : std::int32_t { kLoopShutDown = 1, kLoopCouldNotStart = 2, kLoopChangeDirection = 3 };

class SessionLoop {
 public:
  SessionLoop() = default;
  SessionLoop(const SessionLoop&) = delete;
  SessionLoop& operator=(const SessionLoop&) = delete;

  // Loop side.
  void Begin();  // state idle, no request pending
  void SetState(LoopState state) { state_.store(static_cast<std::int32_t>(state)); }
  // Looks at the request code every poll_ms until it is 3 or 4 and returns it
  // (other values are ignored); returns kRestartCapture instead when a
  // restart was asked for and no end is pending.
  std::int32_t WaitForEndRequest(std::uint32_t poll_ms = 100);
  // Clears the code and lets the requesting thread go on.
  void ConfirmRequestTaken();

  // Any thread: hands a code to the loop and waits until the loop has taken
  // it. A request made while the loop is still starting (or not yet begun)
  // stays pending for it. The wait is bounded so that a loop that never
  // comes, or ended at the same moment for another request, cannot hang
  // the requester: after timeout_ms the code is withdrawn and the result is
  // false. A shut-down request after the loop took one (until the next
  // Begin) is answered at once (true).
  static constexpr std::uint32_t kRequestWaitMs = 60'000;
  bool Request(std::int32_t code, std::uint32_t timeout_ms = kRequestWaitMs);

  LoopState State() const { return static_cast<LoopState>(state_.load()); }

  // Any thread, never waits: the screen's geometry changed, so a running
  // capture must be built again. Forgotten at the next Begin.
  void AskCaptureRestart() { restart_capture_.store(true); }

 private:
  std::atomic<std::int32_t> state_{0};
  std::mutex code_lock_;  // guards code_
  std::int32_t code_ = 0;
  bool requester_waiting_ = false;
  bool shut_down_taken_ = false;  // the loop took a shut-down since Begin
  std::atomic<bool> restart_capture_{false};
  std::mutex requesters_;  // serialises Request() calls
  Event taken_{ResetMode::kAuto};
};

}  // namespace orv
