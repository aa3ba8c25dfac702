// The frame stream over direct relay connections, driven by an I/O
// completion port and one worker thread of above-normal priority.
//
// Every overlapped read or write is an IoOperation owned by `pending_` from
// the moment it is started until its completion is taken off the port; the
// system writes into its OVERLAPPED until then, so an operation is never
// freed earlier. Each connection the transport holds has exactly one
// operation in flight: the reading connection its request write or its
// current 50,000-byte read, a write exchange its batch write or the read of
// the relay's short reply.
//
// HTTP connections (port 80) carry their frames through the tunnel's frame
// stream instead: its read thread hands each GET body to the worker (posted
// with key 10) and waits until the sink has taken it; its send thread's
// verdicts on a batch are posted too, so every sink call still comes on the
// worker.
//
// Threads: the worker makes every sink call and runs every completion
// handler, including the reconnects of the reading connection. WriteBatch
// runs on the caller's thread (the delivery window's sender); BeginReading on
// the caller's or, after a failure, on the worker. Stop stops the stream and
// then joins the worker, so it is never called from a sink callback. `lock_` guards `pending_`,
// the reading connection and every touch of a held connection's socket; it
// is never held while calling the pool, the reconnect policy or the sink
// (only the transfer log, whose lock is taken last, may be written under it).
// The manager must outlive the transport.

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

#include "base/event.h"
#include "base/scoped_handle_win.h"
#include "net/direct_transport.h"

namespace orv {
namespace {

using CreatePortFn = HANDLE(WINAPI*)(HANDLE, HANDLE, ULONG_PTR, DWORD);
using GetCompletionFn = BOOL(WINAPI*)(HANDLE, LPDWORD, PULONG_PTR, LPOVERLAPPED*, DWORD);
using PostCompletionFn = BOOL(WINAPI*)(HANDLE, DWORD, ULONG_PTR, LPOVERLAPPED);

// The completion-port functions, looked up in kernel32 at run time.
struct PortFunctions {
  CreatePortFn create = nullptr;
  GetCompletionFn get = nullptr;
  PostCompletionFn post = nullptr;

  bool Usable() const { return create && get && post; }
};

PortFunctions LoadPortFunctions() {
  const HMODULE kernel = GetModuleHandleA("kernel32.dll");
  PortFunctions functions;
  functions.create = SystemFunction<CreatePortFn>(kernel, "CreateIoCompletionPort");
  functions.get = SystemFunction<GetCompletionFn>(kernel, "GetQueuedCompletionStatus");
  functions.post = SystemFunction<PostCompletionFn>(kernel, "PostQueuedCompletionStatus");
  return functions;
}

// Completion keys. Socket completions carry kSocketKey; the others are posted.
constexpr ULONG_PTR kSocketKey = 1;
constexpr ULONG_PTR kEndKey = 3;
constexpr ULONG_PTR kHttpChunkKey = 10;
constexpr ULONG_PTR kHttpWrittenKey = 11;
constexpr ULONG_PTR kHttpFailedKey = 12;

constexpr DWORD kWaitMs = 500;
constexpr int kDrainWaits = 10;  // at most 5 s for cancelled operations at Stop
constexpr std::size_t kStreamReadSize = 50'000;
constexpr std::size_t kReplyReadSize = 1'024;
constexpr std::size_t kReplyMoreSize = 4;
constexpr std::size_t kReplyCompleteAfter = 2;  // more than this many reply bytes end the exchange
constexpr std::size_t kBufferSlack = 5'000;

enum class CompletionKind { kWriteExchange = 3, kReading = 4 };
enum class IoDirection { kWrite = 1, kRead = 2 };

struct IoOperation {
  OVERLAPPED overlapped = {};
  SOCKET socket = INVALID_SOCKET;  // taken from the connection when started
  Connection* connection = nullptr;
  CompletionKind kind = CompletionKind::kReading;
  IoDirection direction = IoDirection::kRead;
  Bytes buffer;  // the requested size plus kBufferSlack
  std::size_t done = 0;
  std::size_t wanted = 0;
};

std::unique_ptr<IoOperation> NewRead(Connection& connection, CompletionKind kind, std::size_t size) {
  auto op = std::make_unique<IoOperation>();
  op->connection = &connection;
  op->kind = kind;
  op->wanted = size;
  op->buffer.resize(size + kBufferSlack);
  return op;
}

std::unique_ptr<IoOperation> NewWrite(Connection& connection, CompletionKind kind, ByteView head, ByteView body) {
  auto op = std::make_unique<IoOperation>();
  op->connection = &connection;
  op->kind = kind;
  op->direction = IoDirection::kWrite;
  op->wanted = head.size() + body.size();
  op->buffer.reserve(op->wanted + kBufferSlack);
  op->buffer.assign(head.begin(), head.end());
  op->buffer.insert(op->buffer.end(), body.begin(), body.end());
  return op;
}

enum class ReadingStart { kStarted, kNoConnection, kWriteFailed };

class WinDirectTransport final : public DirectTransport {
 public:
  WinDirectTransport(ConnectionManager& manager, std::function<SessionIdentity()> identity,
                     const TunnelStreamMaker& http_stream)
      : manager_(manager),
        identity_(std::move(identity)),
        ports_(LoadPortFunctions()),
        port_(ports_.Usable() ? ports_.create(INVALID_HANDLE_VALUE, nullptr, 0, 1) : nullptr) {
    if (port_ == nullptr) {
      Log("Completion port could not be created: " + std::to_string(GetLastError()));
      return;
    }
    if (http_stream) stream_ = http_stream(StreamCallbacks());
    worker_ = std::thread([this] { Run(); });
  }

