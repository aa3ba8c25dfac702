// Winsock sockets for the relay connections. Every socket is created
// overlapped-capable, so that the completion-port transport can drive the
// same handle the request channel uses blocking.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <utility>

#include "base/scoped_handle_win.h"
#include "net/stream_socket.h"

namespace orv {
namespace {

bool SetBlocking(SOCKET socket, bool blocking) {
  u_long non_blocking = blocking ? 0 : 1;
  return ioctlsocket(socket, FIONBIO, &non_blocking) == 0;
}

// Waits for a pending non-blocking connect. Winsock reports a refused
// connect in the exception set, not the write set.
int WaitForConnect(SOCKET socket, std::uint32_t timeout_ms) {
  fd_set writable;
  fd_set failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(socket, &writable);
  FD_SET(socket, &failed);
  timeval limit;
  limit.tv_sec = static_cast<long>(timeout_ms / 1000);
  limit.tv_usec = static_cast<long>((timeout_ms % 1000) * 1000);
  const int ready = select(0, nullptr, &writable, &failed, &limit);
  if (ready == SOCKET_ERROR) return WSAGetLastError();
  if (ready == 0) return WSAETIMEDOUT;
  if (FD_ISSET(socket, &writable)) return 0;
  int error = 0;
  int size = sizeof(error);
  getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
  return error != 0 ? error : WSAECONNREFUSED;
}

class WinStreamSocket final : public StreamSocket {
 public:
  explicit WinStreamSocket(ScopedSocket socket) : socket_(std::move(socket)) {}

  bool ConnectWithin(std::uint32_t ipv4, std::uint16_t port, std::uint32_t timeout_ms) override {
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(ipv4);
    to.sin_port = htons(port);
    const SOCKET s = socket_.Get();
    if (timeout_ms == 0) return Check(connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == 0);
    if (!Check(SetBlocking(s, false))) return false;
    int error = 0;
    if (connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) != 0) {
      error = WSAGetLastError();
      if (error == WSAEWOULDBLOCK) error = WaitForConnect(s, timeout_ms);
    }
    if (error != 0) {
      last_error_ = error;
      return false;
    }
    return Check(SetBlocking(s, true));
  }

  bool SendAll(ByteView data) override {
    std::size_t done = 0;
    while (done < data.size()) {
      const int chunk = static_cast<int>(std::min<std::size_t>(data.size() - done, INT_MAX));
      const int sent = send(socket_.Get(), reinterpret_cast<const char*>(data.data() + done), chunk, 0);
      if (!Check(sent > 0)) return false;
      done += static_cast<std::size_t>(sent);
    }
    return true;
  }

  std::int64_t Receive(std::uint8_t* into, std::size_t capacity) override {
    const int size = static_cast<int>(std::min<std::size_t>(capacity, INT_MAX));
    const int received = recv(socket_.Get(), reinterpret_cast<char*>(into), size, 0);
    if (received == SOCKET_ERROR) {
      last_error_ = WSAGetLastError();
      return -1;
    }
    return received;
  }

  void SetDataOptions(std::uint32_t timeout_ms) override {
    const BOOL no_delay = TRUE;
    const DWORD timeout = timeout_ms;
    const SOCKET s = socket_.Get();
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&no_delay), sizeof(no_delay));
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
  }

  void Shutdown() override { shutdown(socket_.Get(), SD_BOTH); }
  int LastError() const override { return last_error_; }
  std::intptr_t NativeHandle() const override { return static_cast<std::intptr_t>(socket_.Get()); }

 private:
  // Records the error of a failed call; passes `ok` through.
  bool Check(bool ok) {
    if (!ok) last_error_ = WSAGetLastError();
    return ok;
  }

  ScopedSocket socket_;
  int last_error_ = 0;
};

class WinSocketApi final : public SocketApi {
 public:
  std::unique_ptr<StreamSocket> Open(int& error) override {
    ScopedSocket socket(WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED));
    if (!socket) {
      error = WSAGetLastError();
      return nullptr;
    }
    error = 0;
    return std::make_unique<WinStreamSocket>(std::move(socket));
  }

  std::optional<std::uint32_t> Resolve(const std::string& host) override {
    if (host.empty()) return std::nullopt;
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return std::nullopt;
    std::optional<std::uint32_t> address;
    for (const addrinfo* at = found; at != nullptr && !address; at = at->ai_next) {
      if (at->ai_family == AF_INET && at->ai_addrlen >= sizeof(sockaddr_in)) {
        address = ntohl(reinterpret_cast<const sockaddr_in*>(at->ai_addr)->sin_addr.s_addr);
      }
    }
    freeaddrinfo(found);
    return address;
  }

  std::optional<std::uint32_t> OwnAddress() override {
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0) return std::nullopt;
    return Resolve(name);
  }
};

// Winsock stays started for the life of the process: connections live until
// the very end, and the system cleans up at exit.
bool StartWinsockOnce() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

}  // namespace

std::unique_ptr<SocketApi> MakeSocketApi() {
  StartWinsockOnce();
  return std::make_unique<WinSocketApi>();
}

}  // namespace orv
