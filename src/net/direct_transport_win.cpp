// The Windows direct transport's relay connections: the completion handlers
// of the worker, the reading connection, batch writes and their short
// replies, the overlapped operations and the stop (see
// direct_transport_win.h for the ownership and thread rules).

#include "net/direct_transport_win.h"

#include <limits>
#include <memory>
#include <string>
#include <utility>

namespace orv::direct_win {
namespace {

constexpr DWORD kDrainWaitMs = 500;
constexpr int kDrainWaits = 10;  // at most 5 s for cancelled operations at Stop
constexpr std::size_t kStreamReadSize = 50'000;
constexpr std::size_t kReplyReadSize = 1'024;
constexpr std::size_t kReplyMoreSize = 4;
constexpr std::size_t kReplyCompleteAfter = 2;  // more than this many reply bytes end the exchange
constexpr std::size_t kBufferSlack = 5'000;

std::unique_ptr<IoOperation> NewRead(ConnectionLease connection, CompletionKind kind, std::size_t size) {
  auto op = std::make_unique<IoOperation>();
  op->connection = std::move(connection);
  op->kind = kind;
  op->wanted = size;
  op->buffer.resize(size + kBufferSlack);
  return op;
}

std::unique_ptr<IoOperation> NewWrite(ConnectionLease connection, CompletionKind kind, ByteView head, ByteView body) {
  auto op = std::make_unique<IoOperation>();
  op->connection = std::move(connection);
  op->kind = kind;
  op->direction = IoDirection::kWrite;
  op->wanted = head.size() + body.size();
  op->buffer.reserve(op->wanted + kBufferSlack);
  op->buffer.assign(head.begin(), head.end());
  op->buffer.insert(op->buffer.end(), body.begin(), body.end());
  return op;
}

}  // namespace

WinDirectTransport::WinDirectTransport(ConnectionManager& manager, std::function<SessionIdentity()> identity,
                                       const TunnelStreamMaker& http_stream)
    : manager_(manager), identity_(std::move(identity)) {
  if (!port_.Open()) {
    Log("Completion port could not be created: " + std::to_string(GetLastError()));
    return;
  }
  if (http_stream) stream_ = http_stream(StreamCallbacks());
  worker_.Start(
      port_, [this](const Completion& completion) { OnCompletion(completion); }, stopping_, manager_.Log());
}

// --- the worker ------------------------------------------------------------------

void WinDirectTransport::OnCompletion(const Completion& completion) {
  if (completion.overlapped != nullptr) {
    if (std::unique_ptr<IoOperation> op = Take(completion.overlapped)) {
      Dispatch(std::move(op), completion.ok, completion.count, completion.error);
    }
    return;
  }
  switch (completion.key) {
    case kHttpChunkKey:
      OnHttpChunk();
      break;
    case kHttpWrittenKey:
      Notify([](TransportSink& sink) { sink.OnWriteCompleted(); });
      break;
    case kHttpFailedKey:
      Notify([](TransportSink& sink) { sink.OnWriteFailed(); });
      break;
    default:
      break;
  }
}

void WinDirectTransport::Dispatch(std::unique_ptr<IoOperation> op, bool ok, DWORD count, DWORD error) {
  if (!ok) {
    Log("IOCP operation failed: " + std::to_string(error));
    if (op->kind == CompletionKind::kWriteExchange) {
      WriteExchangeFailed(std::move(op->connection));
    } else {
      ReadingLost(std::move(op->connection));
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
  Log("IOCP Data sent callback called for " + std::to_string(count) + " bytes transferred.");
  if (count == 0) return FinishWrite(std::move(op->connection), false, false);
  if (op->direction == IoDirection::kRead) return OnWriteReply(std::move(op), count);
  op->done += count;
  if (op->done < op->wanted) {
    Log("Continue ...");
    if (!Start(op)) FinishWrite(std::move(op->connection), false, false);
    return;
  }
  // Written: the relay's short reply tells that it took the batch.
  std::unique_ptr<IoOperation> reply =
      NewRead(std::move(op->connection), CompletionKind::kWriteExchange, kReplyReadSize);
  if (!Start(reply)) FinishWrite(std::move(reply->connection), true, false);
}

void WinDirectTransport::OnWriteReply(std::unique_ptr<IoOperation> op, DWORD count) {
  Log("Read op.");
  op->done += count;
  if (op->done > kReplyCompleteAfter) return FinishWrite(std::move(op->connection), true, true);
  op->wanted = op->done + kReplyMoreSize;
  if (!Start(op)) FinishWrite(std::move(op->connection), true, false);
}

// Ends a write exchange: the connection goes back to the pool (closed unless
// kept), and the sink hears how the batch went.
void WinDirectTransport::FinishWrite(ConnectionLease connection, bool completed, bool keep_connection) {
  if (keep_connection) {
    connection.Reset();
  } else {
    CloseAndRelease(std::move(connection));
  }
  if (completed) {
    manager_.Reconnect().ReconnectSucceeded();
    Notify([](TransportSink& sink) { sink.OnWriteCompleted(); });
  } else {
    Notify([](TransportSink& sink) { sink.OnWriteFailed(); });
  }
}

void WinDirectTransport::WriteExchangeFailed(ConnectionLease connection) {
  CloseAndRelease(std::move(connection));
  // Its pending read fails in turn, so that the reading side reconnects too.
  CloseReadingSocket();
  Notify([](TransportSink& sink) { sink.OnWriteFailed(); });
}

void WinDirectTransport::OnReading(std::unique_ptr<IoOperation> op, DWORD count) {
  Log("IOCP Data read callback called for " + std::to_string(count) + " bytes transferred.");
  if (count == 0) return ReadingLost(std::move(op->connection));
  manager_.Reconnect().ReconnectSucceeded();
  if (op->direction == IoDirection::kWrite) {
    op->done += count;
    std::unique_ptr<IoOperation> next =
        op->done < op->wanted ? std::move(op)
                              : NewRead(std::move(op->connection), CompletionKind::kReading, kStreamReadSize);
    if (!Start(next)) ReadingLost(std::move(next->connection));
    return;
  }
  // The next read is posted before the sink sees these bytes, so the relay
  // never waits for the frame layer.
  std::unique_ptr<IoOperation> next = NewRead(std::move(op->connection), CompletionKind::kReading, kStreamReadSize);
  const bool started = Start(next);
  const ByteView chunk = ByteView(op->buffer).first(count);
  Notify([chunk](TransportSink& sink) { sink.OnTransportBytes(chunk); });
  if (!started) ReadingLost(std::move(next->connection));
}

void WinDirectTransport::ReadingLost(ConnectionLease connection) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (reading_ == connection.Get()) reading_ = nullptr;
  }
  CloseAndRelease(std::move(connection));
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
      case ReadingStart::kStarted:
        manager_.Reconnect().ReconnectSucceeded();
        return true;
      // The prepare exchange has been through the reconnect policy already.
      case ReadingStart::kNoConnection:
        return false;
      case ReadingStart::kWriteFailed:
        if (Stopping() || !manager_.Reconnect().ReconnectAllowed()) return false;
        break;
    }
  }
}

