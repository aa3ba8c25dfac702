/*
 * Hands out pooled relay connections under one pool mutex. Acquire scans the fixed slot array for
 * a fresh idle connection or else the first empty slot, marks it in use through Take and wraps it
 * in a lease. Ending the lease calls GiveBack, which settles the slot as idle or empty and wakes
 * any waiting Acquire. Each Connection guards its socket with its own lock, so other threads can
 * shut it down while the holder replaces or closes it. NoteConnected stamps the time that Acquire
 * checks for reuse, and CloseIdle and ShutdownAll sweep the slots under the pool lock.
 */
#include "net/connection_pool.h"

#include <utility>

namespace orv {

void Connection::Close() {
  // The socket is moved out under the lock and destroyed when `closing` leaves scope, after the
  // lock is released, so its destructor never runs with socket_lock held.
  std::unique_ptr<StreamSocket> closing;
  {
    std::lock_guard<std::mutex> hold(socket_lock);
    closing = std::move(socket);
  }
  http = false;
  port = 0;
}

void Connection::AttachSocket(std::unique_ptr<StreamSocket> connected) {
  std::lock_guard<std::mutex> hold(socket_lock);
  socket = std::move(connected);
  // Reading the flag under socket_lock pairs with ShutdownSocket taking the same lock: an
  // interrupt either finds this socket already attached or has set the flag before, so a socket
  // attached after the interrupt is shut down here.
  if (socket && interrupted.load()) socket->Shutdown();
}

void Connection::ShutdownSocket() {
  std::lock_guard<std::mutex> hold(socket_lock);
  if (socket) socket->Shutdown();
}

ConnectionLease ConnectionLender::Lend(Connection& connection) { return ConnectionLease(*this, connection); }

ConnectionLease::ConnectionLease(ConnectionLease&& other) noexcept
    : lender_(std::exchange(other.lender_, nullptr)), connection_(std::exchange(other.connection_, nullptr)) {}

ConnectionLease& ConnectionLease::operator=(ConnectionLease&& other) noexcept {
  if (this != &other) {
    // Gives back what this lease held before taking over the other's connection; the self check
    // keeps a self-move from giving back the connection it would keep.
    Reset();
    lender_ = std::exchange(other.lender_, nullptr);
    connection_ = std::exchange(other.connection_, nullptr);
  }
  return *this;
}

void ConnectionLease::Reset() {
  // Both pointers are cleared before GiveBack, so a later Reset or the destructor finds the lease
  // empty and the connection goes back at most once.
  Connection* connection = std::exchange(connection_, nullptr);
  ConnectionLender* lender = std::exchange(lender_, nullptr);
  if (connection != nullptr) lender->GiveBack(*connection);
}

ConnectionPool::ConnectionPool(Clock& clock) : clock_(clock) {
  for (int i = 0; i < kSlots; ++i) slots_[i].slot = i;
}

ConnectionLease ConnectionPool::Acquire() {
  std::unique_lock<std::mutex> hold(lock_);
  // Loops because another waiter may take the freed slot first or the wait may wake without a
  // release; each pass rescans with a fresh time.
  for (;;) {
    Connection* empty = nullptr;
    const std::int64_t now = clock_.NowMs();
    for (Connection& c : slots_) {
      if (c.state == ConnectionState::kInUse) continue;
      if (c.state == ConnectionState::kIdle) {
        // Connected at 1000 ms and now 26000 ms gives 25000 <= kReuseMs, so it is reused; at 26001
        // ms it is closed as stale.
        if (now - c.connected_at_ms <= kReuseMs) return Lend(Take(c));
        c.Close();  // stale: the relay may have dropped it long ago
        c.state = ConnectionState::kEmpty;
      }
      // Remembers only the first empty slot, which may be a stale one just closed on this pass.
      if (empty == nullptr) empty = &c;
    }
    // An empty slot comes back without a socket; its holder connects it and calls NoteConnected.
    if (empty != nullptr) return Lend(Take(*empty));
    released_.wait(hold);
  }
}

Connection& ConnectionPool::Take(Connection& connection) {
  connection.state = ConnectionState::kInUse;
  ++in_use_;
  return connection;
}

void ConnectionPool::GiveBack(Connection& connection) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // A connection not in use was never taken from this pool, so in_use_ is left alone.
    if (connection.state != ConnectionState::kInUse) return;
    connection.state = connection.Open() ? ConnectionState::kIdle : ConnectionState::kEmpty;
    connection.interrupted = false;
    --in_use_;
  }
  // Notifies after releasing the lock so woken waiters don't block on it at once.
  released_.notify_all();
}

void ConnectionPool::NoteConnected(Connection& connection) {
  std::lock_guard<std::mutex> hold(lock_);
  connection.connected_at_ms = clock_.NowMs();
}

void ConnectionPool::CloseIdle() {
  std::lock_guard<std::mutex> hold(lock_);
  for (Connection& c : slots_) {
    if (c.state != ConnectionState::kIdle) continue;
    c.Close();
    c.state = ConnectionState::kEmpty;
  }
}

void ConnectionPool::ShutdownAll(const std::function<void(const Connection&)>& also_interrupt) {
  std::lock_guard<std::mutex> hold(lock_);
  for (Connection& c : slots_) {
    if (c.state == ConnectionState::kInUse) {
      c.interrupted = true;
      // Takes socket_lock while the pool lock is held, so the lock order is pool, then socket.
      c.ShutdownSocket();
      if (also_interrupt) also_interrupt(c);
    } else if (c.state == ConnectionState::kIdle) {
      c.Close();
      c.state = ConnectionState::kEmpty;
    }
  }
}

int ConnectionPool::InUseCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return in_use_;
}

}  // namespace orv
