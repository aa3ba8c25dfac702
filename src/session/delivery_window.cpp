/*
 * Every mailbox operation goes through Call. On the sender thread it runs at once through Perform;
 * from any other thread the request is parked in the one-slot mailbox for the sender thread, and
 * the caller blocks until reply_ or sender_ended_ is set. Queue changes take queue_lock_ only
 * briefly. Batches are handed to the transport outside that lock, and the transport's completion
 * or failure comes back through OnWriteCompleted or OnWriteFailed, which frees the next flush.
 */
#include "session/delivery_window.h"

namespace orv {

DeliveryWindow::DeliveryWindow(Transport& transport, SessionLink& session, Clock& clock, const WindowTimings& timings,
                               const QueueLimits& limits)
    : transport_(transport), session_(session), clock_(clock), timings_(timings), queue_(limits) {}

DeliveryWindow::~DeliveryWindow() { Stop(false); }

QueueAnswer DeliveryWindow::Enqueue(ByteView frame) { return Call(MailboxOp::kEnqueue, frame); }

QueueAnswer DeliveryWindow::SendControl(ByteView frame) { return Call(MailboxOp::kSendControl, frame); }

QueueAnswer DeliveryWindow::PeerAcked(ByteView ack_frame) { return Call(MailboxOp::kPeerAcked, ack_frame); }

QueueAnswer DeliveryWindow::ResendFrom(ByteView resend_request_frame) {
  return Call(MailboxOp::kResendFrom, resend_request_frame);
}

void DeliveryWindow::OnWriteCompleted() { Call(MailboxOp::kWriteCompleted, {}); }

// Unlike a completion, a failure skips the mailbox and changes the queue directly under its lock.
void DeliveryWindow::OnWriteFailed() {
  // The batch stays queued and goes again with the next flush.
  std::lock_guard<std::mutex> hold(queue_lock_);
  queue_.WriteFailed();
}

QueueAnswer DeliveryWindow::Call(MailboxOp op, ByteView data) {
  // The sender thread cannot post to its own mailbox; it would wait for a reply only it could
  // give.
  if (OnSenderThread()) return Perform(op, data);
  std::lock_guard<std::mutex> hold(mailbox_lock_);
  // Checked under the mailbox lock, so a call that starts after the window stopped or the sender
  // thread ended answers kFailed at once.
  if (!started_.load() || sender_ended_.IsSet()) return QueueAnswer::kFailed;
  op_ = op;
  request_data_ = data;
  request_.Set();
  // Index 0 is reply_; any other result, such as sender_ended_ firing first, means the request may
  // not have been served.
  if (Event::WaitFirst(reply_, sender_ended_, Event::kInfinite) != 0) return QueueAnswer::kFailed;
  return answer_;
}

// Everything that reads the caller's frame happens here, before the reply
// lets the caller go on.
QueueAnswer DeliveryWindow::Perform(MailboxOp op, ByteView data) {
  switch (op) {
    case MailboxOp::kEnqueue: {
      const QueueAnswer answer = EnqueueNow(data);
      FlushQueue();
      // The flush runs whatever the answer; any answer other than kQueueFull or kDone is reported
      // as kFailed.
      return answer == QueueAnswer::kQueueFull || answer == QueueAnswer::kDone ? answer : QueueAnswer::kFailed;
    }
    case MailboxOp::kPeerAcked:
      return AcknowledgedBy(data);
    case MailboxOp::kResendFrom: {
      if (data.size() != kProtocolFrameSize) return QueueAnswer::kFailed;
      ProtocolFrame request;
      if (!ReadFrameHeader(data, request)) return QueueAnswer::kFailed;
      // A request inside the peer's interval still answers kDone, so the caller does not treat it
      // as an error.
      if (!ResendAllowed(request.sender)) return QueueAnswer::kDone;  // taken, not acted on
      {
        std::lock_guard<std::mutex> hold(queue_lock_);
        // The sequence is read straight from the frame bytes as little-endian at
        // kFrameSequenceOffset.
        queue_.ResendFrom(LoadLe32(data.data() + kFrameSequenceOffset));
      }
      FlushQueue();
      return QueueAnswer::kDone;
    }
    case MailboxOp::kWriteCompleted:
      return WriteCompletedNow();
    case MailboxOp::kSendControl:
      if (data.size() != kProtocolFrameSize) return QueueAnswer::kFailed;
      // The caller's buffer is valid only until the reply, so the frame is copied; this replaces
      // any earlier pending control frame.
      pending_control_.assign(data.begin(), data.end());
      RetryPendingControl();
      return QueueAnswer::kDone;
  }
  return QueueAnswer::kFailed;
}

bool DeliveryWindow::ResendAllowed(std::uint8_t peer) {
  if (peer >= kPeerSlots) return false;
  const std::int64_t now = clock_.NowMs();
  std::int64_t& last = last_resend_ms_[peer];
  // With a 500 ms interval, a request at 1000 stores 1000, one at 1499 is refused (499 < 500), and
  // one at 1500 is allowed.
  if (last != 0 && now - last < timings_.resend_interval_ms) return false;
  // 0 is kept for "never", so a request at clock time 0 is stored as 1.
  last = now == 0 ? 1 : now;
  return true;
}

QueueAnswer DeliveryWindow::EnqueueNow(ByteView frame) {
  // The participant count is read before the queue lock is taken, keeping that lock free of
  // outside calls.
  const std::int32_t participants = session_.ParticipantCount();
  std::lock_guard<std::mutex> hold(queue_lock_);
  return queue_.Enqueue(frame, participants, clock_.NowSeconds());
}

QueueAnswer DeliveryWindow::AcknowledgedBy(ByteView frame) {
  ProtocolFrame header;
  if (frame.size() != kProtocolFrameSize || !ReadFrameHeader(frame, header) || header.sender >= kPeerSlots) {
    return QueueAnswer::kFailed;
  }
  {
    std::lock_guard<std::mutex> hold(queue_lock_);
    queue_.SetAcknowledged(header.sender, header.sequence);
  }
  TrimQueue(false);
  FlushQueue();
  return QueueAnswer::kDone;
}

QueueAnswer DeliveryWindow::WriteCompletedNow() {
  {
    std::lock_guard<std::mutex> hold(queue_lock_);
    // Bytes are counted only when a write was actually in flight, so a stray completion adds
    // nothing.
    if (queue_.InFlight()) bytes_written_ += static_cast<std::int64_t>(in_flight_bytes_);
    queue_.WriteCompleted();
  }
  TrimQueue(false);
  FlushQueue();
  return QueueAnswer::kDone;
}

// Sender thread only.
void DeliveryWindow::RetryPendingControl() {
  if (pending_control_.empty()) return;
  const QueueAnswer answer = EnqueueNow(pending_control_);
  // A full queue keeps the frame pending for a later retry; any other failure drops it.
  if (answer == QueueAnswer::kQueueFull) return;
  pending_control_.clear();
  if (answer == QueueAnswer::kDone) FlushQueue();
}

bool DeliveryWindow::TrimQueue(bool forced) {
  // A stopped window trims nothing and returns false.
  if (!started_.load()) return false;
  const std::int32_t participants = session_.ParticipantCount();
  std::lock_guard<std::mutex> hold(queue_lock_);
  return queue_.Trim(forced, participants, clock_.NowSeconds());
}

bool DeliveryWindow::FlushQueue() {
  Bytes batch;
  {
    std::lock_guard<std::mutex> hold(queue_lock_);
    // Returns false without writing when the window stopped or TakeBatch hands out no batch;
    // in_flight_bytes_ is recorded for WriteCompletedNow to count.
    if (!started_.load() || !queue_.TakeBatch(clock_.NowSeconds(), batch)) return false;
    in_flight_bytes_ = batch.size();
  }
  // Written outside the queue lock: the transport copies the batch and
  // reports completion later on its own thread.
  if (transport_.WriteBatch(batch)) return true;
  std::lock_guard<std::mutex> hold(queue_lock_);
  // A refused write gives the batch back to the queue so the next flush sends it again.
  queue_.WriteFailed();
  return false;
}

bool DeliveryWindow::Throttle(Event* event) {
  std::uint32_t wait_ms = 0;
  {
    std::lock_guard<std::mutex> hold(queue_lock_);
    wait_ms = queue_.ThrottleMs();
  }
  // The wait length comes from the queue's fill, read under the lock, but the wait itself happens
  // after the lock is released.
  if (event != nullptr) return clock_.WaitFor(*event, wait_ms);
  clock_.SleepFor(wait_ms);
  return false;
}

bool DeliveryWindow::WaitQueueDrained() {
  // The deadline is on the window's clock, so a manual clock decides when draining gives up.
  const std::int64_t deadline_ms = clock_.NowMs() + timings_.drain_limit_ms;
  for (;;) {
    FlushQueue();
    TrimQueue(false);
    if (State().count == 0) return true;
    // The check is at or past the deadline, so with a 10,000 ms limit and 100 ms polls it gives up
    // exactly 10,000 ms after the start.
    if (clock_.NowMs() >= deadline_ms) return false;
    clock_.SleepFor(timings_.drain_poll_ms);
  }
}

void DeliveryWindow::ForgetPeer(std::uint8_t id) {
  {
    std::lock_guard<std::mutex> hold(queue_lock_);
    queue_.ForgetPeer(id);
  }
  // The acknowledgement record for the peer is reset too, so nothing is acknowledged to it until
  // it is heard from again.
  acks_.Forget(id);
}

void DeliveryWindow::NoteChunkReceived(std::size_t bytes) {
  last_receipt_ms_.store(clock_.NowMs());
  received_any_.store(true);
  // bytes_read_ is atomic, so concurrent receive reports need no lock.
  bytes_read_ += static_cast<std::int64_t>(bytes);
}

std::int64_t DeliveryWindow::Throughput() const {
  std::lock_guard<std::mutex> hold(queue_lock_);
  return queue_.Throughput();
}

DeliveryWindow::QueueState DeliveryWindow::State() const {
  std::lock_guard<std::mutex> hold(queue_lock_);
  return QueueState{queue_.Count(), queue_.QueuedBytes(), queue_.Transmitted(), queue_.InFlight()};
}

}  // namespace orv
