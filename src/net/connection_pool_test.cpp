/*
 * Tests the pool with a manual clock and fake sockets that record, in a SocketFate, whether they
 * were shut down or destroyed, so each test can tell an interrupted connection from a closed one
 * and check which slot Acquire picks.
 */
#include "net/connection_pool.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>
#include <utility>

namespace orv {
namespace {

// What happened to a socket the test handed to a connection.
struct SocketFate {
  bool shut_down = false;
  bool closed = false;
};

class FakeSocket final : public StreamSocket {
 public:
  explicit FakeSocket(SocketFate& fate) : fate_(fate) {}
  // Destruction counts as closing, since Connection::Close drops the socket it owns.
  ~FakeSocket() override { fate_.closed = true; }
  bool ConnectWithin(std::uint32_t, std::uint16_t, std::uint32_t) override { return true; }
  bool SendAll(ByteView) override { return true; }
  std::int64_t Receive(std::uint8_t*, std::size_t) override { return 0; }
  void SetDataOptions(std::uint32_t) override {}
  // Only records the call; the socket stays attached, as in an interrupt.
  void Shutdown() override { fate_.shut_down = true; }
  int LastError() const override { return 0; }
  std::intptr_t NativeHandle() const override { return -1; }

 private:
  SocketFate& fate_;
};

class ConnectionPoolTest : public ::testing::Test {
 protected:
  // Acquires a connection, gives it a socket connected now, and ends the
  // lease.
  Connection& OpenIdle(SocketFate& fate) {
    // The lease ends on return, so the slot goes idle because its socket is open; the returned
    // reference stays valid because slots live inside the pool.
    ConnectionLease lease = pool_.Acquire();
    Connection& c = *lease;
    c.AttachSocket(std::make_unique<FakeSocket>(fate));
    pool_.NoteConnected(c);
    return c;
  }