ReadingStart WinDirectTransport::StartReading() {
  Log("Begin reading ...");
  ConnectionLease connection = manager_.PrepareConnection();
  if (!connection) return ReadingStart::kNoConnection;
  if (connection->socket == nullptr) {
    // An HTTP connection: the stream's read thread reads with a connection
    // of its own, so the pooled one goes back at once.
    const bool http = connection->http;
    connection.Reset();
    if (http && ReadThroughTunnel()) return ReadingStart::kStarted;
    Log("No direct connection for reading.");
    return ReadingStart::kNoConnection;
  }
  const Bytes request = BuildHeaderRequest(SessionOp::kReadFrames, identity_());
  Log("Writing: " + LoggableRequest(request));
  Connection* const held = connection.Get();
  {
    std::lock_guard<std::mutex> hold(lock_);
    reading_ = held;
  }
  if (Associate(*held)) {
    std::unique_ptr<IoOperation> op = NewWrite(std::move(connection), CompletionKind::kReading, request, {});
    if (Start(op)) return ReadingStart::kStarted;
    connection = std::move(op->connection);
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (reading_ == held) reading_ = nullptr;
  }
  CloseAndRelease(std::move(connection));
  return ReadingStart::kWriteFailed;
}

// --- writing ---------------------------------------------------------------------

bool WinDirectTransport::WriteBatch(ByteView batch) {
  constexpr auto kLargestBatch = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  if (!port_.Open() || Stopping() || batch.size() > kLargestBatch) return false;
  ConnectionLease connection = manager_.PrepareConnection();
  if (!connection) return false;
  if (connection->socket == nullptr) {
    const bool http = connection->http;
    connection.Reset();
    if (http) return WriteThroughTunnel(batch);
    Log("No direct connection for writing.");
    return false;
  }
  SendFramesHeader header;
  header.identity = identity_();
  header.length = static_cast<std::int32_t>(batch.size());
  std::unique_ptr<IoOperation> op =
      NewWrite(std::move(connection), CompletionKind::kWriteExchange, BuildSendFramesHeader(header), batch);
  Log("Writing: " + LoggableRequest(op->buffer));
  if (Associate(*op->connection) && Start(op)) return true;
  CloseAndRelease(std::move(op->connection));
  return false;
}

// --- operations and connections ----------------------------------------------------

bool WinDirectTransport::Start(std::unique_ptr<IoOperation>& op) {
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
  op = std::move(entry->second);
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
  if (port_.Associate(handle, kSocketKey)) return true;
  const DWORD error = GetLastError();
  if (error == ERROR_INVALID_PARAMETER) return true;
  manager_.Log().Line("Could not attach the socket to the completion port: " + std::to_string(error));
  return false;
}

void WinDirectTransport::CloseAndRelease(ConnectionLease connection) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    connection->Close();
  }
  connection.Reset();
}

void WinDirectTransport::CloseReadingSocket() {
  std::lock_guard<std::mutex> hold(lock_);
  if (reading_ != nullptr) reading_->Close();
}

// --- stopping --------------------------------------------------------------------

void WinDirectTransport::Stop() {
  std::call_once(stop_once_, [this] {
    stopping_.store(true);
    if (!port_.Open()) return;
    // The stream's threads post to the port and wait for the worker: they
    // end first, while the worker still runs.
    stream_stop_.Set();
    if (stream_) stream_->Stop();
    worker_.Stop();
    Drain();
    port_.Close();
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
    const Completion completion = port_.Wait(kDrainWaitMs);
    if (completion.overlapped == nullptr) continue;
    // The operation ends here, and its lease with it.
    Take(completion.overlapped).reset();
  }
  std::lock_guard<std::mutex> hold(lock_);
  Log("Operations still in flight at stop: " + std::to_string(pending_.size()));
  // The system may still write into them: they are left allocated.
  for (auto& entry : pending_) static_cast<void>(entry.second.release());
  pending_.clear();
}

}  // namespace orv::direct_win

namespace orv {

std::unique_ptr<DirectTransport> MakeDirectTransport(ConnectionManager& manager,
                                                     std::function<SessionIdentity()> identity,
                                                     TunnelStreamMaker http_stream) {
  return std::make_unique<direct_win::WinDirectTransport>(manager, std::move(identity), http_stream);
}

}  // namespace orv
