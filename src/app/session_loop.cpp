#include "app/session_loop.h"

#include <chrono>
#include <thread>

namespace orv {

void SessionLoop::Begin() {
  SetState(LoopState::kIdle);
  std::lock_guard<std::mutex> lock(code_lock_);
  shut_down_taken_ = false;
  restart_capture_.store(false);
  if (requester_waiting_) return;  // a request that came early is this loop's
  code_ = 0;
  taken_.Reset();
}

std::int32_t SessionLoop::WaitForEndRequest(std::uint32_t poll_ms) {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(code_lock_);
      if (code_ == kRequestShutDown || code_ == kRequestChangeDirection) return code_;
    }
    if (restart_capture_.exchange(false)) return kRestartCapture;
    std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
  }
}

void SessionLoop::ConfirmRequestTaken() {
  {
    std::lock_guard<std::mutex> lock(code_lock_);
    if (code_ == kRequestShutDown) shut_down_taken_ = true;
    code_ = 0;
  }
  taken_.Set();
}

bool SessionLoop::Request(std::int32_t code, std::uint32_t timeout_ms) {
  std::lock_guard<std::mutex> serial(requesters_);
  {
    std::lock_guard<std::mutex> lock(code_lock_);
    // Two threads that end the session at once (the reconnect rule on two
    // connections) both ask: the second finds the shut-down taken and must
    // not wait for a loop that will not come back for it, since the
    // shut-down joins the very thread that asks.
    if (code == kRequestShutDown && shut_down_taken_) return true;
    code_ = code;
    requester_waiting_ = true;
  }
  const bool taken = taken_.Wait(timeout_ms);
  std::lock_guard<std::mutex> lock(code_lock_);
  requester_waiting_ = false;
  if (!taken) {
    code_ = 0;
    // The loop may have taken the code between the time-out and the lock.
    return taken_.Wait(0);
  }
  return true;
}

}  // namespace orv
