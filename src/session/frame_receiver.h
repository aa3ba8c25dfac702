#pragma once
// The receiving half of the frame layer: finds frames in the transport's
// byte stream, checks them, keeps each sender's sequence, passes control
// frames to the delivery window, reassembles messages per sender and type,
// decodes them and hands them to the message handler.
//
// Threads: OnTransportBytes runs on the transport's receive thread. The
// receive lock (recursive, so that a handler may reset or activate a peer)
// is held while frames are scanned and processed and while the handler
// runs; handlers must not wait for further received data. ActivatePeer,
// ResetPeer and GetReceiveProgress may be called from any thread.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

#include "base/clock.h"
#include "net/session_link.h"
#include "session/reassembly.h"
#include "wire/frame_scanner.h"
#include "wire/payload_coding.h"

namespace orv {

// The dispatcher. Called with each complete decoded message (no data when
// it could not be decoded), and with type 0, no data and sender 0 once per
// received chunk as the data-arrived notification.
using MessageHandler = std::function<std::int32_t(std::int16_t type, ByteView data, std::uint8_t sender)>;

// What the receiver asks of the layer around it (receive thread).
class ReceiveActions {
 public:
  virtual void NoteChunk(std::size_t bytes) = 0;  // time of the last receipt, traffic counter
  virtual bool ResendFrom(ByteView frame) = 0;    // true when the window took the request
  virtual bool PeerAcked(ByteView frame) = 0;     // true when the window took the acknowledgement
  virtual void RequestResend(std::uint8_t sender, std::uint32_t first_wanted) = 0;
  virtual void NoteInOrder(std::uint8_t sender, std::uint32_t sequence) = 0;
  virtual void NoteDuplicate(std::uint8_t sender) = 0;

 protected:
  ~ReceiveActions() = default;
};

class FrameReceiver final : private FrameConsumer {
 public:
  // `clock` times out half-assembled messages (kSlotIdleMs); it must outlive
  // the receiver.
  FrameReceiver(const PayloadCodec& codec, SessionLink& session, ReceiveActions& actions, Clock& clock = SystemClock());

  // Set before the transport starts delivering.
  void SetHandler(MessageHandler handler) { handler_ = std::move(handler); }
  void SetOwnId(std::uint8_t id) { own_id_.store(id); }

  void OnTransportBytes(ByteView chunk);
  bool ActivatePeer(std::int32_t id);
  void ResetPeer(std::int32_t id);
  // Percent of the message of this type in progress (any sender).
  std::int32_t GetReceiveProgress(std::int16_t type) const;

 private:
  bool OnFrame(const ProtocolFrame& header, ByteView frame) override;
  bool OnDataFrame(const ProtocolFrame& header, ByteView frame);
  void OnGap(std::uint8_t sender, std::uint32_t sequence, std::uint32_t last);
  void Deliver(std::uint8_t sender, std::int16_t type, const Bytes& message);
  bool ForUs(std::uint8_t target) const { return target == kTargetEveryone || target == own_id_.load(); }

  const PayloadCodec& codec_;
  SessionLink& session_;
  ReceiveActions& actions_;
  Clock& clock_;
  MessageHandler handler_;
  std::atomic<std::uint8_t> own_id_{0};

  std::recursive_mutex receive_lock_;  // guards scanner_ and peers_
  FrameScanner scanner_;
  PeerTable peers_;
  std::int64_t last_sweep_ms_ = 0;  // last look for idle slots
  std::array<std::atomic<std::int32_t>, kMaxMessageType + 1> progress_{};
};

}  // namespace orv
