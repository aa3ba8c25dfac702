/*
 * Serves each accepted HTTP socket through a shared HttpConnection that loops through read, route
 * and reply. Route sends update host paths to a file or string reply and tunnel requests to the
 * request channel. Event waits and frame GETs become holds: the participant is attached in the
 * registry and polled, and a timer that the WakeBoard can cancel early re-arms the poll. Each
 * reply rearms the read on keep-alive. Close detaches any hold, cancels the timer and shuts the
 * socket, and the closer registered in the context is removed on destruction.
 */
#include "http_front.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <optional>

#include "base/base64.h"
#include "http_request.h"

namespace orv {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

namespace {

using Request = http::request<HttpRequestBody>;

// One HTTP connection: requests one after the other (keep-alive), each
// answered before the next is read.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
 public:
  HttpConnection(RelayContext& context, tcp::socket socket, std::unique_ptr<ConnectionTicket> ticket)
      : context_(context), ticket_(std::move(ticket)), stream_(std::move(socket)), hold_timer_(context.io) {}
  // Pairs with the insertion in Start, so the context never keeps a closer for a destroyed
  // connection.
  ~HttpConnection() { context_.closers.erase(this); }

  void Start() {
    // The closer holds a weak pointer, so it does not keep the connection alive; once the
    // connection is gone the lock fails and it does nothing.
    context_.closers[this] = [weak = weak_from_this()] {
      if (auto self = weak.lock()) self->Close();
    };
    ReadRequest();
  }