  ~WinDirectTransport() override { Stop(); }

  void SetSink(TransportSink* sink) override {
    // Held by every callback: taking it means none is running.
    std::lock_guard<std::mutex> hold(sink_lock_);
    sink_ = sink;
  }

  bool BeginReading() override { return port_ != nullptr && ReadingLoop(); }
  bool WriteBatch(ByteView batch) override;
  bool UsesHttpTunnel() const override { return uses_http_.load(); }
  void Stop() override;

 private:
  // --- the HTTP tunnel's frame stream ---
  FrameStreamCallbacks StreamCallbacks();
  bool ReadThroughTunnel();
  void PostHttpChunk(ByteView chunk);  // the stream's read thread
  void OnHttpChunk();                  // the worker
  bool WriteThroughTunnel(ByteView batch);
  void PostNews(ULONG_PTR key);

  // --- worker ---
  void Run();
  void Dispatch(std::unique_ptr<IoOperation> op, bool ok, DWORD count, DWORD error);
  void OnWriteExchange(std::unique_ptr<IoOperation> op, DWORD count);
  void OnWriteReply(std::unique_ptr<IoOperation> op, DWORD count);
  void OnReading(std::unique_ptr<IoOperation> op, DWORD count);
  void WriteExchangeFailed(Connection& connection);
  void ReadingLost(Connection& connection);
  void FinishWrite(Connection& connection, bool completed, bool keep_connection);

  // --- reading connection ---
  bool ReadingLoop();
  ReadingStart StartReading();

  // --- operations and connections ---
  bool Start(std::unique_ptr<IoOperation> op);
  std::unique_ptr<IoOperation> Take(OVERLAPPED* overlapped);
  bool Associate(Connection& connection);
  void CloseAndRelease(Connection& connection);
  void CloseReadingSocket();
  void Drain();
  bool Stopping() const { return stopping_.load(); }
  void Log(const std::string& text) { manager_.Log().Line(text); }

  template <typename Call>
  void Notify(Call call) {
    std::lock_guard<std::mutex> hold(sink_lock_);
    if (sink_ != nullptr) call(*sink_);
  }

