#include "app/session_loop.h"

#include <chrono>
#include <thread>

namespace orv {

void SessionLoop::Begin() {
  SetState(LoopState::kIdle);
  std::lock_guard<std::mutex> lock(code_lock_);
  code_ = 0;
  taken_.Reset();
}

std::int32_t SessionLoop::WaitForEndRequest(std::uint32_t poll_ms) {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(code_lock_);
      if (code_ == kRequestShutDown || code_ == kRequestChangeDirection) return code_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
  }
}

void SessionLoop::ConfirmRequestTaken() {
  {
    std::lock_guard<std::mutex> lock(code_lock_);
    code_ = 0;
  }
  taken_.Set();
}

void SessionLoop::Request(std::int32_t code) {
  std::lock_guard<std::mutex> serial(requesters_);
  {
    std::lock_guard<std::mutex> lock(code_lock_);
    code_ = code;
  }
  taken_.Wait();
}

}  // namespace orv
