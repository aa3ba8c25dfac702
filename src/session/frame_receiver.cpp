/*
 * Turns transport bytes into delivered messages. Each chunk is appended to scanner_, which hands
 * every frame it finds back to OnFrame under the receive lock. OnFrame passes resend requests and
 * acknowledgements to actions_. Data frames pass a per-sender sequence check, then are reassembled
 * in peers_ per sender and type, and progress_ is updated. A completed message is decoded and
 * given to the handler while the lock is still held.
 */
#include "session/frame_receiver.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace orv {
namespace {

constexpr std::uint32_t kTolerableGap = 101;  // larger gaps end a session of three or more
constexpr std::int32_t kLostStreamReason = 2;
constexpr std::int64_t kIdleSweepMs = 1'000;  // how often all slots are looked at for idleness

}  // namespace

FrameReceiver::FrameReceiver(const PayloadCodec& codec, SessionLink& session, ReceiveActions& actions, Clock& clock)
    : codec_(codec), session_(session), actions_(actions), clock_(clock) {}

void FrameReceiver::OnTransportBytes(ByteView chunk) {
  actions_.NoteChunk(chunk.size());
  session_.EnsureKeepAlive();
  // The notification is sent before the receive lock is taken, so it does not wait for processing
  // already running.
  if (handler_) handler_(0, {}, 0);
  std::lock_guard<std::recursive_mutex> hold(receive_lock_);
  if (chunk.empty() || !scanner_.Append(chunk)) return;
  scanner_.Scan(*this);
}

bool FrameReceiver::ActivatePeer(std::int32_t id) {
  std::lock_guard<std::recursive_mutex> hold(receive_lock_);
  return peers_.Activate(id);
}

void FrameReceiver::ResetPeer(std::int32_t id) {
  std::lock_guard<std::recursive_mutex> hold(receive_lock_);
  peers_.Reset(id);
}

std::int32_t FrameReceiver::GetReceiveProgress(std::int16_t type) const {
  if (type < 0 || type > kMaxMessageType) return 0;
  return progress_[static_cast<std::size_t>(type)].load();
}

bool FrameReceiver::OnFrame(const ProtocolFrame& header, ByteView frame) {
  if (header.sender >= kPeerSlots) return false;
  // Frames from a sender that is not active are ignored, while a sender id past the table is
  // refused.
  if (!peers_.IsActive(header.sender)) return true;
  switch (KindOnReceipt(header.kind)) {
    case FrameKind::kResendRequest:
      // A resend request must name this participant exactly, whereas an acknowledgement may also
      // be addressed to everyone.
      return header.target == own_id_.load() && actions_.ResendFrom(frame);
    case FrameKind::kAck:
      return ForUs(header.target) && actions_.PeerAcked(frame);
    case FrameKind::kData:
      break;
  }
  return OnDataFrame(header, frame);
}

bool FrameReceiver::OnDataFrame(const ProtocolFrame& header, ByteView frame) {
  std::uint32_t last = 0;
  switch (peers_.CheckSequence(header.sender, header.sequence, last)) {
    case SequenceCheck::kDuplicate:
      actions_.NoteDuplicate(header.sender);
      return true;
    case SequenceCheck::kGap:
      OnGap(header.sender, header.sequence, last);
      return false;
    case SequenceCheck::kAccepted:
      break;
  }
  // From here on the number counts as received, whatever becomes of the frame.
  actions_.NoteInOrder(header.sender, header.sequence);
  // The sequence number is already used up here, so a bad type loses only this frame.
  if (header.type < 0 || header.type > kMaxMessageType) return false;
  // Half-assembled messages of any sender that went quiet are let go, so a
  // sender cannot pin memory by stopping half-way.
  const std::int64_t now_ms = clock_.NowMs();
  // The sweep runs at most once per second. With the last sweep at 0, frames at 999 ms skip it and
  // a frame at 1,000 ms runs it.
  if (now_ms - last_sweep_ms_ >= kIdleSweepMs) {
    last_sweep_ms_ = now_ms;
    peers_.DropIdleSlots(now_ms);
  }
  Bytes message;
  const FragmentOutcome outcome = peers_.AddFragment(header.sender, header, frame, message, now_ms);
  if (outcome == FragmentOutcome::kRefused) return false;
  if (outcome == FragmentOutcome::kDropped) return true;
  // Only fragments that were stored get here, so count is at least 1. Index 2 of 8 gives 37.5,
  // which is stored as 38.
  const double percent = 100.0 * (header.index + 1) / header.count;
  progress_[static_cast<std::size_t>(header.type)].store(static_cast<std::int32_t>(std::lround(percent)));
  if (outcome == FragmentOutcome::kComplete) Deliver(header.sender, header.type, message);
  return true;
}

void FrameReceiver::OnGap(std::uint8_t sender, std::uint32_t sequence, std::uint32_t last) {
  // With a last of 10, sequence 112 gives a gap of 102, which ends a session of three or more.
  // Otherwise the sender is asked to resend from 11.
  if (session_.ParticipantCount() > 2 && sequence - last > kTolerableGap) {
    session_.RequestRestart();
    session_.EndSession(kLostStreamReason, "");
    return;
  }
  actions_.RequestResend(sender, last + 1);
}

void FrameReceiver::Deliver(std::uint8_t sender, std::int16_t type, const Bytes& message) {
  ProtocolFrame header;
  if (!ReadFrameHeader(message, header) || !ForUs(header.target) || !handler_) return;
  const std::size_t available = message.size() - kProtocolFrameSize;
  // A negative length reads nothing, and a length past the end is cut short. A length of 500 with
  // 300 bytes available reads 300.
  const std::size_t length = std::min(static_cast<std::size_t>(std::max(header.length, 0)), available);
  Bytes decoded;
  // A message that cannot be given memory to decode into is dropped; the
  // receive thread goes on with the next frame.
  try {
    decoded = codec_.Decode(ByteView(message).subspan(kProtocolFrameSize, length));
  } catch (const std::bad_alloc&) {
    return;
  }
  handler_(type, decoded, sender);
}

}  // namespace orv