 private:
  void ReadRequest() {
    if (closed_) return;
    // A fresh parser for each request, since a parser reads a single message.
    parser_.emplace();
    LimitHttpParser(*parser_);
    // The idle deadline covers the wait for a request, so a silent client loses the connection.
    stream_.expires_after(std::chrono::milliseconds(context_.net.idle_ms));
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (error) return self->Close();
      self->request_ = self->parser_->release();
      self->Route();
    });
  }

  void Route() {
    if (closed_) return;
    const std::string_view target(request_.target().data(), request_.target().size());
    HttpAsk ask = ReadHttpAsk(request_.method(), target, request_.body(), context_.update);
    if (ask.kind == HttpAsk::Kind::kUpdateHost) {
      // A reply naming a file is streamed from disk; any other is sent as a string body.
      if (!ask.reply.file.empty()) return ReplyFile(ask.reply);
      return Reply(ask.reply.status, ask.reply.content_type, std::move(ask.reply.body));
    }
    if (ask.kind == HttpAsk::Kind::kUnknown) return Reply(404, "text/plain", "not found\n");
    ChannelOutcome outcome = context_.channel.Handle(ask.request, ticket_->Origin());
    switch (outcome.kind) {
      case ChannelOutcome::Kind::kAnswer:
        return Reply(200, "text/plain", Base64Encode(outcome.answer));
      case ChannelOutcome::Kind::kFramesSent:
        return Reply(200, "text/plain", "OK");
      case ChannelOutcome::Kind::kWaitEvent:
        return BeginHold(outcome.key, context_.net.event_hold_ms, false);
      case ChannelOutcome::Kind::kStream:
        return BeginHold(outcome.key, context_.net.stream_hold_ms, true);
      case ChannelOutcome::Kind::kReject:
        return Reply(400, "text/plain", "bad request\n");
    }
  }

  // Holds an event wait or a frame GET until there is something for the
  // participant or the hold time passed.
  void BeginHold(const ParticipantKey& key, std::uint32_t hold_ms, bool frames) {
    key_ = key;
    attached_ = true;
    stream_mode_ = frames;
    context_.registry.Attach(key);
    // The deadline is fixed once, so repeated polls of the same hold share it.
    hold_until_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(hold_ms);
    // The stream deadline is lifted during a hold; the hold timer bounds the wait instead.
    stream_.expires_never();
    Poll();
  }

  void Poll() {
    // Read before polling, so the poll after the deadline still answers with whatever is there.
    const bool expired = std::chrono::steady_clock::now() >= hold_until_;
    if (stream_mode_) {
      Bytes frames;
      const PollState state = context_.registry.TakeFrames(key_, context_.net.stream_chunk, frames);
      // An empty queue before the deadline waits again; anything else ends the hold, so each GET
      // carries a single take of frames.
      if (state == PollState::kEmpty && !expired) return Wait();
      EndHold();
      if (state == PollState::kGone) return Reply(404, "text/plain", "not in session\n");
      return Reply(200, "application/octet-stream", std::string(frames.begin(), frames.end()));
    }
    const EventPoll poll = context_.registry.PollEvent(key_);
    if (poll.state == PollState::kEmpty && !expired) return Wait();
    EndHold();
    // The expired flag lets the event answer tell a timed-out wait from one that found an event.
    Reply(200, "text/plain", Base64Encode(RequestChannel::EventAnswer(poll, expired)));
  }

  void Wait() {
    if (closed_) return;
    // The timer fires at the hold deadline unless Wake cancels it earlier; either way the handler
    // polls again.
    hold_timer_.expires_at(hold_until_);
    context_.wakes.Add(key_, &hold_timer_);
    hold_timer_.async_wait([self = shared_from_this()](beast::error_code) {
      // Unregistered before Poll, which may register the same timer again through Wait.
      self->context_.wakes.Remove(self->key_, &self->hold_timer_);
      if (!self->closed_) self->Poll();
    });
  }

  void EndHold() {
    // EndHold runs from both Poll and Close; attached_ keeps the registry from seeing a second
    // Detach.
    if (attached_) context_.registry.Detach(key_);
    attached_ = false;
  }

  template <typename Response>
  void Head(Response& response, int status, std::string_view type) {
    response.result(static_cast<http::status>(status));
    response.version(request_.version());
    response.set(http::field::server, "orv-relay");
    response.set(http::field::content_type, beast::string_view(type.data(), type.size()));
    response.set(http::field::cache_control, "no-cache");
    response.keep_alive(request_.keep_alive());
  }

  void Reply(int status, std::string_view type, std::string body) {
    response_ = {};
    Head(response_, status, type);
    response_.body() = std::move(body);
    response_.prepare_payload();
    // The write deadline: a reader that stops reading loses the connection.
    stream_.expires_after(std::chrono::milliseconds(context_.net.write_timeout_ms));
    http::async_write(stream_, response_, [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (error || !self->response_.keep_alive()) return self->Close();
      self->ReadRequest();
    });
  }

  // A program file, streamed from disk a piece at a time as the socket takes
  // it (never held whole in memory). The write deadline is renewed for each
  // piece, so a slow but live reader gets the whole file.
  void ReplyFile(const HttpReply& reply) {
    beast::error_code ec;
    http::file_body::value_type file;
    file.open(reply.file.c_str(), beast::file_mode::scan, ec);
    // A file that cannot be opened, or whose size differs from the size in the reply, is answered
    // as missing.
    if (ec || file.size() != reply.file_size) return Reply(404, "text/plain", "no such version\n");
    file_response_.emplace();
    Head(*file_response_, reply.status, reply.content_type);
    file_response_->body() = std::move(file);
    file_response_->prepare_payload();
    // The serializer refers to file_response_, so both live in the connection until the last piece
    // is written.
    file_serializer_.emplace(*file_response_);
    WriteFilePiece();
  }

  void WriteFilePiece() {
    if (closed_) return;
    stream_.expires_after(std::chrono::milliseconds(context_.net.write_timeout_ms));
    http::async_write_some(stream_, *file_serializer_,
                           [self = shared_from_this()](beast::error_code error, std::size_t) {
                             if (error) return self->Close();
                             if (!self->file_serializer_->is_done()) return self->WriteFilePiece();
                             const bool keep_alive = self->file_response_->keep_alive();
                             // The serializer is reset before the response it refers to.
                             self->file_serializer_.reset();
                             self->file_response_.reset();
                             if (!keep_alive) return self->Close();
                             self->ReadRequest();
                           });
  }

  void Close() {
    if (closed_) return;
    closed_ = true;
    EndHold();
    // Cancelling makes a pending hold handler run with closed_ set, so it does not poll again.
    hold_timer_.cancel();
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  RelayContext& context_;
  const std::unique_ptr<ConnectionTicket> ticket_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<HttpRequestParser> parser_;
  Request request_;
  http::response<http::string_body> response_;
  std::optional<http::response<http::file_body>> file_response_;
  std::optional<http::response_serializer<http::file_body>> file_serializer_;
  asio::steady_timer hold_timer_;
  ParticipantKey key_;
  bool attached_ = false;
  bool closed_ = false;
  bool stream_mode_ = false;
  std::chrono::steady_clock::time_point hold_until_;
};

}  // namespace

void StartHttpConnection(RelayContext& context, tcp::socket socket, std::unique_ptr<ConnectionTicket> ticket) {
  std::make_shared<HttpConnection>(context, std::move(socket), std::move(ticket))->Start();
}

}  // namespace orv
