#pragma once
// A tiny blocking client for the relay tests and the load generator: POSIX
// sockets over loopback, the request builders of the portable core, and a
// frame builder. Every read has a time-out, so a broken relay fails a test
// instead of hanging it. One object per connection; not thread-safe.

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "base/byte_io.h"
#include "wire/key_exchange.h"
#include "wire/session_requests.h"

namespace orv::test {

class TestConnection {
 public:
  TestConnection() = default;
  ~TestConnection();
  TestConnection(TestConnection&& other) noexcept;
  TestConnection& operator=(TestConnection&& other) noexcept;
  TestConnection(const TestConnection&) = delete;
  TestConnection& operator=(const TestConnection&) = delete;

  // `from`, when given, is the local address to connect from (any of
  // 127.0.0.0/8 on loopback: a second host as the relay sees it).
  bool Connect(std::string_view address, std::uint16_t port, std::string_view from = {});
  bool Send(ByteView bytes);
  // Exactly `size` bytes, or nothing after `timeout_ms` or a close.
  std::optional<Bytes> Receive(std::size_t size, int timeout_ms = 5000);
  // Whatever arrives within `timeout_ms` (empty when nothing did).
  Bytes ReceiveSome(std::size_t max, int timeout_ms);
  // True when the peer closed the connection within `timeout_ms`.
  bool ClosedByPeer(int timeout_ms);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // The port this end of the connection is bound to (0 when closed).
  std::uint16_t LocalPort() const;

  // Sends a request and reads an answer of `answer_size` bytes.
  std::optional<Bytes> Exchange(ByteView request, std::size_t answer_size, int timeout_ms = 5000);

 private:
  int fd_ = -1;
};

struct HttpResult {
  int status = 0;
  std::string body;
};

// One HTTP/1.1 request on a new connection (Connection: close).
std::optional<HttpResult> HttpCall(std::string_view address, std::uint16_t port, std::string_view method,
                                   std::string_view target, std::string_view body = {}, int timeout_ms = 10000,
                                   std::string_view from = {});
// "/req?" + base64 of the request + ":" + a number.
std::string TunnelTarget(ByteView request);

// A participant's side of a join: its key pair and, after the join, its
// identity and the session key.
struct TestMember {
  KeyPair keys;
  SessionIdentity identity;
  Bytes session_key;  // 16 bytes after a successful join
};

// Makes a key pair (deterministic per seed) and the join request for it.
JoinRequest MakeJoinRequest(TestMember& member, std::uint32_t session, std::string_view alias,
                            std::string_view password, std::uint64_t seed);
// Reads a join answer into the member; false when it failed or the key does
// not decrypt to 16 bytes. `error` receives the answer's error text.
bool AcceptJoinAnswer(ByteView answer, TestMember& member, std::string* error = nullptr);

// A data frame: the 26-byte header (magic, kind 3, sequence, sender, target,
// checksum, length, type, index 0, count 1) and the payload.
Bytes MakeFrame(std::uint8_t sender, std::uint8_t target, std::uint32_t sequence, ByteView payload,
                std::int16_t type = 2);

}  // namespace orv::test
