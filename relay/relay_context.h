#pragma once
// What the relay's two servers share: the I/O context they run on, the
// registry and request channel, the board of held requests waiting to be
// woken, and the network limits. Everything here is used on the one I/O
// thread only (the registry, which is thread-safe, posts its wakes there).

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "request_channel.h"
#include "session_registry.h"
#include "update_host.h"

namespace orv {

struct NetLimits {
  std::uint32_t event_hold_ms = 8000;              // a held operation 3 is answered with kind 0 after this
  std::uint32_t stream_hold_ms = 4000;             // a held HTTP frame GET is answered (maybe empty) after this
  std::uint32_t idle_ms = 120000;                  // a connection with no request for this long is closed
  std::size_t max_connections = 4096;              // further connections are closed at once
  std::size_t max_connections_per_address = 1024;  // likewise, from one peer address
  std::size_t stream_chunk = 256u << 10;           // frames written or answered at a time
  // A write that has not finished after this long (a reader that stopped
  // reading, a peer that vanished) closes its connection.
  std::uint32_t write_timeout_ms = 30000;
  // TCP keep-alive on every accepted connection: first probe after this
  // long without traffic, then every interval, given up after `probes`.
  std::uint32_t keepalive_idle_s = 60;
  std::uint32_t keepalive_interval_s = 10;
  std::uint32_t keepalive_probes = 6;
};

// Held requests park a timer here under their participant; a wake cancels
// the timers, which ends their waits early. Callers remove their timer when
// its wait ends, and before the timer dies.
class WakeBoard {
 public:
  void Add(const ParticipantKey& key, boost::asio::steady_timer* timer) { timers_.emplace(key, timer); }
  void Remove(const ParticipantKey& key, boost::asio::steady_timer* timer);
  void Wake(const ParticipantKey& key);

 private:
  std::multimap<ParticipantKey, boost::asio::steady_timer*> timers_;
};

struct RelayContext {
  boost::asio::io_context& io;
  SessionRegistry& registry;
  RequestChannel& channel;
  WakeBoard& wakes;
  const UpdateHostConfig& update;
  const NetLimits& net;
  std::function<void(std::string_view)> log;
  std::size_t open_connections = 0;
  // How to close each open connection, so that a stop can end them all and
  // let the I/O context run dry. Connections add themselves when they start
  // and remove themselves when they die.
  std::map<const void*, std::function<void()>> closers;
  std::map<std::string, std::size_t> connections_by_address;
  std::uint64_t last_connection = 0;  // connection numbers are never handed out twice
};

// An open connection as the relay counts it (overall and per address), with
// the origin its requests carry. Taken by the listener when it accepts and
// held by the connection for its whole life.
class ConnectionTicket {
 public:
  ConnectionTicket(RelayContext& context, std::string address);
  ~ConnectionTicket();
  ConnectionTicket(const ConnectionTicket&) = delete;
  ConnectionTicket& operator=(const ConnectionTicket&) = delete;
  const RequestOrigin& Origin() const { return origin_; }

 private:
  RelayContext& context_;
  RequestOrigin origin_;
};

// Whether one more connection from `address` is within the limits.
bool ConnectionAllowed(const RelayContext& context, const std::string& address);

}  // namespace orv
