#pragma once
// The frame stream through the HTTP tunnel (port 80 through the user's
// proxy): a read thread repeating a GET for the frames the relay holds, and
// a send thread posting one batch at a time. Every request carries its relay
// request in the URL (tunnel_url.h); everything is written to the transfer
// log. The port of every connection is the session's HttpPort() (80).

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "base/event.h"
#include "net/connection_manager.h"
#include "net/direct_transport.h"
#include "net/session_link.h"
#include "net/wininet_session_win.h"
#include "wire/session_requests.h"

namespace orv {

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
  bool batch_waiting_ = false;    // the slot holds a batch the thread has not taken
  bool batch_in_flight_ = false;  // handed over, no callback yet
  Bytes slot_;
  Event data_ready_{ResetMode::kAuto};
};

}  // namespace orv
