#pragma once
// Every connection to the relay: the pool, connecting directly (port 5000,
// 1,000 ms) or through the HTTP tunnel when that fails, the prepare request,
// and the request/answer exchanges of the request channel with their retry
// rules. The frame transports take their connections from here.
//
// Threads: any thread. The connect lock makes the direct-or-HTTP decision
// once; the pool has its own lock; exchanges run on the calling thread.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "base/clock.h"
#include "net/connection_pool.h"
#include "net/reconnect_policy.h"
#include "net/relay_channel.h"
#include "net/stream_socket.h"
#include "net/transfer_log.h"
#include "wire/payload_coding.h"
#include "wire/request_coding.h"

namespace orv {

// The HTTP branch of connecting and of the request channel (port 80). Until
// the tunnel exists the manager runs without one and every HTTP attempt
// fails.
class HttpTunnel {
 public:
  virtual ~HttpTunnel() = default;
  // Opens `connection` as an HTTP connection to `host` (http := true).
  virtual bool Connect(Connection& connection, const std::string& host, int& error) = 0;
  // One exchange on an open HTTP connection, with its own retries. It gets
  // the request as it travels (already coded when it is coded) and the
  // length of the answer as it travels; the manager decodes the answer.
  virtual bool RequestAnswer(Connection& connection, ByteView request, std::size_t answer_length, Bytes& answer,
                             ByteView extra_body, bool variable_length) = 0;
  // Any thread: makes an exchange blocked on `connection` return (the
  // manager has set connection.interrupted first). Harmless for a
  // connection that is not an HTTP one.
  virtual void Interrupt(const Connection& connection) = 0;
};

enum class ConnectionMode : std::int32_t { kUndecided = 0, kDirect = 2, kHttp = 3 };

class ConnectionManager final : public RelayChannel {
 public:
  static constexpr std::uint32_t kConnectTimeoutMs = 1000;
  static constexpr std::uint32_t kDataTimeoutMs = 10'000;
  static constexpr int kMaxCloseRetries = 4;

  // `codec` codes the requests that travel coded; `clock` times the pool's
  // reuse of idle connections.
  ConnectionManager(SocketApi& sockets, PayloadCodec& codec, ReconnectPolicy& reconnect, TransferLog& log, Clock& clock,
                    HttpTunnel* tunnel = nullptr);

  // Relay host 1 (direct connections and requests) and host 2 (the HTTP
  // read and send threads). Changing them closes the idle connections.
  void SetRelayHosts(const std::string& host1, const std::string& host2);
  std::string RelayHost1() const;
  std::string RelayHost2() const;
  // The port the direct connections use (5000; tests run relays elsewhere).
  void SetDirectPort(std::uint16_t port) { direct_port_ = port; }
  std::uint16_t DirectPort() const { return direct_port_; }

  // RelayChannel.
  ConnectionLease AcquireConnection() override { return pool_.Acquire(); }
  void Interrupt(Connection& connection) override;
  bool RequestAnswer(Connection& connection, ByteView request, std::size_t answer_length, Bytes& answer,
                     ByteView extra_body = {}, bool variable_length = false) override;

  // Opens the connection's handle: direct unless HTTP was chosen or forced.
  bool Connect(Connection& connection, bool force_http = false);
  // "Prepare & Get Connection": acquires a connection, sends the prepare
  // request when it has no handle, sets the data socket options. Empty when
  // it could not be prepared (the connection went back closed).
  [[nodiscard]] ConnectionLease PrepareConnection();
  // Closes the connection's handle (it stays taken).
  void Close(Connection& connection) { connection.Close(); }

  ConnectionMode Mode() const;
  ConnectionPool& Pool() { return pool_; }
  ReconnectPolicy& Reconnect() { return reconnect_; }
  TransferLog& Log() { return log_; }
  SocketApi& Sockets() { return sockets_; }
  // Ends everything at program end: blocked exchanges return (direct and
  // HTTP ones), idle connections close.
  void ShutdownAll();

 private:
  // How one send-and-receive over a direct connection ended.
  enum class ExchangeStep { kAnswered, kSendFailed, kClosed, kReceiveFailed, kBadLength };

  bool HttpConnect(Connection& connection, bool force_http);  // connect lock held
  std::unique_ptr<StreamSocket> ConnectTcp(const std::string& host, std::uint16_t port, std::uint32_t timeout_ms);
  std::optional<std::uint32_t> ResolveCached(const std::string& host);  // connect lock held
  // The connect/reconnect loop: the raw (still coded) answer, or false.
  bool ExchangeLoop(Connection& connection, const RelayRequest& request, ByteView extra_body, bool variable_length,
                    Bytes& raw_answer);
  ExchangeStep DirectExchange(Connection& connection, ByteView request, std::size_t answer_length, ByteView extra_body,
                              bool variable_length, Bytes& raw_answer);
  ExchangeStep ReceiveAnswer(StreamSocket& socket, std::size_t answer_length, bool variable_length, Bytes& raw_answer);
  // After a failure on `connection`: false when the exchange must end (an
  // interrupt, or the reconnect policy declines).
  bool MayRetry(Connection& connection);
  // Decodes a coded answer and hands the caller at most answer_length bytes.
  bool TakeAnswer(bool coded, std::size_t answer_length, Bytes raw_answer, Bytes& answer);

  SocketApi& sockets_;
  PayloadCodec& codec_;
  ReconnectPolicy& reconnect_;
  TransferLog& log_;
  HttpTunnel* tunnel_;
  ConnectionPool pool_;
  std::uint16_t direct_port_ = kDirectPort;

  mutable std::mutex connect_lock_;  // the mode decision and the name cache
  ConnectionMode mode_ = ConnectionMode::kUndecided;
  std::string cached_name_;
  std::uint32_t cached_address_ = 0;

  mutable std::mutex hosts_lock_;
  std::string host1_, host2_;
};

}  // namespace orv
