#pragma once
// The delivery window: makes the frame stream reliable and paced. Every
// outgoing frame waits in the bounded send queue until it has been written
// and acknowledged; one sender thread owns the queue and other threads hand
// it work through a one-slot mailbox; an acknowledgement thread reports what
// arrived in order; a watchdog ends a session whose relay fell silent. It
// also measures throughput and traffic rates.
//
// Threads: Start and Stop from one controlling thread; everything else from
// any thread. The sender thread never uses the mailbox (its own requests are
// carried out directly). Lock order: the frame layer's send lock before the
// mailbox lock; the queue lock is never held while waiting for the mailbox
// or while calling out. The transport, session link, clock and client must
// outlive the window.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "base/clock.h"
#include "base/event.h"
#include "net/session_link.h"
#include "net/transport.h"
#include "session/ack_schedule.h"
#include "session/send_queue.h"

namespace orv {

struct WindowTimings {
  std::int64_t sender_wait_ms = 3000;  // longest sleep of the sender thread
  std::int64_t full_retry_ms = 100;    // pause before a full queue is offered a frame again
  std::int64_t ack_period_ms = 500;
  std::int64_t ack_age_ms = 1500;  // acknowledge at least this often while frames arrive
  std::uint32_t ack_step = 15;     // ... or once this many are unacknowledged
  std::uint32_t ack_step_http = 20;
  std::int64_t watchdog_period_ms = 10'000;
  std::int64_t silence_limit_ms = 120'000;
  std::int64_t drain_limit_ms = 10'000;
  std::int64_t drain_poll_ms = 100;
  std::int64_t rate_interval_ms = 2500;
  // A written frame still unacknowledged after this long is written again.
  std::int64_t unacknowledged_resend_ms = 10'000;
  // A peer's resend requests are honoured at most once in this span: a
  // 26-byte request may make the window write up to a full queue again.
  std::int64_t resend_interval_ms = 500;
};

// What the window needs from the frame layer above it.
class WindowClient {
 public:
  // Sends a cumulative acknowledgement to `peer` (acknowledgement thread).
  virtual bool SendAck(std::uint8_t peer, std::uint32_t sequence) = 0;
  // Called by the sender thread after each wake-up, when room in the queue
  // may have been freed (no window lock is held).
  virtual void OnQueueSpace() = 0;

 protected:
  ~WindowClient() = default;
};

class DeliveryWindow {
 public:
  DeliveryWindow(Transport& transport, SessionLink& session, Clock& clock, const WindowTimings& timings = {},
                 const QueueLimits& limits = {});
  ~DeliveryWindow();
  DeliveryWindow(const DeliveryWindow&) = delete;
  DeliveryWindow& operator=(const DeliveryWindow&) = delete;

  // Starts the sender, watchdog and acknowledgement threads (once).
  bool Start(WindowClient& client);
  // Waits for the queue to drain first when asked, then wakes and joins the
  // threads. Mailbox calls answer kFailed from then on.
  void Stop(bool drain);
  bool Started() const { return started_.load(); }

  // Mailbox operations. A frame is copied before the call returns.
  QueueAnswer Enqueue(ByteView frame);
  // Queues a 26-byte control frame, or keeps it as the one pending control
  // frame when the queue is full (a later one replaces it). kDone unless the
  // frame is malformed or the window stopped.
  QueueAnswer SendControl(ByteView frame);
  QueueAnswer PeerAcked(ByteView ack_frame);
  QueueAnswer ResendFrom(ByteView resend_request_frame);
  // Transport completions (the transport's receive thread).
  void OnWriteCompleted();
  void OnWriteFailed();

  bool TrimQueue(bool forced);
  // Starts the next write if none is in flight; true when one was started.
  bool FlushQueue();
  // Producer pacing in proportion to the queue's fill. With an event, waits
  // on it and returns true when it was set; without, sleeps and returns false.
  bool Throttle(Event* event);
  // Flushes and trims until the queue is empty (true) or drain_limit_ms
  // passed on the clock (false).
  bool WaitQueueDrained();
  // The peer left: its acknowledgements no longer hold the queue back.
  void ForgetPeer(std::uint8_t id);

  // Reports of the receive side (the transport's receive thread).
  void NoteChunkReceived(std::size_t bytes);
  void NoteReceived(std::uint8_t sender, std::uint32_t sequence) { acks_.NoteReceived(sender, sequence); }
  void NoteDuplicate(std::uint8_t sender) { acks_.NoteDuplicate(sender); }

  std::int64_t Throughput() const;
  std::int64_t SentRate() const { return sent_rate_.load(); }
  std::int64_t ReceivedRate() const { return received_rate_.load(); }
  struct QueueState {
    std::size_t count, bytes, transmitted;
    bool in_flight;
  };
  QueueState State() const;
  const WindowTimings& Timings() const { return timings_; }

 private:
  enum class MailboxOp { kEnqueue = 1, kPeerAcked = 2, kResendFrom = 3, kWriteCompleted = 4, kSendControl = 5 };

  QueueAnswer Call(MailboxOp op, ByteView data);
  QueueAnswer Perform(MailboxOp op, ByteView data);
  QueueAnswer EnqueueNow(ByteView frame);
  QueueAnswer AcknowledgedBy(ByteView frame);
  QueueAnswer WriteCompletedNow();
  // Sender thread: whether a resend request of `peer` may act now (and, if
  // so, starts its interval).
  bool ResendAllowed(std::uint8_t peer);
  void RetryPendingControl();
  bool OnSenderThread() const { return std::this_thread::get_id() == sender_id_.load(); }

  void SenderLoop();
  void AckLoop();
  void WatchdogLoop();
  void Maintain();
  void UpdateRates();

  Transport& transport_;
  SessionLink& session_;
  Clock& clock_;
  const WindowTimings timings_;
  WindowClient* client_ = nullptr;
  std::atomic<bool> started_{false};
  bool ever_started_ = false;

  mutable std::mutex queue_lock_;  // guards queue_ and in_flight_bytes_
  SendQueue queue_;
  std::size_t in_flight_bytes_ = 0;

  std::mutex mailbox_lock_;  // one request at a time; held across the wait for the reply
  MailboxOp op_ = MailboxOp::kEnqueue;
  ByteView request_data_;
  QueueAnswer answer_ = QueueAnswer::kFailed;
  Event request_{ResetMode::kAuto};
  Event reply_{ResetMode::kAuto};
  Event stop_{ResetMode::kManual};
  Event sender_ended_{ResetMode::kManual};
  std::atomic<std::thread::id> sender_id_{};
  Bytes pending_control_;                                  // sender thread only
  std::array<std::int64_t, kPeerSlots> last_resend_ms_{};  // sender thread only; 0: never

  AckSchedule acks_;
  std::atomic<bool> received_any_{false};
  std::atomic<std::int64_t> last_receipt_ms_{0};
  std::atomic<std::int64_t> bytes_written_{0};
  std::atomic<std::int64_t> bytes_read_{0};
  std::atomic<std::int64_t> sent_rate_{0};
  std::atomic<std::int64_t> received_rate_{0};
  std::int64_t rate_start_ms_ = 0;  // sender thread only

  std::thread sender_;
  std::thread watchdog_;
  std::thread acknowledger_;
};

}  // namespace orv