  ManualClock clock_;
  ConnectionPool pool_{clock_};
};

TEST_F(ConnectionPoolTest, TakesEmptySlotsInOrderAndAReleasedEmptyOneAgain) {
  ConnectionLease a = pool_.Acquire();
  const ConnectionLease b = pool_.Acquire();
  EXPECT_EQ(a->slot, 0);
  EXPECT_EQ(b->slot, 1);
  EXPECT_EQ(pool_.InUseCount(), 2);
  Connection& first = *a;
  // Slot 0 had no socket, so giving it back leaves it empty and the next Acquire takes it again as
  // the first empty slot.
  a.Reset();
  EXPECT_EQ(first.state, ConnectionState::kEmpty);
  EXPECT_EQ(pool_.Acquire()->slot, 0);
}

TEST_F(ConnectionPoolTest, ALeaseGivesItsConnectionBackOnceWhenItEnds) {
  ConnectionLease lease = pool_.Acquire();
  Connection& connection = *lease;
  {
    ConnectionLease moved = std::move(lease);
    EXPECT_FALSE(lease);
    EXPECT_EQ(moved.Get(), &connection);
    EXPECT_EQ(pool_.InUseCount(), 1);
    ConnectionLease other = pool_.Acquire();
    // Assigning over `other` first gives back the connection it took (slot 1), so the in-use count
    // stays at 1.
    other = std::move(moved);  // the connection `other` held goes back
    EXPECT_EQ(pool_.InUseCount(), 1);
    EXPECT_EQ(other.Get(), &connection);
  }
  EXPECT_EQ(pool_.InUseCount(), 0);
  // No socket was attached, so the connection ends empty rather than idle.
  EXPECT_EQ(connection.state, ConnectionState::kEmpty);
  lease.Reset();  // empty: gives nothing back
  EXPECT_EQ(pool_.InUseCount(), 0);
}

TEST_F(ConnectionPoolTest, AFreshIdleConnectionIsReusedUpTo25Seconds) {
  SocketFate fate;
  {
    // Taken and given back without a socket, so slot 0 is empty again for OpenIdle.
    const ConnectionLease first = pool_.Acquire();  // slot 0 is empty again after this
  }
  Connection& idle = OpenIdle(fate);
  EXPECT_EQ(idle.slot, 0);
  EXPECT_EQ(idle.state, ConnectionState::kIdle);
  // Exactly kReuseMs old still passes the <= test, so the same socket is reused and never closed.
  clock_.Advance(ConnectionPool::kReuseMs);
  const ConnectionLease again = pool_.Acquire();
  EXPECT_EQ(again.Get(), &idle);
  EXPECT_TRUE(again->Open());
  EXPECT_FALSE(fate.closed);
}

TEST_F(ConnectionPoolTest, AStaleIdleConnectionIsClosedOnTheWayToAFreshOne) {
  SocketFate stale_fate, fresh_fate;
  const ConnectionLease first = pool_.Acquire();  // slot 0 stays in use
  ConnectionLease stale = pool_.Acquire();
  ConnectionLease fresh = pool_.Acquire();
  stale->AttachSocket(std::make_unique<FakeSocket>(stale_fate));
  fresh->AttachSocket(std::make_unique<FakeSocket>(fresh_fate));
  pool_.NoteConnected(*stale);
  // Leaves the stale connection 25001 ms old, one past the limit, while the fresh one is stamped
  // at the new time and is 0 ms old.
  clock_.Advance(ConnectionPool::kReuseMs + 1);
  pool_.NoteConnected(*fresh);
  Connection* const stale_connection = stale.Get();
  Connection* const fresh_connection = fresh.Get();
  stale.Reset();
  fresh.Reset();

  // The scan skips slot 0 (in use), closes stale slot 1 and makes it empty, then returns fresh
  // slot 2.
  const ConnectionLease reused = pool_.Acquire();
  EXPECT_EQ(reused.Get(), fresh_connection);
  EXPECT_TRUE(stale_fate.closed);
  EXPECT_EQ(stale_connection->state, ConnectionState::kEmpty);
  EXPECT_FALSE(fresh_fate.closed);
  // Slot 1 is now the first empty slot, so the next Acquire returns it.
  EXPECT_EQ(pool_.Acquire().Get(), stale_connection);  // now the first empty slot
}

TEST_F(ConnectionPoolTest, AcquireWaitsWhileAllSixteenAreInUse) {
  ConnectionLease taken[ConnectionPool::kSlots];
  for (ConnectionLease& c : taken) c = pool_.Acquire();
  // This Acquire finds no idle or empty slot and blocks on the pool's condition variable until a
  // lease ends.
  std::future<ConnectionLease> waiter = std::async(std::launch::async, [this] { return pool_.Acquire(); });
  Connection* const freed = taken[7].Get();
  taken[7].Reset();
  // Waits for the other thread, which wakes once slot 7 is given back and takes exactly that slot.
  const ConnectionLease arrived = waiter.get();
  EXPECT_EQ(arrived.Get(), freed);
  EXPECT_EQ(pool_.InUseCount(), ConnectionPool::kSlots);
}

TEST_F(ConnectionPoolTest, ShutdownAllInterruptsConnectionsInUseAndClosesIdleOnes) {
  SocketFate busy_fate, idle_fate;
  ConnectionLease lease = pool_.Acquire();
  Connection& busy = *lease;
  busy.AttachSocket(std::make_unique<FakeSocket>(busy_fate));
  OpenIdle(idle_fate);
  pool_.ShutdownAll();
  EXPECT_TRUE(busy_fate.shut_down);
  // An interrupted connection keeps its socket; only the idle one is closed.
  EXPECT_FALSE(busy_fate.closed);
  EXPECT_TRUE(busy.interrupted);
  EXPECT_TRUE(idle_fate.closed);
  lease.Reset();
  // Ending the lease clears the interrupt, and the slot goes idle because its socket is still
  // attached.
  EXPECT_FALSE(busy.interrupted);
  EXPECT_EQ(busy.state, ConnectionState::kIdle);
}

TEST_F(ConnectionPoolTest, ASocketAttachedAfterAnInterruptIsShutDownAtOnce) {
  SocketFate fate;
  const ConnectionLease lease = pool_.Acquire();
  Connection& c = *lease;
  // Sets the flag directly to stand for an Interrupt that arrives before the socket is attached.
  c.interrupted = true;
  c.AttachSocket(std::make_unique<FakeSocket>(fate));
  EXPECT_TRUE(fate.shut_down);
  c.Close();
  EXPECT_TRUE(fate.closed);
  // Close also resets port to 0.
  EXPECT_EQ(c.port, 0);
}

}  // namespace
}  // namespace orv
