#pragma once
// The fixed pool of 16 relay connections. A connection is empty (no
// socket), idle (open and free) or in use. Idle connections are reused for
// up to 25 seconds after they were connected; older ones are closed when the
// pool walks past them.
//
// Threads: every member may be called from any thread (the pool lock). A
// Connection taken with Acquire belongs to the lease it came in until that
// lease ends.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "base/clock.h"
#include "net/stream_socket.h"

namespace orv {

enum class ConnectionState : std::int32_t { kEmpty = 0, kIdle = 1, kInUse = 2 };

inline constexpr std::uint16_t kDirectPort = 5000;
inline constexpr std::uint16_t kHttpPort = 80;

struct Connection {
  ConnectionState state = ConnectionState::kEmpty;
  int slot = 0;
  std::unique_ptr<StreamSocket> socket;  // direct connections
  bool http = false;                     // an HTTP tunnel connection (no socket)
  std::uint16_t port = 0;                // 5000 direct, 80 HTTP, 0 not connected
  std::int64_t connected_at_ms = 0;      // pool clock
  bool needs_prepare = true;             // cleared by a successful exchange
  std::atomic<bool> interrupted{false};  // set by Interrupt, cleared when its lease ends
  // Guards `socket` between its holder, which replaces or closes it, and
  // other threads that shut it down (Interrupt, ShutdownAll).
  std::mutex socket_lock;

  bool Open() const { return socket != nullptr || http; }
  // Closes the socket (or forgets the HTTP connection); port := 0.
  void Close();
  // Takes a connected socket (the holder's thread). One that arrives after
  // an Interrupt is shut down at once, so the interrupted call still fails.
  void AttachSocket(std::unique_ptr<StreamSocket> connected);
  // Any thread: ends both directions of the socket, if there is one, so
  // that a blocked send or receive returns.
  void ShutdownSocket();
};

class ConnectionLease;

// What hands out connections on lease: the pool, and the stand-ins of tests.
// Only a lease gives a connection back.
class ConnectionLender {
 public:
  virtual ~ConnectionLender() = default;

 protected:
  // The lease of a connection just taken from this lender.
  ConnectionLease Lend(Connection& connection);

 private:
  friend class ConnectionLease;
  // Takes the connection back; called once, when its lease ends.
  virtual void GiveBack(Connection& connection) = 0;
};

// One taken connection, given back to its lender when the lease ends (or
// at Reset). Move-only; empty when nothing was taken, after a move and after
// Reset. The holder's thread uses the connection; other threads reach it
// only through the pool's and the connection's own locked calls.
class ConnectionLease {
 public:
  ConnectionLease() = default;
  ~ConnectionLease() { Reset(); }
  ConnectionLease(ConnectionLease&& other) noexcept;
  ConnectionLease& operator=(ConnectionLease&& other) noexcept;
  ConnectionLease(const ConnectionLease&) = delete;
  ConnectionLease& operator=(const ConnectionLease&) = delete;

  explicit operator bool() const { return connection_ != nullptr; }
  Connection* Get() const { return connection_; }
  Connection& operator*() const { return *connection_; }
  Connection* operator->() const { return connection_; }
  // Gives the connection back now (as it is: open stays idle, closed goes
  // empty).
  void Reset();

 private:
  friend class ConnectionLender;
  ConnectionLease(ConnectionLender& lender, Connection& connection) : lender_(&lender), connection_(&connection) {}

  ConnectionLender* lender_ = nullptr;
  Connection* connection_ = nullptr;
};

class ConnectionPool final : public ConnectionLender {
 public:
  static constexpr int kSlots = 16;
  static constexpr std::int64_t kReuseMs = 25'000;

  explicit ConnectionPool(Clock& clock);

  // The first fresh idle slot, else the first empty one (stale idle slots
  // are closed on the way); waits for a lease to end while all 16 are in
  // use. When the lease ends, the connection is idle when it is still open,
  // else empty, and a waiting Acquire wakes.
  [[nodiscard]] ConnectionLease Acquire();
  // Notes a successful connect (connected_at := now).
  void NoteConnected(Connection& connection);
  // Closes every connection that is not in use (new relay hosts).
  void CloseIdle();
  // Interrupts the connections in use (their blocked calls return and
  // their exchanges fail until released) and closes the idle ones (end of
  // program). `also_interrupt` (may be empty) is called, under the pool
  // lock, for every connection in use: the way to wake calls blocked
  // outside its socket.
  void ShutdownAll(const std::function<void(const Connection&)>& also_interrupt = {});
  int InUseCount() const;

 private:
  void GiveBack(Connection& connection) override;
  Connection& Take(Connection& connection);  // lock held

  Clock& clock_;
  mutable std::mutex lock_;
  std::condition_variable released_;
  std::array<Connection, kSlots> slots_;
  int in_use_ = 0;
};

}  // namespace orv