  ConnectionManager& manager_;
  const std::function<SessionIdentity()> identity_;
  const PortFunctions ports_;
  const HANDLE port_;  // closed by Stop, never reset
  std::thread worker_;
  std::atomic<bool> stopping_{false};
  std::once_flag stop_once_;

  std::mutex sink_lock_;
  TransportSink* sink_ = nullptr;

  std::mutex begin_lock_;  // one reading connection is opened at a time

  std::mutex lock_;
  std::unordered_map<OVERLAPPED*, std::unique_ptr<IoOperation>> pending_;
  Connection* reading_ = nullptr;

  std::unique_ptr<TunnelFrameStream> stream_;  // created before the worker, stopped before it ends
  std::atomic<bool> uses_http_{false};
  std::atomic<bool> http_reading_{false};
  std::mutex chunk_lock_;
  Bytes http_chunk_;  // the body the read thread waits with; taken by the worker
  Event chunk_taken_{ResetMode::kAuto};
  Event stream_stop_{ResetMode::kManual};
};

// --- the worker ------------------------------------------------------------------

void WinDirectTransport::Run() {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
  for (;;) {
    DWORD count = 0;
    ULONG_PTR key = 0;
    OVERLAPPED* overlapped = nullptr;
    const BOOL ok = ports_.get(port_, &count, &key, &overlapped, kWaitMs);
    const DWORD error = ok ? 0 : GetLastError();
    if (overlapped != nullptr) {
      if (std::unique_ptr<IoOperation> op = Take(overlapped)) Dispatch(std::move(op), ok != FALSE, count, error);
      continue;
    }
    if (!ok) {
      if (error == WAIT_TIMEOUT && !Stopping()) continue;
      if (error != WAIT_TIMEOUT) Log("IOCP wait failed: " + std::to_string(error));
      return;
    }
    switch (key) {
      case kEndKey: return;
      case kHttpChunkKey: OnHttpChunk(); break;
      case kHttpWrittenKey: Notify([](TransportSink& sink) { sink.OnWriteCompleted(); }); break;
      case kHttpFailedKey: Notify([](TransportSink& sink) { sink.OnWriteFailed(); }); break;
      default: break;
    }
  }
}

void WinDirectTransport::Dispatch(std::unique_ptr<IoOperation> op, bool ok, DWORD count, DWORD error) {
  Connection& connection = *op->connection;
  if (!ok) {
    Log("IOCP operation failed: " + std::to_string(error));
    if (op->kind == CompletionKind::kWriteExchange) {
      WriteExchangeFailed(connection);
    } else {
      ReadingLost(connection);
    }
    return;
  }
  if (op->kind == CompletionKind::kWriteExchange) {
    OnWriteExchange(std::move(op), count);
  } else {
    OnReading(std::move(op), count);
  }
}

void WinDirectTransport::OnWriteExchange(std::unique_ptr<IoOperation> op, DWORD count) {
  Connection& connection = *op->connection;
  Log("IOCP Data sent callback called for " + std::to_string(count) + " bytes transferred.");
  if (count == 0) return FinishWrite(connection, false, false);
  if (op->direction == IoDirection::kRead) return OnWriteReply(std::move(op), count);
  op->done += count;
  if (op->done < op->wanted) {
    Log("Continue ...");
    if (!Start(std::move(op))) FinishWrite(connection, false, false);
    return;
  }
  // Written: the relay's short reply tells that it took the batch.
  if (!Start(NewRead(connection, CompletionKind::kWriteExchange, kReplyReadSize))) {
    FinishWrite(connection, true, false);
  }
}

void WinDirectTransport::OnWriteReply(std::unique_ptr<IoOperation> op, DWORD count) {
  Connection& connection = *op->connection;
  Log("Read op.");
  op->done += count;
  if (op->done > kReplyCompleteAfter) return FinishWrite(connection, true, true);
  op->wanted = op->done + kReplyMoreSize;
  if (!Start(std::move(op))) FinishWrite(connection, true, false);
}

// Ends a write exchange: the connection goes back to the pool (closed unless
// kept), and the sink hears how the batch went.
void WinDirectTransport::FinishWrite(Connection& connection, bool completed, bool keep_connection) {
  if (keep_connection) {
    manager_.ReleaseConnection(connection);
  } else {
    CloseAndRelease(connection);
  }
  if (completed) {
    manager_.Reconnect().ReconnectSucceeded();
    Notify([](TransportSink& sink) { sink.OnWriteCompleted(); });
  } else {
    Notify([](TransportSink& sink) { sink.OnWriteFailed(); });
  }
}

void WinDirectTransport::WriteExchangeFailed(Connection& connection) {
  CloseAndRelease(connection);
  // Its pending read fails in turn, so that the reading side reconnects too.
  CloseReadingSocket();
  Notify([](TransportSink& sink) { sink.OnWriteFailed(); });
}

void WinDirectTransport::OnReading(std::unique_ptr<IoOperation> op, DWORD count) {
  Connection& connection = *op->connection;
  Log("IOCP Data read callback called for " + std::to_string(count) + " bytes transferred.");
  if (count == 0) return ReadingLost(connection);
  manager_.Reconnect().ReconnectSucceeded();
  if (op->direction == IoDirection::kWrite) {
    op->done += count;
    const bool started = op->done < op->wanted ? Start(std::move(op))
                                               : Start(NewRead(connection, CompletionKind::kReading, kStreamReadSize));
    if (!started) ReadingLost(connection);
    return;
  }
  // The next read is posted before the sink sees these bytes, so the relay
  // never waits for the frame layer.
  const bool next = Start(NewRead(connection, CompletionKind::kReading, kStreamReadSize));
  const ByteView chunk = ByteView(op->buffer).first(count);
  Notify([chunk](TransportSink& sink) { sink.OnTransportBytes(chunk); });
  if (!next) ReadingLost(connection);
}

void WinDirectTransport::ReadingLost(Connection& connection) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (reading_ == &connection) reading_ = nullptr;
  }
  CloseAndRelease(connection);
  if (!Stopping() && manager_.Reconnect().ReconnectAllowed()) ReadingLoop();
}

