#pragma once
// The HTTP tunnel to the relay (port 80 through the user's proxy), used once
// direct connections have failed: request/answer exchanges as one POST per
// request (WinHttpTunnel, the manager's HTTP branch), and the frame stream as
// a read thread repeating a GET and a send thread posting one batch at a
// time (HttpFrameStream). Every request carries its relay request in the
// URL (tunnel_url.h); everything is written to the transfer log.
//
// The port of every connection is the session's HttpPort() (80).

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "base/event.h"
#include "net/connection_manager.h"
#include "net/direct_transport.h"
#include "net/wininet_session_win.h"
#include "protocol/session_link.h"
#include "protocol/session_requests.h"

namespace orv {

// Threads: a Connection is used by the thread that acquired it; Interrupt
// may come from any thread. The session, the policy and the random source
// must outlive the tunnel.
class WinHttpTunnel final : public HttpTunnel {
 public:
  static constexpr int kMaxBadLengths = 3;
  static constexpr std::size_t kReadPiece = 8'192;

  WinHttpTunnel(WinInetSession& session, ReconnectPolicy& reconnect, RandomSource& random);

  // Opens an HTTP connection to `host` for `connection` (http := true,
  // port := 80). WinINet connects lazily, so this fails only for bad input.
  bool Connect(Connection& connection, const std::string& host, int& error) override;
  // One exchange: POST of the tunnel URL with `extra_body`, the answer
  // decoded from base64. Reconnects while the reconnect policy agrees;
  // three answers of the wrong length fail it.
  bool RequestAnswer(Connection& connection, ByteView request, std::size_t answer_length, Bytes& answer,
                     ByteView extra_body, bool variable_length) override;
  // Closes the connection's handle so that a blocked exchange on it returns
  // (the caller sets connection.interrupted first).
  void Interrupt(const Connection& connection) override;

 private:
  enum class Round { kAnswered, kFailed, kFatal, kBadLength };
  struct Slot {
    SharedInternet handle;
    std::string host;  // the holder's thread only
  };

  bool Reopen(Slot& slot);
  Round Exchange(HINTERNET handle, ByteView request, std::size_t answer_length, Bytes& answer, ByteView extra_body,
                 bool variable_length);
  Round TakeAnswer(const std::string& body, std::size_t answer_length, Bytes& answer, bool variable_length);

  WinInetSession& session_;
  ReconnectPolicy& reconnect_;
  RandomSource& random_;
  TransferLog& log_;
  std::array<Slot, ConnectionPool::kSlots> slots_;
};

// Threads: its own read thread and send thread; StartReading, WriteBatch
// and Stop may be called from any thread. Stop wakes both threads (their
// handles are closed) and joins them; nothing is suspended or killed.
// Everything passed in must outlive the stream.
class HttpFrameStream final : public TunnelFrameStream {
 public:
  static constexpr std::size_t kStreamPiece = 32'768;
  static constexpr std::size_t kBodyMax = 4u << 20;  // a frame GET or a batch answer

  // `host2` is asked for relay host 2 at every connect, `identity` for the
  // session numbers and own id at every request. `session` is told when a
  // thread gives up by itself (the session ends with all reason bits).
  HttpFrameStream(WinInetSession& http, ReconnectPolicy& reconnect, SessionLink& session, RandomSource& random,
                  std::function<std::string()> host2, std::function<SessionIdentity()> identity,
                  FrameStreamCallbacks callbacks);
  ~HttpFrameStream() override;
  HttpFrameStream(const HttpFrameStream&) = delete;
  HttpFrameStream& operator=(const HttpFrameStream&) = delete;

  // Starts the read thread (once). False when it runs already or after Stop.
  bool StartReading(Deliver deliver) override;
  // Copies the batch for the send thread (started by the first batch) and
  // returns. True: exactly one of written / failed follows (none after
  // Stop). False: the send thread has ended, or a batch is still in flight.
  bool WriteBatch(ByteView batch) override;
  // Idempotent.
  void Stop() override;

 private:
  enum class SendResult { kWritten, kRetry, kEnd };

  void ReadLoop();
  bool ReadRound();  // false: the thread ends
  void SendLoop();
  bool TakeBatch(Bytes& batch);
  SendResult SendRound(const Bytes& batch);
  SendResult ReadSendAnswer(HINTERNET request);
  SendResult AfterSendFailure();
  // After a failed batch: the policy's verdict; on kRetry the batch is
  // reported failed (to be written again).
  SendResult WriteAgainIfAllowed();
  // Clears the in-flight mark, then calls `written` or `failed`.
  void ReportWrite(bool written);
  // The send thread's end: a batch still in flight is reported failed.
  void FinishSending(bool gave_up);
  // Opens `target` to relay host 2 unless it is open; false after Stop.
  bool EnsureConnected(SharedInternet& target, const char* password_line);
  void ThreadGaveUp();
  void LogDisconnect(SharedInternet& connection);

  WinInetSession& http_;
  ReconnectPolicy& reconnect_;
  SessionLink& session_;
  RandomSource& random_;
  TransferLog& log_;
  const std::function<std::string()> host2_;
  const std::function<SessionIdentity()> identity_;
  const FrameStreamCallbacks callbacks_;
  Deliver deliver_;

  std::atomic<bool> stop_{false};
  SharedInternet read_connection_, read_request_;
  SharedInternet send_connection_, send_request_;

  std::mutex lock_;  // the threads' start and the hand-over slot
  std::thread read_thread_, send_thread_;
  bool send_ended_ = false;
  bool batch_waiting_ = false;  // the slot holds a batch the thread has not taken
  bool batch_in_flight_ = false;  // handed over, no callback yet
  Bytes slot_;
  Event data_ready_{ResetMode::kAuto};
};

}  // namespace orv
