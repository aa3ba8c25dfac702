// The direct frame transport on POSIX: one I/O thread polls the reading
// connection, the write exchange in flight and a wake-up pipe. Callers
// prepare connections on their own thread (that may block, as on Windows)
// and hand them over; every send, receive and sink call after that happens
// on the I/O thread, with non-blocking calls only.

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include "net/direct_transport.h"

namespace orv {
namespace {

// Size of the buffer each read of the reading connection fills and hands to the sink.
constexpr std::size_t kReadChunk = 50'000;
constexpr std::size_t kReplyChunk = 1024;
// A write exchange counts as completed once at least this many reply bytes have arrived, whatever
// they contain.
constexpr std::size_t kReplyComplete = 3;  // the relay's reply to a batch is at least this long

// A request going out on a pooled connection, and the bytes of reply so far.
struct Exchange {
  // Holding the lease keeps the connection marked in use in the pool until Finish resets it.
  ConnectionLease connection;
  Bytes out;
  std::size_t sent = 0;
  std::size_t reply = 0;

  // Valid only for direct connections; both Prepare methods give back any connection without a
  // socket.
  int Fd() const { return static_cast<int>(connection->socket->NativeHandle()); }
  bool Sending() const { return sent < out.size(); }
};

enum class IoResult { kProgress, kWouldBlock, kClosed, kFailed };

// MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE, and MSG_DONTWAIT
// keeps the I/O thread from blocking.
IoResult SendSome(Exchange& exchange) {
  const ssize_t n = ::send(exchange.Fd(), exchange.out.data() + exchange.sent, exchange.out.size() - exchange.sent,
                           MSG_DONTWAIT | MSG_NOSIGNAL);
  if (n > 0) {
    exchange.sent += static_cast<std::size_t>(n);
    return IoResult::kProgress;
  }
  // A zero-byte send or any other error counts as a failure.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return IoResult::kWouldBlock;
  return IoResult::kFailed;
}

IoResult ReceiveSome(int fd, std::uint8_t* into, std::size_t capacity, std::size_t& received) {
  const ssize_t n = ::recv(fd, into, capacity, MSG_DONTWAIT);
  if (n > 0) {
    received = static_cast<std::size_t>(n);
    return IoResult::kProgress;
  }
  // A zero-byte receive means the relay closed the connection.
  if (n == 0) return IoResult::kClosed;
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return IoResult::kWouldBlock;
  return IoResult::kFailed;
}

class PosixDirectTransport final : public DirectTransport {
 public:
  PosixDirectTransport(ConnectionManager& manager, std::function<SessionIdentity()> identity)
      : manager_(manager), identity_(std::move(identity)), chunk_(kReadChunk) {
    // The pipe is non-blocking at both ends, so Wake never blocks and draining it ends when it is
    // empty.
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
      wake_[0] = wake_[1] = -1;
      stop_ = true;  // nothing can be started without the wake-up pipe
      return;
    }
    // The worker starts last, once every member it reads is set.
    worker_ = std::thread([this] { Run(); });
  }

  ~PosixDirectTransport() override {
    Stop();
    for (int fd : wake_) {
      if (fd >= 0) ::close(fd);
    }
  }

  void SetSink(TransportSink* sink) override {
    std::unique_lock<std::mutex> hold(lock_);
    sink_ = sink;
    // Clearing the sink waits for any sink call in flight to return, so the caller may destroy the
    // sink afterwards; a call from inside a sink callback would wait forever.
    if (sink == nullptr) idle_.wait(hold, [this] { return !calling_; });
  }

  bool BeginReading() override;
  bool WriteBatch(ByteView batch) override;
  bool UsesHttpTunnel() const override { return false; }
  void Stop() override;

 private:
  // --- any thread ---
  std::optional<Exchange> PrepareReader();
  std::optional<Exchange> PrepareWriter(ByteView batch);
  // Ends the exchange's lease (closing its connection first when asked).
  void Finish(Exchange& exchange, bool close);
  void Wake();

  // --- the I/O thread ---
  void Run();
  void TakeHandovers();
  void PollOnce();
  void OnReaderReady();
  void OnWriterReady();
  void ReaderFailed();
  void WriteEnded(bool completed);
  template <typename Call>
  void Notify(Call call);

  ConnectionManager& manager_;
  const std::function<SessionIdentity()> identity_;
  int wake_[2] = {-1, -1};
  std::thread worker_;

  std::mutex lock_;  // guards the members up to the I/O thread's own
  std::condition_variable idle_;
  TransportSink* sink_ = nullptr;
  bool calling_ = false;
  bool stop_ = false;
  // These flags reject a second BeginReading or WriteBatch while one is active; the new_ slots
  // carry prepared exchanges to the I/O thread.
  bool reading_ = false;  // from BeginReading until the reconnect policy gives up
  bool writing_ = false;  // from WriteBatch until its completion
  std::optional<Exchange> new_reader_;
  std::optional<Exchange> new_writer_;

