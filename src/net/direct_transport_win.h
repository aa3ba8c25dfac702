#pragma once
// The Windows direct transport: the frame stream over direct relay
// connections, driven by an I/O completion port and its one worker thread
// (completion_port_win.h). This header is shared by the transport's own two
// files only: direct_transport_win.cpp (the relay connections) and
// direct_transport_tunnel_win.cpp (the HTTP tunnel's frame stream). Everyone
// else makes one with MakeDirectTransport (direct_transport.h).
//
// Every overlapped read or write is an IoOperation owned by `pending_` from
// the moment it is started until its completion is taken off the port; the
// system writes into its OVERLAPPED until then, so an operation is never
// freed earlier. Each connection the transport holds has exactly one
// operation in flight: the reading connection its request write or its
// current 50,000-byte read, a write exchange its batch write or the read of
// the relay's short reply. That operation holds the connection's lease, and
// hands it to the next operation on the connection; when none follows the
// lease ends and the connection goes back to the pool.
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
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "base/event.h"
#include "net/completion_port_win.h"
#include "net/direct_transport.h"

namespace orv::direct_win {

enum class CompletionKind { kWriteExchange = 3, kReading = 4 };
enum class IoDirection { kWrite = 1, kRead = 2 };

struct IoOperation {
  OVERLAPPED overlapped = {};
  SOCKET socket = INVALID_SOCKET;  // taken from the connection when started
  ConnectionLease connection;
  CompletionKind kind = CompletionKind::kReading;
  IoDirection direction = IoDirection::kRead;
  Bytes buffer;  // the requested size plus some slack
  std::size_t done = 0;
  std::size_t wanted = 0;
};

enum class ReadingStart { kStarted, kNoConnection, kWriteFailed };

class WinDirectTransport final : public DirectTransport {
 public:
  // Completion keys. Socket completions carry kSocketKey; the others are
  // posted (the worker's own end key is CompletionWorker::kEndKey).
  static constexpr ULONG_PTR kSocketKey = 1;
  static constexpr ULONG_PTR kHttpChunkKey = 10;
  static constexpr ULONG_PTR kHttpWrittenKey = 11;
  static constexpr ULONG_PTR kHttpFailedKey = 12;

  WinDirectTransport(ConnectionManager& manager, std::function<SessionIdentity()> identity,
                     const TunnelStreamMaker& http_stream);
  ~WinDirectTransport() override { Stop(); }

  void SetSink(TransportSink* sink) override {
    // Held by every callback: taking it means none is running.
    std::lock_guard<std::mutex> hold(sink_lock_);
    sink_ = sink;
  }

  bool BeginReading() override { return port_.Open() && ReadingLoop(); }
  bool WriteBatch(ByteView batch) override;
  bool UsesHttpTunnel() const override { return uses_http_.load(); }
  void Stop() override;

 private:
  // --- the HTTP tunnel's frame stream (direct_transport_tunnel_win.cpp) ---
  FrameStreamCallbacks StreamCallbacks();
  bool ReadThroughTunnel();
  void PostHttpChunk(ByteView chunk);  // the stream's read thread
  void OnHttpChunk();                  // the worker
  bool WriteThroughTunnel(ByteView batch);
  void PostNews(ULONG_PTR key);

  // --- worker ---
  void OnCompletion(const Completion& completion);
  void Dispatch(std::unique_ptr<IoOperation> op, bool ok, DWORD count, DWORD error);
  void OnWriteExchange(std::unique_ptr<IoOperation> op, DWORD count);
  void OnWriteReply(std::unique_ptr<IoOperation> op, DWORD count);
  void OnReading(std::unique_ptr<IoOperation> op, DWORD count);
  void WriteExchangeFailed(ConnectionLease connection);
  void ReadingLost(ConnectionLease connection);
  void FinishWrite(ConnectionLease connection, bool completed, bool keep_connection);

  // --- reading connection ---
  bool ReadingLoop();
  ReadingStart StartReading();

  // --- operations and connections ---
  // True: `op` is in flight (and null here). False: it was not started and
  // is handed back with its lease.
  bool Start(std::unique_ptr<IoOperation>& op);
  std::unique_ptr<IoOperation> Take(OVERLAPPED* overlapped);
  bool Associate(Connection& connection);
  // Closes the connection under lock_, then ends its lease outside it.
  void CloseAndRelease(ConnectionLease connection);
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
  CompletionPort port_;  // closed by Stop
  std::atomic<bool> stopping_{false};
  CompletionWorker worker_;
  std::once_flag stop_once_;

  std::mutex sink_lock_;
  TransportSink* sink_ = nullptr;

  std::mutex begin_lock_;  // one reading connection is opened at a time

  std::mutex lock_;
  std::unordered_map<OVERLAPPED*, std::unique_ptr<IoOperation>> pending_;
  Connection* reading_ = nullptr;  // observed only: its operation holds the lease

  std::unique_ptr<TunnelFrameStream> stream_;  // created before the worker, stopped before it ends
  std::atomic<bool> uses_http_{false};
  std::atomic<bool> http_reading_{false};
  std::mutex chunk_lock_;
  Bytes http_chunk_;  // the body the read thread waits with; taken by the worker
  Event chunk_taken_{ResetMode::kAuto};
  Event stream_stop_{ResetMode::kManual};
};

}  // namespace orv::direct_win
