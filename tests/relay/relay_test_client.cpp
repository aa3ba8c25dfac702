/*
 * Blocking TCP client helpers used by relay tests: a TestConnection owns one socket descriptor,
 * which Connect opens, Send writes fully, and Receive, ReceiveSome, ClosedByPeer and Exchange read
 * with poll-based time-outs. HttpCall builds a plain HTTP/1.1 request on a fresh connection and
 * reads until the relay closes or stays quiet. The join helpers create a key pair, build the join
 * request, then decrypt the session key from the answer into the same TestMember, so
 * MakeJoinRequest must run before AcceptJoinAnswer. MakeFrame wraps DataFrame with fixed index and
 * count.
 */
#include "relay_test_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/base64.h"
#include "wire/frame_test_support.h"

namespace orv::test {

TestConnection::~TestConnection() { Close(); }

// The moved-from object is left with -1, so its destructor and Close do not close the stolen
// descriptor.
TestConnection::TestConnection(TestConnection&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TestConnection& TestConnection::operator=(TestConnection&& other) noexcept {
  if (this != &other) {
    // The current socket is closed before taking over the other one, otherwise its descriptor
    // would leak.
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void TestConnection::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::uint16_t TestConnection::LocalPort() const {
  sockaddr_in self{};
  socklen_t size = sizeof(self);
  if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&self), &size) != 0) return 0;
  return ntohs(self.sin_port);
}

bool TestConnection::Connect(std::string_view address, std::uint16_t port, std::string_view from) {
  // A reused object drops any earlier connection before opening a new one.
  Close();
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  // Only dotted IPv4 text is accepted; inet_pton does not resolve host names.
  if (inet_pton(AF_INET, std::string(address).c_str(), &to.sin_addr) != 1) return false;
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  int one = 1;
  // Nagle's delay is switched off so small requests leave at once; a failure here is ignored.
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (!from.empty()) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // The local port stays 0, so only the source address is fixed and the kernel picks the port.
    if (inet_pton(AF_INET, std::string(from).c_str(), &local.sin_addr) != 1 ||
        ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      Close();
      return false;
    }
  }
  // The connect itself has no time-out.
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    Close();
    return false;
  }
  return true;
}

bool TestConnection::Send(ByteView bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that would
    // end the test process.
    const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte send also counts as failure, so the loop cannot spin without progress.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

namespace {

// Returns true for any reported event, including hang-up or error, so the following recv sees the
// close; the time-out restarts after each EINTR.
bool WaitReadable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, timeout_ms);
  } while (r < 0 && errno == EINTR);
  return r > 0;
}

}  // namespace

std::optional<Bytes> TestConnection::Receive(std::size_t size, int timeout_ms) {
  Bytes out(size);
  std::size_t done = 0;
  while (done < size) {
    // The time-out applies to each wait, not to the whole read, so a slow trickle of bytes can
    // take longer than `timeout_ms` in total.
    if (fd_ < 0 || !WaitReadable(fd_, timeout_ms)) return std::nullopt;
    const ssize_t n = ::recv(fd_, out.data() + done, size - done, 0);
    // A close or error before `size` bytes discards the partial data.
    if (n <= 0) return std::nullopt;
    done += static_cast<std::size_t>(n);
  }
  return out;
}

Bytes TestConnection::ReceiveSome(std::size_t max, int timeout_ms) {
  Bytes out(max);
  if (fd_ < 0 || !WaitReadable(fd_, timeout_ms)) return {};
  const ssize_t n = ::recv(fd_, out.data(), max, 0);
  // A close or error yields an empty result, indistinguishable from a time-out.
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return out;
}

bool TestConnection::ClosedByPeer(int timeout_ms) {
  if (fd_ < 0 || !WaitReadable(fd_, timeout_ms)) return false;
  std::uint8_t byte;
  // MSG_PEEK leaves pending data unread; only an orderly close returns 0, so a peer with unread
  // data still counts as open.
  return ::recv(fd_, &byte, 1, MSG_PEEK) == 0;
}

std::optional<Bytes> TestConnection::Exchange(ByteView request, std::size_t answer_size, int timeout_ms) {
  if (!Send(request)) return std::nullopt;
  return Receive(answer_size, timeout_ms);
}

std::optional<HttpResult> HttpCall(std::string_view address, std::uint16_t port, std::string_view method,
                                   std::string_view target, std::string_view body, int timeout_ms,
                                   std::string_view from) {
  TestConnection c;
  if (!c.Connect(address, port, from)) return std::nullopt;
  std::string head = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: relay\r\n" +
                     "Connection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  head += body;
  if (!c.Send(ByteView(reinterpret_cast<const std::uint8_t*>(head.data()), head.size()))) return std::nullopt;
  std::string all;
  // The loop stops on the first empty read, which is the relay closing or `timeout_ms` without
  // data.
  for (;;) {
    const Bytes some = c.ReceiveSome(65536, timeout_ms);
    if (some.empty()) break;
    all.append(some.begin(), some.end());
  }
  // Only the status code and body are taken: "HTTP/1.1 200 OK" yields 200 from the text after the
  // first space, and the body is everything after the blank line, with Content-Length not checked.
  const std::size_t space = all.find(' ');
  const std::size_t end = all.find("\r\n\r\n");
  if (space == std::string::npos || end == std::string::npos) return std::nullopt;
  return HttpResult{std::atoi(all.c_str() + space + 1), all.substr(end + 4)};
}

std::string TunnelTarget(ByteView request) {
  // The generator is static with a fixed seed, so the suffixes repeat from run to run but differ
  // between calls; the value always has six digits, from 100000 to 999999.
  static std::mt19937 random(12345);
  return "/req?" + Base64Encode(request) + ":" + std::to_string(100000 + random() % 900000);
}

JoinRequest MakeJoinRequest(TestMember& member, std::uint32_t session, std::string_view alias,
                            std::string_view password, std::uint64_t seed) {
  // The same seed gives the same key pair, so answers can be reproduced.
  std::mt19937_64 random(seed);
  member.keys = NewKeyPair(random);
  JoinRequest request;
  request.session_number = session;
  request.ipv4 = 0x0100007F;
  request.password = std::string(password);
  request.alias = std::string(alias);
  request.key = {member.keys.e, member.keys.n};
  return request;
}

bool AcceptJoinAnswer(ByteView answer, TestMember& member, std::string* error) {
  JoinAnswer parsed;
  if (!ParseJoinAnswer(answer, parsed)) return false;
  // The error text is copied before the success check, so a refused join still reports why.
  if (error) *error = parsed.header.error;
  if (!parsed.header.success) return false;
  member.identity = {parsed.third_value, parsed.second_number, parsed.participant_id};
  member.session_key = PrivateDecrypt(parsed.encrypted_key, member.keys.d, member.keys.n);
  // A session key that does not decrypt to 16 bytes counts as a failed join.
  return member.session_key.size() == 16;
}

Bytes MakeFrame(std::uint8_t sender, std::uint8_t target, std::uint32_t sequence, ByteView payload, std::int16_t type) {
  // DataFrame takes the sequence first and the sender and target after it, unlike the order of
  // MakeFrame's parameters.
  return DataFrame(sequence, sender, target, type, 0, 1, payload);
}

}  // namespace orv::test