  // The I/O thread's own.
  std::optional<Exchange> reader_;
  std::optional<Exchange> writer_;
  Bytes chunk_;
};

// --- any thread ------------------------------------------------------------

bool PosixDirectTransport::BeginReading() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (stop_ || reading_) return false;
    reading_ = true;
  }
  // Preparing may block on connecting, so it runs outside the lock; the reading_ flag set above
  // keeps a second caller out meanwhile.
  std::optional<Exchange> reader = PrepareReader();
  std::lock_guard<std::mutex> hold(lock_);
  // Stop may have come during the preparation, and then the I/O thread may never take a handover.
  if (!reader || stop_) {
    if (reader) Finish(*reader, true);
    reading_ = false;
    return false;
  }
  new_reader_ = std::move(reader);
  Wake();
  return true;
}

bool PosixDirectTransport::WriteBatch(ByteView batch) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (stop_ || writing_) return false;
    writing_ = true;
  }
  std::optional<Exchange> writer = PrepareWriter(batch);
  std::lock_guard<std::mutex> hold(lock_);
  if (!writer || stop_) {
    // A write that never started gives its connection back as it is, still open for reuse.
    if (writer) Finish(*writer, false);
    writing_ = false;
    return false;
  }
  new_writer_ = std::move(writer);
  Wake();
  return true;
}

void PosixDirectTransport::Stop() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
    Wake();
  }
  // Skips the join when Stop is called on the I/O thread itself, such as from a sink callback,
  // where joining would deadlock.
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
  std::lock_guard<std::mutex> hold(lock_);
  // Handovers the I/O thread never took are closed and given back here, after the thread has
  // ended.
  if (new_reader_) Finish(*new_reader_, true);
  if (new_writer_) Finish(*new_writer_, true);
  new_reader_.reset();
  new_writer_.reset();
}

std::optional<Exchange> PosixDirectTransport::PrepareReader() {
  manager_.Log().Line("Begin reading ...");
  ConnectionLease connection = manager_.PrepareConnection();
  if (!connection) return std::nullopt;
  Exchange reader{std::move(connection), BuildHeaderRequest(SessionOp::kReadFrames, identity_())};
  if (!reader.connection->socket) {
    manager_.Log().Line("Not a direct connection.");
    Finish(reader, true);
    return std::nullopt;
  }
  manager_.Log().Line("Writing: " + LoggableRequest(reader.out));
  return reader;
}

std::optional<Exchange> PosixDirectTransport::PrepareWriter(ByteView batch) {
  // Header plus batch must fit an int32 length; the check subtracts from the limit so it cannot
  // overflow.
  if (batch.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) - kSendFramesHeaderSize) {
    return std::nullopt;
  }
  ConnectionLease connection = manager_.PrepareConnection();
  if (!connection) return std::nullopt;
  Exchange writer{std::move(connection), BuildSendFramesHeader({identity_(), static_cast<std::int32_t>(batch.size())})};
  if (!writer.connection->socket) {
    manager_.Log().Line("Not a direct connection.");
    Finish(writer, true);
    return std::nullopt;
  }
  // The batch is copied into the exchange, so the caller's bytes need not outlive WriteBatch.
  writer.out.insert(writer.out.end(), batch.begin(), batch.end());
  manager_.Log().Line("Writing: " + LoggableRequest(writer.out));
  return writer;
}

void PosixDirectTransport::Finish(Exchange& exchange, bool close) {
  // Closing goes through the manager before the lease ends, so the slot is given back empty rather
  // than idle.
  if (close) manager_.Close(*exchange.connection);
  exchange.connection.Reset();
}

void PosixDirectTransport::Wake() {
  const std::uint8_t byte = 1;
  // A full pipe already holds a wake-up; nothing is lost.
  [[maybe_unused]] const ssize_t ignored = ::write(wake_[1], &byte, 1);
}

// --- the I/O thread ------------------------------------------------------------

void PosixDirectTransport::Run() {
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      // Stop is checked once per loop turn; Wake makes the poll return so this check runs soon
      // after.
      if (stop_) break;
    }
    TakeHandovers();
    PollOnce();
  }
  // Exchanges still active when the thread ends are closed, not returned as idle.
  if (reader_) Finish(*reader_, true);
  if (writer_) Finish(*writer_, true);
  reader_.reset();
  writer_.reset();
}

void PosixDirectTransport::TakeHandovers() {
  std::lock_guard<std::mutex> hold(lock_);
  if (new_reader_) {
    // A newer reader replaces the old one, which is closed first.
    if (reader_) Finish(*reader_, true);
    reader_ = std::move(new_reader_);
    new_reader_.reset();
  }
  if (new_writer_) {
    // The writing_ flag admits a new writer only after the previous one ended, so no writer_ is
    // lost here.
    writer_ = std::move(new_writer_);
    new_writer_.reset();
  }
}