// --- the reading connection ------------------------------------------------------

bool WinDirectTransport::ReadingLoop() {
  std::lock_guard<std::mutex> one_at_a_time(begin_lock_);
  for (;;) {
    if (Stopping()) return false;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (reading_ != nullptr) return true;  // opened meanwhile by another thread
    }
    switch (StartReading()) {
      case ReadingStart::kStarted: manager_.Reconnect().ReconnectSucceeded(); return true;
      // The prepare exchange has been through the reconnect policy already.
      case ReadingStart::kNoConnection: return false;
      case ReadingStart::kWriteFailed:
        if (Stopping() || !manager_.Reconnect().ReconnectAllowed()) return false;
        break;
    }
  }
}

ReadingStart WinDirectTransport::StartReading() {
  Log("Begin reading ...");
  Connection* connection = manager_.PrepareConnection();
  if (connection == nullptr) return ReadingStart::kNoConnection;
  if (connection->socket == nullptr) {
    // An HTTP connection: the stream's read thread reads with a connection
    // of its own, so the pooled one goes back at once.
    const bool http = connection->http;
    manager_.ReleaseConnection(*connection);
    if (http && ReadThroughTunnel()) return ReadingStart::kStarted;
    Log("No direct connection for reading.");
    return ReadingStart::kNoConnection;
  }
  const Bytes request = BuildHeaderRequest(SessionOp::kReadFrames, identity_());
  Log("Writing: " + LoggableRequest(request));
  {
    std::lock_guard<std::mutex> hold(lock_);
    reading_ = connection;
  }
  if (Associate(*connection) && Start(NewWrite(*connection, CompletionKind::kReading, request, {}))) {
    return ReadingStart::kStarted;
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (reading_ == connection) reading_ = nullptr;
  }
  CloseAndRelease(*connection);
  return ReadingStart::kWriteFailed;
}

