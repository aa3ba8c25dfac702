#pragma once
// One TCP connection to the relay, and the platform's way to make one. The
// request channel uses a socket blocking (send all, receive some); the
// platform frame transports drive the same socket asynchronously through
// its native handle.
//
// Threads: a socket is used by one thread at a time, except Shutdown, which
// any thread may call to wake a blocked Send or Receive. SocketApi members
// may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/byte_io.h"

namespace orv {

class StreamSocket {
 public:
  virtual ~StreamSocket() = default;

  // Connects to ipv4 (host byte order, 127.0.0.1 = 0x7F000001) and port;
  // gives up after timeout_ms (0: the system's own time-out). The socket is
  // blocking again afterwards.
  virtual bool ConnectWithin(std::uint32_t ipv4, std::uint16_t port, std::uint32_t timeout_ms) = 0;
  // Writes every byte (looping over partial sends); false on an error.
  virtual bool SendAll(ByteView data) = 0;
  // Reads up to `capacity` bytes: the count (> 0), 0 when the peer closed,
  // -1 on an error or a receive time-out.
  virtual std::int64_t Receive(std::uint8_t* into, std::size_t capacity) = 0;
  // No Nagle delay; receive and send time-outs of timeout_ms.
  virtual void SetDataOptions(std::uint32_t timeout_ms) = 0;
  // Ends both directions so that a blocked call on another thread returns.
  virtual void Shutdown() = 0;
  // The error of the last failed call (the platform's number).
  virtual int LastError() const = 0;
  // The SOCKET (Windows) or file descriptor (POSIX).
  virtual std::intptr_t NativeHandle() const = 0;
};

class SocketApi {
 public:
  virtual ~SocketApi() = default;
  // A new overlapped-capable TCP socket, or nullptr (error set).
  virtual std::unique_ptr<StreamSocket> Open(int& error) = 0;
  // The first IPv4 address of a host name or dotted address (host byte order).
  virtual std::optional<std::uint32_t> Resolve(const std::string& host) = 0;
  // This machine's own IPv4 address, resolved from its host name.
  virtual std::optional<std::uint32_t> OwnAddress() = 0;
};

// The platform's sockets (Winsock 2.2 is started by the first call on
// Windows). Defined in socket_<platform>.cpp.
std::unique_ptr<SocketApi> MakeSocketApi();

// "a.b.c.d" of a host-order address.
std::string DottedAddress(std::uint32_t ipv4);

}  // namespace orv
