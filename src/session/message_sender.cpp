#include "session/message_sender.h"

#include <string>

#include "base/trace.h"

namespace orv {

// Holds the send lock and records its owner, so that a drain attempt on the
// same thread never tries to take the lock it already holds.
class MessageSender::SendLockOwner {
 public:
  SendLockOwner(MessageSender& sender, std::unique_lock<std::mutex> lock) : sender_(sender), lock_(std::move(lock)) {
    if (lock_.owns_lock()) sender_.send_lock_owner_.store(std::this_thread::get_id());
  }
  ~SendLockOwner() { Release(); }
  bool Owns() const { return lock_.owns_lock(); }
  void Release() {
    if (!lock_.owns_lock()) return;
    sender_.send_lock_owner_.store(std::thread::id());
    lock_.unlock();
  }

 private:
  MessageSender& sender_;
  std::unique_lock<std::mutex> lock_;
};

MessageSender::MessageSender(PayloadCodec& codec, DeliveryWindow& window, SessionLink& session, Clock& clock)
    : codec_(codec), window_(window), session_(session), clock_(clock) {}

void MessageSender::SetSendHook(SendHook hook) {
  auto shared = hook ? std::make_shared<const SendHook>(std::move(hook)) : nullptr;
  std::lock_guard<std::mutex> hold(hook_lock_);
  hook_ = std::move(shared);
}

std::vector<Bytes> MessageSender::BuildFragments(std::int16_t type, ByteView data, std::uint8_t target, KeyUse key) {
  if (key == KeyUse::kSessionKey && !codec_.KeyInstalled()) {
    Trace("frames: message of type " + std::to_string(type) + " refused: no session key installed");
    return {};
  }
  std::shared_ptr<const SendHook> hook;
  {
    std::lock_guard<std::mutex> hold(hook_lock_);
    hook = hook_;
  }
  if (hook) (*hook)(type, data, target);
  if (FragmentCount(CodedPayloadSize(data.size())) > static_cast<std::size_t>(kMaxMessageFragments)) {
    Trace("frames: message of type " + std::to_string(type) + " refused: more than 1000 fragments");
    return {};
  }
  const Bytes coded = codec_.Encode(data);
  std::vector<Bytes> fragments = CutIntoFragments(coded, type, OwnId(), target);
  // A frame for one participant travels with its filler for the others in
  // one queue entry, so both are written, resent and acknowledged together.
  if (AddressedTarget(target) != kTargetEveryone) {
    const Bytes filler = BuildSequenceFiller(OwnId());
    for (Bytes& fragment : fragments) fragment.insert(fragment.end(), filler.begin(), filler.end());
  }
  return fragments;
}

bool MessageSender::SendMessage(std::int16_t type, ByteView data, std::uint8_t target, KeyUse key, bool may_wait) {
  if (!may_wait) return SendToOutbox(BuildFragments(type, data, target, key));
  SendLockOwner lock(*this, std::unique_lock<std::mutex>(send_lock_));
  // Messages the receive thread left earlier go first, and one of them may
  // be partly queued: it must be finished before another is started.
  DrainOutboxLocked(true);
  std::vector<Bytes> fragments = BuildFragments(type, data, target, key);
  const bool sent = SendWaiting(std::move(fragments));
  lock.Release();
  DrainOutbox();  // what the receive thread left while the lock was held
  return sent;
}

bool MessageSender::SendWaiting(std::vector<Bytes> fragments) {
  if (fragments.empty()) return false;
  Outgoing message{std::move(fragments)};
  Number(message);
  return OfferWaiting(message);
}

bool MessageSender::SendToOutbox(std::vector<Bytes> fragments) {
  if (fragments.empty()) return false;
  Outgoing message{std::move(fragments)};
  for (const Bytes& fragment : message.fragments) message.bytes += fragment.size();
  {
    std::lock_guard<std::mutex> hold(outbox_lock_);
    if (!outbox_.empty() && outbox_bytes_ + message.bytes > kOutboxLimit) {
      Trace("frames: outbox full, message refused");
      return false;
    }
    outbox_bytes_ += message.bytes;
    outbox_.push_back(std::move(message));
  }
  DrainOutbox();
  return true;
}

void MessageSender::Number(Outgoing& message) {
  if (message.numbered) return;
  for (Bytes& fragment : message.fragments) StoreEntrySequence(fragment, sequence_.fetch_add(1) + 1);
  message.numbered = true;
}

// Offers each remaining fragment until it is taken. A full queue is trimmed
// and offered again after a pause; once the session is ending, a fragment
// that finds the queue full is given up. True when the last one was taken.
bool MessageSender::OfferWaiting(Outgoing& message) {
  bool taken = false;
  for (; message.next < message.fragments.size(); ++message.next) {
    for (;;) {
      const QueueAnswer answer = window_.Enqueue(message.fragments[message.next]);
      if (answer == QueueAnswer::kDone) {
        taken = true;
        break;
      }
      if (answer != QueueAnswer::kQueueFull) return false;
      window_.TrimQueue(false);
      clock_.SleepFor(window_.Timings().full_retry_ms);
      if (session_.Ending()) {
        taken = false;
        break;
      }
    }
  }
  return taken;
}

// Queues what fits now; false when the queue is full (the message keeps its
// place and numbers). A window that has stopped drops the message.
bool MessageSender::OfferNow(Outgoing& message) {
  for (; message.next < message.fragments.size(); ++message.next) {
    const QueueAnswer answer = window_.Enqueue(message.fragments[message.next]);
    if (answer == QueueAnswer::kQueueFull) return false;
    if (answer != QueueAnswer::kDone) {
      message.next = message.fragments.size();
      break;
    }
  }
  return true;
}

// Send lock held. False when a message had to stay because the queue is full.
bool MessageSender::DrainOutboxLocked(bool may_wait) {
  for (;;) {
    Outgoing message;
    {
      std::lock_guard<std::mutex> hold(outbox_lock_);
      if (outbox_.empty()) return true;
      message = std::move(outbox_.front());
      outbox_.pop_front();
    }
    Number(message);
    bool finished = true;
    if (may_wait) {
      OfferWaiting(message);
    } else {
      finished = OfferNow(message);
    }
    std::lock_guard<std::mutex> hold(outbox_lock_);
    if (!finished) {
      outbox_.push_front(std::move(message));
      return false;
    }
    outbox_bytes_ -= message.bytes;
  }
}

bool MessageSender::OutboxWaiting() {
  std::lock_guard<std::mutex> hold(outbox_lock_);
  return !outbox_.empty();
}

void MessageSender::DrainOutbox() {
  // Re-checked after every release: a message added while the lock was held
  // by this thread was left for this thread to move.
  while (OutboxWaiting()) {
    if (send_lock_owner_.load() == std::this_thread::get_id()) return;
    SendLockOwner lock(*this, std::unique_lock<std::mutex>(send_lock_, std::try_to_lock));
    if (!lock.Owns()) return;               // the holder drains when it lets go
    if (!DrainOutboxLocked(false)) return;  // full: the sender thread tries again once room is freed
  }
}

bool MessageSender::SendControlFrame(std::uint8_t target, std::uint32_t sequence, FrameKind kind, bool may_wait) {
  const Bytes frame = BuildControlFrame(kind, sequence, OwnId(), target);
  for (;;) {
    const QueueAnswer answer = window_.SendControl(frame);
    if (answer == QueueAnswer::kDone) return true;
    if (answer != QueueAnswer::kQueueFull || !may_wait) return false;
    window_.TrimQueue(false);
    clock_.SleepFor(window_.Timings().full_retry_ms);
  }
}

}  // namespace orv
