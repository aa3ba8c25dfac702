#pragma once
// The HTTP tunnel to the relay (port 80 through the user's proxy), used once
// direct connections have failed: request/answer exchanges as one POST per
// request (WinHttpTunnel, the manager's HTTP branch). The frame stream over
// the same tunnel is HttpFrameStream (http_frame_stream_win.h). Every request
// carries its relay request in the URL (tunnel_url.h); everything is written
// to the transfer log.
//
// The port of every connection is the session's HttpPort() (80).

#include <array>
#include <cstdint>
#include <string>

#include "net/connection_manager.h"
#include "net/wininet_session_win.h"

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
  // Closes the connection's request under way so that a blocked exchange
  // returns (the caller sets connection.interrupted first). The connection
  // handle stays with the holder's thread (see SharedInternet).
  void Interrupt(const Connection& connection) override;

 private:
  enum class Round { kAnswered, kFailed, kFatal, kBadLength };
  struct Slot {
    SharedInternet handle;   // the connection: opened and closed by the holder's thread
    SharedInternet request;  // the POST under way, which Interrupt closes
    std::string host;        // the holder's thread only
  };

  bool Reopen(Slot& slot);
  Round Exchange(Slot& slot, const Connection& holder, ByteView request, std::size_t answer_length, Bytes& answer,
                 ByteView extra_body, bool variable_length);
  Round TakeAnswer(const std::string& body, std::size_t answer_length, Bytes& answer, bool variable_length);

  WinInetSession& session_;
  ReconnectPolicy& reconnect_;
  RandomSource& random_;
  TransferLog& log_;
  std::array<Slot, ConnectionPool::kSlots> slots_;
};

}  // namespace orv
