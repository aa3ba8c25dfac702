// The delivery window's three threads and its lifecycle.
#include "session/delivery_window.h"

#include <cmath>
#include <string_view>

namespace orv {
namespace {

constexpr std::int32_t kTimeoutReason = -1;  // every reason bit set
constexpr std::string_view kTimeoutText = "timeout";

}  // namespace

// A window starts at most once: Stop never clears ever_started_, so calling Start again after Stop
// still returns false. rate_start_ms_ is set before the threads exist, so the first rate interval
// is measured from here.
bool DeliveryWindow::Start(WindowClient& client) {
  if (ever_started_) return false;
  ever_started_ = true;
  client_ = &client;
  rate_start_ms_ = clock_.NowMs();
  started_.store(true);
  sender_ = std::thread([this] { SenderLoop(); });
  watchdog_ = std::thread([this] { WatchdogLoop(); });
  acknowledger_ = std::thread([this] { AckLoop(); });
  return true;
}

void DeliveryWindow::Stop(bool drain) {
  if (!started_.load()) return;
  // Draining comes before stop_ is set because the sender thread's Maintain passes are what keep
  // flushing and resending the queue; once stop_ is set, that loop breaks.
  if (drain) WaitQueueDrained();
  stop_.Set();
  for (std::thread* thread : {&acknowledger_, &sender_, &watchdog_}) {
    if (thread->joinable()) thread->join();
  }
  // started_ is cleared only after every thread has been joined, so a second Stop returns at once.
  started_.store(false);
}

void DeliveryWindow::SenderLoop() {
  sender_id_.store(std::this_thread::get_id());
  for (;;) {
    // The result 0 means a request was posted and 1 means stop_; any other value is a time-out. A
    // request still gets a Maintain pass afterwards, while stop leaves without one.
    const int woke = clock_.WaitFirstFor(request_, stop_, timings_.sender_wait_ms);
    if (woke == 0) {
      // answer_ is written before reply_ is set, so the thread waiting on reply_ reads the
      // finished result.
      answer_ = Perform(op_, request_data_);
      reply_.Set();
    }
    if (woke == 1) break;
    Maintain();
  }
  sender_ended_.Set();
}

// After every wake-up and every time-out: the pending control frame,
// messages waiting for room, frames that waited too long for their
// acknowledgement, a write that failed earlier, and the traffic rates.
void DeliveryWindow::Maintain() {
  RetryPendingControl();
  client_->OnQueueSpace();
  {
    // The resend age is converted from milliseconds to seconds to match NowSeconds: 100 ms gives
    // 0.1.
    const double age = static_cast<double>(timings_.unacknowledged_resend_ms) / 1000.0;
    std::lock_guard<std::mutex> hold(queue_lock_);
    queue_.ResendStale(clock_.NowSeconds(), age);
  }
  FlushQueue();
  UpdateRates();
}

void DeliveryWindow::UpdateRates() {
  const std::int64_t now_ms = clock_.NowMs();
  const std::int64_t elapsed_ms = now_ms - rate_start_ms_;
  // The elapsed_ms <= 0 guard keeps a zero interval or a clock that stepped back from dividing by
  // zero.
  if (elapsed_ms < timings_.rate_interval_ms || elapsed_ms <= 0) return;
  const double seconds = static_cast<double>(elapsed_ms) / 1000.0;
  // exchange(0) reads and resets in one step, so bytes counted during this computation fall into
  // the next interval. For example, 50,000 bytes over 2,000 ms gives a rate of 25,000 bytes per
  // second.
  sent_rate_.store(std::llround(static_cast<double>(bytes_written_.exchange(0)) / seconds));
  received_rate_.store(std::llround(static_cast<double>(bytes_read_.exchange(0)) / seconds));
  rate_start_ms_ = now_ms;
}

void DeliveryWindow::AckLoop() {
  while (!clock_.WaitFor(stop_, timings_.ack_period_ms)) {
    const std::uint32_t step = transport_.UsesHttpTunnel() ? timings_.ack_step_http : timings_.ack_step;
    for (const AckSchedule::Due& due : acks_.TakeDue(clock_.NowMs(), step, timings_.ack_age_ms)) {
      client_->SendAck(due.peer, due.sequence);
    }
  }
}

void DeliveryWindow::WatchdogLoop() {
  while (!clock_.WaitFor(stop_, timings_.watchdog_period_ms)) {
    // Silence is only measured after something has arrived; before that, the watchdog never ends
    // the session.
    if (!received_any_.load()) continue;
    if (clock_.NowMs() - last_receipt_ms_.load() > timings_.silence_limit_ms) {
      // The session is ended once, and then the watchdog thread leaves; Stop can still join it.
      session_.EndSession(kTimeoutReason, kTimeoutText);
      return;
    }
  }
}

}  // namespace orv