// --- writing ---------------------------------------------------------------------

bool WinDirectTransport::WriteBatch(ByteView batch) {
  constexpr auto kLargestBatch = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  if (port_ == nullptr || Stopping() || batch.size() > kLargestBatch) return false;
  Connection* connection = manager_.PrepareConnection();
  if (connection == nullptr) return false;
  if (connection->socket == nullptr) {
    const bool http = connection->http;
    manager_.ReleaseConnection(*connection);
    if (http) return WriteThroughTunnel(batch);
    Log("No direct connection for writing.");
    return false;
  }
  SendFramesHeader header;
  header.identity = identity_();
  header.length = static_cast<std::int32_t>(batch.size());
  std::unique_ptr<IoOperation> op =
      NewWrite(*connection, CompletionKind::kWriteExchange, BuildSendFramesHeader(header), batch);
  Log("Writing: " + LoggableRequest(op->buffer));
  if (Associate(*connection) && Start(std::move(op))) return true;
  CloseAndRelease(*connection);
  return false;
}

// --- the HTTP tunnel's frame stream ---------------------------------------------------

FrameStreamCallbacks WinDirectTransport::StreamCallbacks() {
  FrameStreamCallbacks callbacks;
  callbacks.written = [this] { PostNews(kHttpWrittenKey); };
  callbacks.failed = [this] { PostNews(kHttpFailedKey); };
  return callbacks;
}

// Once per transport: the read thread then keeps its GETs going (and
// reconnects) by itself.
bool WinDirectTransport::ReadThroughTunnel() {
  if (!stream_) return false;
  uses_http_ = true;
  if (http_reading_.exchange(true)) return true;
  return stream_->StartReading([this](ByteView chunk) { PostHttpChunk(chunk); });
}

// The chunk is copied, so that the read thread may drop its body as soon as
// it is told to stop, whether or not the worker has come to it.
void WinDirectTransport::PostHttpChunk(ByteView chunk) {
  if (stream_stop_.IsSet()) return;
  {
    std::lock_guard<std::mutex> hold(chunk_lock_);
    http_chunk_.assign(chunk.begin(), chunk.end());
  }
  if (!ports_.post(port_, static_cast<DWORD>(chunk.size()), kHttpChunkKey, nullptr)) {
    Log("Could not post the HTTP chunk: " + std::to_string(GetLastError()));
    return;
  }
  Event::WaitFirst(chunk_taken_, stream_stop_, Event::kInfinite);
}

void WinDirectTransport::OnHttpChunk() {
  Bytes chunk;
  {
    std::lock_guard<std::mutex> hold(chunk_lock_);
    chunk.swap(http_chunk_);
  }
  const ByteView bytes(chunk);
  Notify([bytes](TransportSink& sink) { sink.OnTransportBytes(bytes); });
  chunk_taken_.Set();
}

bool WinDirectTransport::WriteThroughTunnel(ByteView batch) {
  if (!stream_) {
    Log("No HTTP frame stream for writing.");
    return false;
  }
  uses_http_ = true;
  return stream_->WriteBatch(batch);
}

void WinDirectTransport::PostNews(ULONG_PTR key) {
  if (!ports_.post(port_, 0, key, nullptr)) Log("Could not post the HTTP news: " + std::to_string(GetLastError()));
}

// --- operations and connections ----------------------------------------------------

bool WinDirectTransport::Start(std::unique_ptr<IoOperation> op) {
  std::lock_guard<std::mutex> hold(lock_);
  Connection& connection = *op->connection;
  if (Stopping() || connection.socket == nullptr) return false;
  IoOperation& started = *op;
  started.socket = static_cast<SOCKET>(connection.socket->NativeHandle());
  started.overlapped = {};
  WSABUF piece;
  piece.buf = reinterpret_cast<char*>(started.buffer.data() + started.done);
  piece.len = static_cast<ULONG>(started.wanted - started.done);
  const auto entry = pending_.emplace(&started.overlapped, std::move(op)).first;
  DWORD flags = 0;
  const int result = started.direction == IoDirection::kWrite
                         ? WSASend(started.socket, &piece, 1, nullptr, 0, &started.overlapped, nullptr)
                         : WSARecv(started.socket, &piece, 1, nullptr, &flags, &started.overlapped, nullptr);
  if (result == 0) return true;
  const int error = WSAGetLastError();
  if (error == WSA_IO_PENDING) return true;
  pending_.erase(entry);
  manager_.Log().Line("Could not start overlapped I/O: " + std::to_string(error));
  return false;
}

