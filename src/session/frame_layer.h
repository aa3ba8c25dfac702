#pragma once
// The frame layer with its delivery window: everything between the
// messages of the session and the transport's bytes. Messages go out coded,
// cut into numbered frames, queued, written in batches and kept until they
// are acknowledged; received bytes are scanned for frames, sequenced,
// acknowledged, reassembled per sender and type, decoded and handed to the
// message handler.
//
// Threads: Start, Stop and the destructor from one controlling thread;
// SendProtocolMessage and SendControlFrame from any thread (on the
// transport's receive thread they never wait for queue space); the
// TransportSink members from the transport's receive thread only. The codec,
// transport, session link and clock must outlive the layer. Several layers
// may live in one process (tests run two participants side by side).

#include <cstdint>

#include "base/clock.h"
#include "net/session_link.h"
#include "net/transport.h"
#include "session/delivery_window.h"
#include "session/frame_receiver.h"
#include "session/message_sender.h"
#include "wire/payload_coding.h"

namespace orv {

class FrameLayer final : public TransportSink, private WindowClient, private ReceiveActions {
 public:
  FrameLayer(PayloadCodec& codec, Transport& transport, SessionLink& session, Clock& clock,
             const WindowTimings& timings = {}, const QueueLimits& limits = {});
  ~FrameLayer();
  FrameLayer(const FrameLayer&) = delete;
  FrameLayer& operator=(const FrameLayer&) = delete;

  // Starts the window's threads and attaches to the transport (once).
  bool Start(MessageHandler handler);
  // Drains the queue first when asked (at most drain_limit_ms), stops the
  // threads and detaches from the transport.
  void Stop(bool drain);

  // The id the join assigned; written into every frame's sender field.
  void SetOwnId(std::uint8_t id);
  void SetSendHook(SendHook hook) { sender_.SetSendHook(std::move(hook)); }

  // Sends one message to `target` (0 or 255: everyone). False when it was
  // refused (no session key unless kPreJoin, more than 1,000 fragments) or
  // not every fragment could be queued.
  bool SendProtocolMessage(std::int16_t type, ByteView data, std::uint8_t target, KeyUse key = KeyUse::kSessionKey);
  bool SendControlFrame(std::uint8_t target, std::uint32_t sequence, FrameKind kind);

  // For 0 <= id <= 15 and an inactive peer: starts it afresh (true).
  bool ActivatePeer(std::int32_t id) { return receiver_.ActivatePeer(id); }
  // The peer left: its slots are released, it becomes inactive, its
  // acknowledgements stop counting and the queue is trimmed.
  void ResetPeer(std::int32_t id);
  std::int32_t GetReceiveProgress(std::int16_t type) const { return receiver_.GetReceiveProgress(type); }

  // Queue control, pacing, throughput and rates.
  DeliveryWindow& Window() { return window_; }

  void OnTransportBytes(ByteView chunk) override;
  void OnWriteCompleted() override { window_.OnWriteCompleted(); }
  void OnWriteFailed() override { window_.OnWriteFailed(); }

 private:
  bool OnReceiveThread() const;

  bool SendAck(std::uint8_t peer, std::uint32_t sequence) override;
  void OnQueueSpace() override { sender_.DrainOutbox(); }

  void NoteChunk(std::size_t bytes) override { window_.NoteChunkReceived(bytes); }
  bool ResendFrom(ByteView frame) override { return window_.ResendFrom(frame) == QueueAnswer::kDone; }
  bool PeerAcked(ByteView frame) override { return window_.PeerAcked(frame) == QueueAnswer::kDone; }
  void RequestResend(std::uint8_t sender, std::uint32_t first_wanted) override;
  void NoteInOrder(std::uint8_t sender, std::uint32_t sequence) override { window_.NoteReceived(sender, sequence); }
  void NoteDuplicate(std::uint8_t sender) override { window_.NoteDuplicate(sender); }

  Transport& transport_;
  DeliveryWindow window_;
  MessageSender sender_;
  FrameReceiver receiver_;
  bool attached_ = false;
};

// The program's own frame layer: installed by the network start-up once the
// transport exists, removed by the network shut-down; null outside that
// span. Parts of the program that send reach it through here.
FrameLayer* ProcessFrameLayer();
void SetProcessFrameLayer(FrameLayer* layer);

}  // namespace orv
