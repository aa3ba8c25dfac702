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
#include <string_view>

#include "request_channel.h"
#include "session_registry.h"
#include "update_host.h"

namespace orv {

struct NetLimits {
  std::uint32_t event_hold_ms = 8000;    // a held operation 3 is answered with kind 0 after this
  std::uint32_t stream_hold_ms = 4000;   // a held HTTP frame GET is answered (maybe empty) after this
  std::uint32_t idle_ms = 120000;        // a connection with no request for this long is closed
  std::size_t max_connections = 4096;    // further connections are closed at once
  std::size_t stream_chunk = 256u << 10; // frames written or answered at a time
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
};

}  // namespace orv
