#pragma once
// A TCP forwarder on 127.0.0.1 that stands between participants and the
// relay and can drop every connection it carries at once, as a relay that
// loses its connections would. Connections made after a cut are carried
// as usual.
//
// Threads: one accepting thread and two pumping threads per connection,
// all owned here; Cut and the counters may be called from any thread. The
// destructor ends and joins every thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orv {

class LoopbackForwarder {
 public:
  LoopbackForwarder();
  ~LoopbackForwarder();
  LoopbackForwarder(const LoopbackForwarder&) = delete;
  LoopbackForwarder& operator=(const LoopbackForwarder&) = delete;

  // Listens on a free port of 127.0.0.1 and carries each connection to
  // 127.0.0.1:target_port. False with `error`.
  bool Start(std::uint16_t target_port, std::string& error);
  std::uint16_t Port() const { return port_; }

  // Ends both sides of every open connection; returns how many it ended.
  int Cut();
  int Accepted() const { return accepted_; }

 private:
  struct Link;
  void AcceptLoop();
  void Carry(int client_fd);

  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::uint16_t target_port_ = 0;
  std::thread acceptor_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::mutex lock_;  // guards links_
  std::vector<std::unique_ptr<Link>> links_;
};

}  // namespace orv
