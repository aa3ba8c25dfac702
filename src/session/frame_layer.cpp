/*
 * Wires a delivery window, a message sender and a frame receiver around one transport. Bytes from
 * the transport enter through OnTransportBytes into the receiver, whose callbacks pass
 * acknowledgements, resend requests and receipt notes back to the window. A thread-local marker
 * flags the receive thread so that sends made from handlers there never wait for queue space.
 * Start sets the handler, starts the window's threads and only then attaches as the transport's
 * sink; Stop stops the threads before detaching. A process-wide atomic pointer holds the program's
 * own layer.
 */
#include "session/frame_layer.h"

#include <atomic>

namespace orv {
namespace {

// The layer whose OnTransportBytes is running on this thread: its handlers
// must not wait for queue space.
thread_local const FrameLayer* tls_receiving_layer = nullptr;

class ReceivingScope {
 public:
  // The previous layer is saved and restored, so a layer receiving inside another layer's handler
  // on the same thread hands the marker back correctly.
  explicit ReceivingScope(const FrameLayer* layer) : previous_(tls_receiving_layer) { tls_receiving_layer = layer; }
  ~ReceivingScope() { tls_receiving_layer = previous_; }
  ReceivingScope(const ReceivingScope&) = delete;
  ReceivingScope& operator=(const ReceivingScope&) = delete;

 private:
  const FrameLayer* previous_;
};

std::atomic<FrameLayer*> process_layer{nullptr};

}  // namespace

// Members are built in their declaration order, so window_ exists before sender_ takes it;
// receiver_ gets *this as its ReceiveActions.
FrameLayer::FrameLayer(PayloadCodec& codec, Transport& transport, SessionLink& session, Clock& clock,
                       const WindowTimings& timings, const QueueLimits& limits)
    : transport_(transport),
      window_(transport, session, clock, timings, limits),
      sender_(codec, window_, session, clock),
      receiver_(codec, session, *this, clock) {}

FrameLayer::~FrameLayer() { Stop(false); }

bool FrameLayer::Start(MessageHandler handler) {
  // A second Start is refused whether the window is running or the layer is still attached.
  if (window_.Started() || attached_) return false;
  // The handler is set before the window starts and before the sink is attached, so the first
  // bytes always find it.
  receiver_.SetHandler(std::move(handler));
  if (!window_.Start(*this)) return false;
  transport_.SetSink(this);
  attached_ = true;
  return true;
}

// Stop can be called more than once: the destructor calls it again, and the window's own Stop
// returns early when it is not started.
void FrameLayer::Stop(bool drain) {
  window_.Stop(drain);
  if (attached_) transport_.SetSink(nullptr);
  attached_ = false;
}

void FrameLayer::SetOwnId(std::uint8_t id) {
  sender_.SetOwnId(id);
  receiver_.SetOwnId(id);
}

bool FrameLayer::OnReceiveThread() const { return tls_receiving_layer == this; }

bool FrameLayer::SendProtocolMessage(std::int16_t type, ByteView data, std::uint8_t target, KeyUse key) {
  // The last argument says whether the call may wait for queue space: never on this layer's
  // receive thread.
  return sender_.SendMessage(type, data, target, key, !OnReceiveThread());
}

bool FrameLayer::SendControlFrame(std::uint8_t target, std::uint32_t sequence, FrameKind kind) {
  return sender_.SendControlFrame(target, sequence, kind, !OnReceiveThread());
}

void FrameLayer::ResetPeer(std::int32_t id) {
  // Ids outside 0 to kPeerSlots - 1 are ignored.
  if (id < 0 || id >= kPeerSlots) return;
  receiver_.ResetPeer(id);
  window_.ForgetPeer(static_cast<std::uint8_t>(id));
  // When TrimQueue returns true, the outbox is drained so that messages held back for lack of room
  // get queued.
  if (window_.TrimQueue(false)) sender_.DrainOutbox();
}

void FrameLayer::OnTransportBytes(ByteView chunk) {
  // The scope restores the marker when it leaves, even on early exit.
  ReceivingScope scope(this);
  receiver_.OnTransportBytes(chunk);
}

bool FrameLayer::SendAck(std::uint8_t peer, std::uint32_t sequence) {
  return SendControlFrame(peer, sequence, FrameKind::kAck);
}

void FrameLayer::RequestResend(std::uint8_t sender, std::uint32_t first_wanted) {
  SendControlFrame(sender, first_wanted, FrameKind::kResendRequest);
}

FrameLayer* ProcessFrameLayer() { return process_layer.load(); }

void SetProcessFrameLayer(FrameLayer* layer) { process_layer.store(layer); }

}  // namespace orv