std::unique_ptr<IoOperation> WinDirectTransport::Take(OVERLAPPED* overlapped) {
  std::lock_guard<std::mutex> hold(lock_);
  const auto entry = pending_.find(overlapped);
  if (entry == pending_.end()) return nullptr;
  std::unique_ptr<IoOperation> op = std::move(entry->second);
  pending_.erase(entry);
  return op;
}

// A pooled connection comes back to this transport after serving requests;
// its socket was tied to the port on its first use, and a second attempt is
// refused with ERROR_INVALID_PARAMETER.
bool WinDirectTransport::Associate(Connection& connection) {
  std::lock_guard<std::mutex> hold(lock_);
  if (Stopping() || connection.socket == nullptr) return false;
  const auto handle = reinterpret_cast<HANDLE>(connection.socket->NativeHandle());
  if (ports_.create(handle, port_, kSocketKey, 0) != nullptr) return true;
  const DWORD error = GetLastError();
  if (error == ERROR_INVALID_PARAMETER) return true;
  manager_.Log().Line("Could not attach the socket to the completion port: " + std::to_string(error));
  return false;
}

void WinDirectTransport::CloseAndRelease(Connection& connection) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    connection.Close();
  }
  manager_.ReleaseConnection(connection);
}

void WinDirectTransport::CloseReadingSocket() {
  std::lock_guard<std::mutex> hold(lock_);
  if (reading_ != nullptr) reading_->Close();
}

// --- stopping --------------------------------------------------------------------

void WinDirectTransport::Stop() {
  std::call_once(stop_once_, [this] {
    stopping_.store(true);
    if (port_ == nullptr) return;
    // The stream's threads post to the port and wait for the worker: they
    // end first, while the worker still runs.
    stream_stop_.Set();
    if (stream_) stream_->Stop();
    if (worker_.joinable()) {
      // The worker also leaves at its next time-out once stopping_ is set.
      ports_.post(port_, 0, kEndKey, nullptr);
      worker_.join();
    }
    Drain();
    CloseHandle(port_);
  });
}

// Closing the sockets cancels what is still in flight; each cancelled
// operation is freed only once its completion came off the port.
void WinDirectTransport::Drain() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& entry : pending_) entry.second->connection->Close();
    reading_ = nullptr;
  }
  for (int wait = 0; wait < kDrainWaits; ++wait) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (pending_.empty()) return;
    }
    DWORD count = 0;
    ULONG_PTR key = 0;
    OVERLAPPED* overlapped = nullptr;
    ports_.get(port_, &count, &key, &overlapped, kWaitMs);
    if (overlapped == nullptr) continue;
    if (std::unique_ptr<IoOperation> op = Take(overlapped)) manager_.ReleaseConnection(*op->connection);
  }
  std::lock_guard<std::mutex> hold(lock_);
  Log("Operations still in flight at stop: " + std::to_string(pending_.size()));
  // The system may still write into them: they are left allocated.
  for (auto& entry : pending_) static_cast<void>(entry.second.release());
  pending_.clear();
}

}  // namespace

std::unique_ptr<DirectTransport> MakeDirectTransport(ConnectionManager& manager,
                                                     std::function<SessionIdentity()> identity,
                                                     TunnelStreamMaker http_stream) {
  return std::make_unique<WinDirectTransport>(manager, std::move(identity), http_stream);
}

}  // namespace orv
