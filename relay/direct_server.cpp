/*
 * Serves one accepted TCP connection on the relay's I/O thread as a self-owning object, kept alive
 * by the shared pointers its pending handlers hold. Read keeps one read outstanding for the
 * connection's whole life and appends to in_. Process cuts one complete request off in_ and hands
 * it to the request channel. It then writes an answer, holds the connection until the participant
 * has an event, or turns the connection into a frame stream. busy_ stops further requests being
 * processed, and stops the idle timer closing the connection, during an answer, hold or stream.
 */
#include "direct_server.h"

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <chrono>

namespace orv {
namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

constexpr std::size_t kReadChunk = 64u << 10;

// One accepted connection. Reading never stops while the connection lives
// (so a peer that goes away is noticed even while a request is held);
// requests are processed one at a time, in order.
class DirectConnection : public std::enable_shared_from_this<DirectConnection> {
 public:
  DirectConnection(RelayContext& context, tcp::socket socket, std::unique_ptr<ConnectionTicket> ticket)
      : context_(context),
        ticket_(std::move(ticket)),
        socket_(std::move(socket)),
        idle_timer_(context.io),
        hold_timer_(context.io),
        write_timer_(context.io) {}
  // The closers map is keyed by the raw pointer, so the entry is erased here to leave no entry for
  // a destroyed connection.
  ~DirectConnection() { context_.closers.erase(this); }

  void Start() {
    // Lets the relay close this connection from outside. The weak pointer makes the closer do
    // nothing once the connection is gone.
    context_.closers[this] = [weak = weak_from_this()] {
      if (auto self = weak.lock()) self->Close();
    };
    boost::system::error_code ignored;
    socket_.set_option(tcp::no_delay(true), ignored);
    ArmIdle();
    Read();
  }

 private:
  void Read() {
    socket_.async_read_some(asio::buffer(chunk_), [self = shared_from_this()](auto error, std::size_t n) {
      if (error) return self->Close();
      self->in_.insert(self->in_.end(), self->chunk_.begin(), self->chunk_.begin() + n);
      // A peer never sends ahead of its answers; a flood while a request is
      // held or streaming is cut off here.
      if (self->in_.size() > kMaxRequestBytes + kReadChunk) return self->Close();
      // While busy_ is set, bytes only accumulate. Answer's completion calls Process for them
      // later. Reading resumes after each chunk unless the handling above closed the connection.
      if (!self->busy_) self->Process();
      if (!self->closed_) self->Read();
    });
  }

  void ArmIdle() {
    if (closed_) return;
    idle_timer_.expires_after(std::chrono::milliseconds(context_.net.idle_ms));
    idle_timer_.async_wait([self = shared_from_this()](auto error) {
      // Re-arming or cancelling the timer runs this handler with an error, which does nothing. So
      // the timer closes the connection only after a full idle period with no request being
      // served.
      if (!error && !self->busy_) self->Close();
    });
  }

  void Process() {
    if (closed_) return;
    const Measured size = MeasureRequest(in_);
    if (size.state == RequestSize::kInvalid) return Close();
    // On kNeedMore, in_ is left untouched until the next read brings the rest of the request.
    if (size.state == RequestSize::kNeedMore) return;
    const Bytes request(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(size.total));
    in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(size.total));
    if (in_.empty() && in_.capacity() > kReadChunk) Bytes().swap(in_);  // idle connections stay small
    ArmIdle();
    ChannelOutcome outcome = context_.channel.Handle(request, ticket_->Origin());
    switch (outcome.kind) {
      case ChannelOutcome::Kind::kAnswer:
      case ChannelOutcome::Kind::kFramesSent:
        return Answer(std::move(outcome.answer));
      case ChannelOutcome::Kind::kWaitEvent:
        return BeginHold(outcome.key);
      case ChannelOutcome::Kind::kStream:
        return BeginStream(outcome.key);
      case ChannelOutcome::Kind::kReject:
        return Close();
    }
  }

  void Answer(Bytes answer) {
    // busy_ stays set until the write completes. Then Process handles any request that arrived in
    // the meantime, so answers go out in request order.
    busy_ = true;
    out_ = std::move(answer);
    Write([](DirectConnection& c) {
      c.busy_ = false;
      c.ArmIdle();
      c.Process();
    });
  }