void PosixDirectTransport::PollOnce() {
  // Entries with fd -1 are ignored by poll, so absent exchanges need no special case.
  pollfd watch[3] = {{wake_[0], POLLIN, 0}, {-1, 0, 0}, {-1, 0, 0}};
  if (reader_) watch[1] = {reader_->Fd(), static_cast<short>(reader_->Sending() ? POLLOUT : POLLIN), 0};
  if (writer_) watch[2] = {writer_->Fd(), static_cast<short>(writer_->Sending() ? POLLOUT : POLLIN), 0};
  // Waits with no timeout; only socket events or Wake end the wait.
  if (::poll(watch, 3, -1) <= 0) return;  // interrupted: look again
  if (watch[0].revents != 0) {
    std::uint8_t drain[64];
    // Drains every queued wake-up byte until the non-blocking read fails, so the next poll waits
    // again.
    while (::read(wake_[0], drain, sizeof(drain)) > 0) {}
  }
  // Each handler may replace the reading connection; the writer's state is
  // looked at afresh.
  if (watch[1].revents != 0 && reader_) OnReaderReady();
  // OnReaderReady may have replaced or dropped reader_, so writer_ is checked again here rather
  // than trusting the earlier poll.
  if (watch[2].revents != 0 && writer_) OnWriterReady();
}

void PosixDirectTransport::OnReaderReady() {
  Exchange& reader = *reader_;
  if (reader.Sending()) {
    const IoResult sent = SendSome(reader);
    if (sent == IoResult::kFailed) return ReaderFailed();
    // The reading request has been fully sent, which counts as a success for the reconnect policy.
    if (!reader.Sending()) manager_.Reconnect().ReconnectSucceeded();
    return;
  }
  std::size_t received = 0;
  const IoResult result = ReceiveSome(reader.Fd(), chunk_.data(), chunk_.size(), received);
  if (result == IoResult::kWouldBlock) return;
  if (result != IoResult::kProgress) return ReaderFailed();
  manager_.Reconnect().ReconnectSucceeded();
  // The view points into chunk_, which the next receive overwrites, so the sink must use or copy
  // it during the call.
  const ByteView chunk(chunk_.data(), received);
  Notify([chunk](TransportSink& sink) { sink.OnTransportBytes(chunk); });
}

void PosixDirectTransport::OnWriterReady() {
  Exchange& writer = *writer_;
  if (writer.Sending()) {
    // A partial send just waits for the next POLLOUT; only a failure ends the write.
    if (SendSome(writer) == IoResult::kFailed) WriteEnded(false);
    return;
  }
  std::uint8_t reply[kReplyChunk];
  std::size_t received = 0;
  const IoResult result = ReceiveSome(writer.Fd(), reply, sizeof(reply), received);
  if (result == IoResult::kWouldBlock) return;
  if (result != IoResult::kProgress) return WriteEnded(false);
  writer.reply += received;
  // Replies of 2 then 1 byte add up to 3, which completes the write; bytes beyond that are not
  // read.
  if (writer.reply >= kReplyComplete) WriteEnded(true);
}

void PosixDirectTransport::ReaderFailed() {
  manager_.Log().Line("Reading connection lost.");
  Finish(*reader_, true);
  reader_.reset();
  // Retries on the I/O thread until a new reader is prepared, the policy refuses or Stop is
  // requested; PrepareReader may block meanwhile.
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (stop_) break;
    }
    if (!manager_.Reconnect().ReconnectAllowed()) break;
    if (std::optional<Exchange> reader = PrepareReader()) {
      reader_ = std::move(reader);
      return;
    }
  }
  std::lock_guard<std::mutex> hold(lock_);
  // Clearing the flag lets a later BeginReading start reading again.
  reading_ = false;
}

void PosixDirectTransport::WriteEnded(bool completed) {
  // The writer is moved out and writer_ emptied first, so nothing below sees the finished
  // exchange.
  Exchange writer = std::move(*writer_);
  writer_.reset();
  if (completed) {
    Finish(writer, false);
    manager_.Reconnect().ReconnectSucceeded();
  } else {
    manager_.Log().Line("Write failed.");
    Finish(writer, true);
    // The reading connection goes too, so that both directions reconnect.
    if (reader_) ReaderFailed();
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Cleared before the sink is told, so a WriteBatch made from within the callback is accepted.
    writing_ = false;
  }
  if (completed) {
    Notify([](TransportSink& sink) { sink.OnWriteCompleted(); });
  } else {
    Notify([](TransportSink& sink) { sink.OnWriteFailed(); });
  }
}

template <typename Call>
void PosixDirectTransport::Notify(Call call) {
  TransportSink* sink = nullptr;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // After Stop no sink call is made, matching the promise that none follows Stop.
    if (sink_ == nullptr || stop_) return;
    sink = sink_;
    calling_ = true;
  }
  // The call runs outside the lock, so the sink may call back into the transport; calling_ is what
  // lets SetSink(nullptr) wait for it to return.
  call(*sink);
  {
    std::lock_guard<std::mutex> hold(lock_);
    calling_ = false;
  }
  idle_.notify_all();
}

}  // namespace

// POSIX has no HTTP tunnel: a stream maker is never used here.
std::unique_ptr<DirectTransport> MakeDirectTransport(ConnectionManager& manager,
                                                     std::function<SessionIdentity()> identity, TunnelStreamMaker) {
  // The stream maker argument is dropped here, so POSIX connections never use a tunnel.
  return std::make_unique<PosixDirectTransport>(manager, std::move(identity));
}

}  // namespace orv
