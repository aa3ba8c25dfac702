/*
 * Runs a thread that sends the latest recorded pointer position. Record stores the position under
 * lock_ and sets wake_; Run takes it once through TakeUnsent, sends it and sleeps for the gap.
 * stop_ ends the thread at either wait.
 */
#include "view/pointer_pacer.h"

namespace orv {

PointerPacer::PointerPacer(Clock& clock, std::function<void(ViewPoint)> send) : clock_(clock), send_(std::move(send)) {}

PointerPacer::~PointerPacer() { Stop(); }

void PointerPacer::Start(std::function<void()> on_thread_start, std::function<void()> on_thread_end) {
  if (thread_.joinable()) return;
  stop_.Reset();
  thread_ =
      std::thread([this, start = std::move(on_thread_start), end = std::move(on_thread_end)] { Run(start, end); });
}

void PointerPacer::Stop() {
  if (!thread_.joinable()) return;
  stop_.Set();
  thread_.join();
  // The positions are reset so that a restart sends again, even at the same point.
  std::lock_guard<std::mutex> hold(lock_);
  recorded_.reset();
  last_sent_.reset();
}

void PointerPacer::Record(ViewPoint remote) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    recorded_ = remote;
  }
  wake_.Set();
}

std::optional<ViewPoint> PointerPacer::TakeUnsent() {
  std::lock_guard<std::mutex> hold(lock_);
  // Nothing is sent before the first Record, or while the latest position equals the last one
  // sent.
  if (!recorded_ || recorded_ == last_sent_) return std::nullopt;
  last_sent_ = recorded_;
  return recorded_;
}

void PointerPacer::Run(const std::function<void()>& on_start, const std::function<void()>& on_end) {
  if (on_start) on_start();
  for (;;) {
    // Index 1 is stop_; a wake or the 500 ms timeout goes on to check for an unsent position.
    if (clock_.WaitFirstFor(wake_, stop_, kPointerIdleWaitMs) == 1) break;
    const std::optional<ViewPoint> point = TakeUnsent();
    if (!point) continue;
    send_(*point);
    // The gap after a send coalesces every move made meanwhile into one.
    if (clock_.WaitFor(stop_, kPointerSendGapMs)) break;
  }
  if (on_end) on_end();
}

}  // namespace orv