  // Writes out_ under the write deadline: a reader that stops reading (a
  // full window, a half-open peer) loses its connection instead of holding
  // it for ever.
  template <typename Next>
  void Write(Next next) {
    if (closed_) return;
    // Re-arming cancels any earlier wait, and the write's completion cancels this one. The timer
    // therefore closes the connection only when a single write stalls for write_timeout_ms.
    write_timer_.expires_after(std::chrono::milliseconds(context_.net.write_timeout_ms));
    write_timer_.async_wait([self = shared_from_this()](auto error) {
      if (!error) self->Close();
    });
    asio::async_write(socket_, asio::buffer(out_), [self = shared_from_this(), next](auto error, std::size_t) {
      self->write_timer_.cancel();
      // A write that fails, or that finishes after Close, ends the connection instead of going on
      // to the next step.
      if (error || self->closed_) return self->Close();
      next(*self);
    });
  }

  void Attach(const ParticipantKey& key) {
    key_ = key;
    attached_ = true;
    // busy_ keeps the idle timer from closing a held or streaming connection. attached_ records
    // that a registry Detach is owed, which PollEvent or Close performs.
    busy_ = true;
    context_.registry.Attach(key);
  }

  void BeginHold(const ParticipantKey& key) {
    Attach(key);
    hold_until_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(context_.net.event_hold_ms);
    PollEvent();
  }

  void PollEvent() {
    const EventPoll poll = context_.registry.PollEvent(key_);
    // Answers as soon as a poll is not empty or the deadline has passed. Otherwise it sleeps until
    // woken or until the deadline, then polls again. For example, with event_hold_ms 25000, an
    // empty poll at 10 s waits up to 15 s more.
    const bool expired = std::chrono::steady_clock::now() >= hold_until_;
    if (poll.state == PollState::kEmpty && !expired) {
      return WaitForWake(hold_until_, [](DirectConnection& c) { c.PollEvent(); });
    }
    attached_ = false;
    context_.registry.Detach(key_);
    // Detaches before answering, so the answer's completion leaves the connection free for its
    // next request. `expired` tells EventAnswer whether the hold ran out.
    Answer(RequestChannel::EventAnswer(poll, expired));
  }

  void BeginStream(const ParticipantKey& key) {
    Attach(key);
    Pump();
  }

  // Writes whatever is queued for the participant, then waits for more.
  void Pump() {
    out_.clear();
    // Takes up to stream_chunk of the queued frames into out_. A stream never returns to
    // processing requests: it ends only through Close.
    const PollState state = context_.registry.TakeFrames(key_, context_.net.stream_chunk, out_);
    if (state == PollState::kGone) return Close();
    if (state == PollState::kEmpty) {
      // With nothing queued, the stream sleeps until the timer is woken through context_.wakes or
      // 30 s pass, then takes frames again.
      const auto recheck = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      return WaitForWake(recheck, [](DirectConnection& c) { c.Pump(); });
    }
    Write([](DirectConnection& c) { c.Pump(); });
  }

  template <typename Next>
  void WaitForWake(std::chrono::steady_clock::time_point until, Next next) {
    if (closed_) return;
    hold_timer_.expires_at(until);
    // The timer is registered under key_, so a wake for the participant can cut the wait short.
    // The handler ignores the error code, removes the registration whatever the outcome, and skips
    // `next` once the connection is closed.
    context_.wakes.Add(key_, &hold_timer_);
    hold_timer_.async_wait([self = shared_from_this(), next](auto) {
      self->context_.wakes.Remove(self->key_, &self->hold_timer_);
      if (!self->closed_) next(*self);
    });
  }

  void Close() {
    if (closed_) return;
    closed_ = true;
    // This Detach covers a connection closed in the middle of a hold or a stream. attached_
    // prevents a second Detach after PollEvent has already made one.
    if (attached_) context_.registry.Detach(key_);
    attached_ = false;
    boost::system::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    idle_timer_.cancel();
    hold_timer_.cancel();
    write_timer_.cancel();
  }

  RelayContext& context_;
  const std::unique_ptr<ConnectionTicket> ticket_;
  tcp::socket socket_;
  asio::steady_timer idle_timer_;
  asio::steady_timer hold_timer_;
  asio::steady_timer write_timer_;
  std::array<std::uint8_t, kReadChunk> chunk_;
  Bytes in_;
  Bytes out_;
  bool busy_ = false;
  bool closed_ = false;
  bool attached_ = false;
  ParticipantKey key_;
  std::chrono::steady_clock::time_point hold_until_;
};

}  // namespace

void StartDirectConnection(RelayContext& context, tcp::socket socket, std::unique_ptr<ConnectionTicket> ticket) {
  // Nothing keeps the connection alive once this returns except the shared pointers captured by
  // its pending handlers.
  std::make_shared<DirectConnection>(context, std::move(socket), std::move(ticket))->Start();
}

}  // namespace orv
