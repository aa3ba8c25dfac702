#pragma once
// One running relay: the registry, the request channel, the direct port and
// the HTTP front end on one I/O thread, and the sweep that removes idle
// participants. main() runs one; tests run one in-process on ephemeral ports.
//
// Start() binds both ports; Run() serves on the calling thread until Stop(),
// which any thread may call: it closes the ports and every connection, and
// Run() returns once their handlers have finished.

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "listener.h"
#include "relay_clock.h"
#include "relay_context.h"
#include "request_channel.h"
#include "secure_random.h"
#include "session_registry.h"
#include "update_host.h"

namespace orv {

struct RelayOptions {
  std::string address = "0.0.0.0";
  std::uint16_t direct_port = 5000;
  std::uint16_t http_port = 80;
  RegistryLimits limits;
  NetLimits net;
  ChannelConfig channel;
  UpdateHostConfig update;
  std::vector<std::pair<std::uint32_t, std::string>> sessions;  // preconfigured: number, password
  std::uint32_t sweep_ms = 1000;
};

class RelayServer {
 public:
  using LogHook = std::function<void(std::string_view)>;

  RelayServer(const RelayOptions& options, const Clock& clock, RandomSource& random, LogHook log);
  ~RelayServer();

  bool Start(std::string& error);
  void Run();
  void Stop();

  std::uint16_t DirectPort() const { return direct_.Port(); }
  std::uint16_t HttpPort() const { return http_.Port(); }
  SessionRegistry& Registry() { return registry_; }
  boost::asio::io_context& Io() { return io_; }

 private:
  void ScheduleSweep();
  void CloseAll();

  const RelayOptions options_;
  LogHook log_;
  boost::asio::io_context io_;
  WakeBoard wakes_;
  SessionRegistry registry_;
  RequestChannel channel_;
  RelayContext context_;
  Listener direct_;
  Listener http_;
  boost::asio::steady_timer sweep_timer_;
  bool stopping_ = false;  // I/O thread only
};

}  // namespace orv
