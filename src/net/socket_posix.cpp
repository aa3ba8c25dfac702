// StreamSocket and SocketApi on POSIX sockets: for the scripted participant
// and the native tests. Sends use MSG_NOSIGNAL, so that a peer that went
// away gives an error instead of SIGPIPE.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "net/stream_socket.h"

namespace orv {
namespace {

class PosixSocket final : public StreamSocket {
 public:
  explicit PosixSocket(int fd) : fd_(fd) {}
  ~PosixSocket() override { ::close(fd_); }
  PosixSocket(const PosixSocket&) = delete;
  PosixSocket& operator=(const PosixSocket&) = delete;

  bool ConnectWithin(std::uint32_t ipv4, std::uint16_t port, std::uint32_t timeout_ms) override {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(ipv4);
    if (timeout_ms == 0) return Fail(ConnectBlocking(address));
    if (!SetBlocking(false)) return false;
    const bool connected = ConnectPolled(address, timeout_ms);
    return SetBlocking(true) && connected;
  }

  bool SendAll(ByteView data) override {
    std::size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Fail(n < 0 ? errno : EPIPE);
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  std::int64_t Receive(std::uint8_t* into, std::size_t capacity) override {
    for (;;) {
      const ssize_t n = ::recv(fd_, into, capacity, 0);
      if (n >= 0) return n;
      if (errno != EINTR) {
        last_error_ = errno;
        return -1;
      }
    }
  }

  void SetDataOptions(std::uint32_t timeout_ms) override {
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    timeval limit{};
    limit.tv_sec = static_cast<time_t>(timeout_ms / 1000);
    limit.tv_usec = static_cast<suseconds_t>((timeout_ms % 1000) * 1000);
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
  }

  void Shutdown() override { ::shutdown(fd_, SHUT_RDWR); }
  int LastError() const override { return last_error_; }
  std::intptr_t NativeHandle() const override { return fd_; }

 private:
  // 0 or the error of a connect that waits as long as the system lets it.
  int ConnectBlocking(const sockaddr_in& address) {
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) return 0;
    if (errno != EINTR) return errno;
    // An interrupted connect goes on in the background; wait for its end.
    return AwaitConnect(-1);
  }

  bool ConnectPolled(const sockaddr_in& address, std::uint32_t timeout_ms) {
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) return true;
    if (errno != EINPROGRESS && errno != EINTR) return Fail(errno);
    return Fail(AwaitConnect(static_cast<int>(timeout_ms)));
  }

  // Waits for a pending connect to end: 0 when it succeeded, else its error
  // (ETIMEDOUT when it did not end within timeout_ms; -1 waits for ever).
  int AwaitConnect(int timeout_ms) {
    pollfd watch{fd_, POLLOUT, 0};
    int ready;
    do {
      ready = ::poll(&watch, 1, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return errno;
    if (ready == 0) return ETIMEDOUT;
    int error = 0;
    socklen_t size = sizeof(error);
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
  }

  bool SetBlocking(bool blocking) {
    const int flags = ::fcntl(fd_, F_GETFL, 0);
    if (flags < 0) return Fail(errno);
    const int wanted = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
    return ::fcntl(fd_, F_SETFL, wanted) == 0 || Fail(errno);
  }

  // True for error 0; otherwise keeps the error and returns false.
  bool Fail(int error) {
    if (error == 0) return true;
    last_error_ = error;
    return false;
  }

  const int fd_;
  int last_error_ = 0;
};

class PosixSocketApi final : public SocketApi {
 public:
  std::unique_ptr<StreamSocket> Open(int& error) override {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
      error = errno;
      return nullptr;
    }
    error = 0;
    return std::make_unique<PosixSocket>(fd);
  }

  std::optional<std::uint32_t> Resolve(const std::string& host) override {
    in_addr dotted{};
    if (::inet_pton(AF_INET, host.c_str(), &dotted) == 1) return ntohl(dotted.s_addr);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
      return std::nullopt;
    }
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const std::uint32_t ipv4 = ntohl(address->sin_addr.s_addr);
    ::freeaddrinfo(found);
    return ipv4;
  }

  std::optional<std::uint32_t> OwnAddress() override {
    char name[256] = {};
    if (::gethostname(name, sizeof(name) - 1) != 0) return std::nullopt;
    return Resolve(name);
  }
};

}  // namespace

std::unique_ptr<SocketApi> MakeSocketApi() { return std::make_unique<PosixSocketApi>(); }

}  // namespace orv
