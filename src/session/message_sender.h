#pragma once
// The sending half of the frame layer: codes each message, cuts it into
// numbered data frames and hands them to the delivery window, one message
// at a time so that fragments of different messages never interleave.
//
// Threads: any thread may send. A sender that may wait (may_wait) holds the
// send lock across the waits for queue space, so one large message holds
// every other sender back until all its fragments are queued. A sender that
// must not wait (the transport's receive thread, whose handlers reply to
// what arrived) never blocks on the send lock or on queue space: its
// message goes to the outbox, which whoever holds or next frees the send
// lock, or the window's sender thread once room is freed, moves into the
// queue. Sequence numbers are stamped while the send lock is held, so the
// queue's order is the numbers' order.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "net/session_link.h"
#include "session/delivery_window.h"
#include "wire/payload_coding.h"
#include "wire/protocol_frame.h"

namespace orv {

// Sees every outgoing message before it is coded (the recorder). Called on
// the sending thread; must be thread-safe and must not send.
using SendHook = std::function<void(std::int16_t type, ByteView data, std::uint8_t target)>;

// Whether a message needs the session key. Only a sender that runs before
// the join may send under the all-zero key.
enum class KeyUse { kSessionKey, kPreJoin };

class MessageSender {
 public:
  // Messages from the receive thread waiting for the queue. Past this the
  // outbox refuses more (a peer cannot make it grow without bound).
  static constexpr std::size_t kOutboxLimit = 8 * 1024 * 1024;

  MessageSender(PayloadCodec& codec, DeliveryWindow& window, SessionLink& session, Clock& clock);

  void SetOwnId(std::uint8_t id) { own_id_.store(id); }
  std::uint8_t OwnId() const { return own_id_.load(); }
  void SetSendHook(SendHook hook);

  // True when every fragment was queued (may_wait) or the message was taken
  // into the outbox (not may_wait).
  bool SendMessage(std::int16_t type, ByteView data, std::uint8_t target, KeyUse key, bool may_wait);
  bool SendControlFrame(std::uint8_t target, std::uint32_t sequence, FrameKind kind, bool may_wait);
  // Moves outbox messages into the queue while room lasts, if the send lock
  // is free. Never waits.
  void DrainOutbox();

 private:
  struct Outgoing {
    std::vector<Bytes> fragments;
    std::size_t next = 0;  // first fragment not yet queued
    bool numbered = false;
    std::size_t bytes = 0;
  };
  class SendLockOwner;

  std::vector<Bytes> BuildFragments(std::int16_t type, ByteView data, std::uint8_t target, KeyUse key);
  void Number(Outgoing& message);
  bool OfferWaiting(Outgoing& message);
  bool OfferNow(Outgoing& message);
  bool DrainOutboxLocked(bool may_wait);
  bool OutboxWaiting();
  bool SendWaiting(std::vector<Bytes> fragments);
  bool SendToOutbox(std::vector<Bytes> fragments);

  PayloadCodec& codec_;
  DeliveryWindow& window_;
  SessionLink& session_;
  Clock& clock_;
  std::atomic<std::uint8_t> own_id_{0};
  std::atomic<std::uint32_t> sequence_{0};  // never reset; the first frame carries 1

  std::mutex send_lock_;
  std::atomic<std::thread::id> send_lock_owner_{};
  std::mutex outbox_lock_;  // guards outbox_ and outbox_bytes_
  std::deque<Outgoing> outbox_;
  std::size_t outbox_bytes_ = 0;
  std::mutex hook_lock_;
  std::shared_ptr<const SendHook> hook_;
};

}  // namespace orv
