#include "net/connection_pool.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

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
  ~FakeSocket() override { fate_.closed = true; }
  bool ConnectWithin(std::uint32_t, std::uint16_t, std::uint32_t) override { return true; }
  bool SendAll(ByteView) override { return true; }
  std::int64_t Receive(std::uint8_t*, std::size_t) override { return 0; }
  void SetDataOptions(std::uint32_t) override {}
  void Shutdown() override { fate_.shut_down = true; }
  int LastError() const override { return 0; }
  std::intptr_t NativeHandle() const override { return -1; }

 private:
  SocketFate& fate_;
};

class ConnectionPoolTest : public ::testing::Test {
 protected:
  // Acquires a connection, gives it a socket connected now, and releases it.
  Connection& OpenIdle(SocketFate& fate) {
    Connection& c = pool_.Acquire();
    c.AttachSocket(std::make_unique<FakeSocket>(fate));
    pool_.NoteConnected(c);
    pool_.Release(c);
    return c;
  }

  ManualClock clock_;
  ConnectionPool pool_{clock_};
};

TEST_F(ConnectionPoolTest, TakesEmptySlotsInOrderAndAReleasedEmptyOneAgain) {
  Connection& a = pool_.Acquire();
  Connection& b = pool_.Acquire();
  EXPECT_EQ(a.slot, 0);
  EXPECT_EQ(b.slot, 1);
  EXPECT_EQ(pool_.InUseCount(), 2);
  pool_.Release(a);
  EXPECT_EQ(a.state, ConnectionState::kEmpty);
  EXPECT_EQ(pool_.Acquire().slot, 0);
}

TEST_F(ConnectionPoolTest, AFreshIdleConnectionIsReusedUpTo25Seconds) {
  SocketFate fate;
  Connection& first = pool_.Acquire();  // slot 0 stays empty after this
  pool_.Release(first);
  Connection& idle = OpenIdle(fate);
  EXPECT_EQ(idle.slot, 0);
  EXPECT_EQ(idle.state, ConnectionState::kIdle);
  clock_.Advance(ConnectionPool::kReuseMs);
  Connection& again = pool_.Acquire();
  EXPECT_EQ(&again, &idle);
  EXPECT_TRUE(again.Open());
  EXPECT_FALSE(fate.closed);
}

TEST_F(ConnectionPoolTest, AStaleIdleConnectionIsClosedOnTheWayToAFreshOne) {
  SocketFate stale_fate, fresh_fate;
  pool_.Acquire();  // slot 0 stays in use
  Connection& stale = pool_.Acquire();
  Connection& fresh = pool_.Acquire();
  stale.AttachSocket(std::make_unique<FakeSocket>(stale_fate));
  fresh.AttachSocket(std::make_unique<FakeSocket>(fresh_fate));
  pool_.NoteConnected(stale);
  clock_.Advance(ConnectionPool::kReuseMs + 1);
  pool_.NoteConnected(fresh);
  pool_.Release(stale);
  pool_.Release(fresh);

  EXPECT_EQ(&pool_.Acquire(), &fresh);
  EXPECT_TRUE(stale_fate.closed);
  EXPECT_EQ(stale.state, ConnectionState::kEmpty);
  EXPECT_FALSE(fresh_fate.closed);
  EXPECT_EQ(&pool_.Acquire(), &stale);  // now the first empty slot
}

TEST_F(ConnectionPoolTest, AcquireWaitsWhileAllSixteenAreInUse) {
  Connection* taken[ConnectionPool::kSlots];
  for (Connection*& c : taken) c = &pool_.Acquire();
  std::future<Connection*> waiter = std::async(std::launch::async, [this] { return &pool_.Acquire(); });
  pool_.Release(*taken[7]);
  EXPECT_EQ(waiter.get(), taken[7]);
  EXPECT_EQ(pool_.InUseCount(), ConnectionPool::kSlots);
}

TEST_F(ConnectionPoolTest, ShutdownAllInterruptsConnectionsInUseAndClosesIdleOnes) {
  SocketFate busy_fate, idle_fate;
  Connection& busy = pool_.Acquire();
  busy.AttachSocket(std::make_unique<FakeSocket>(busy_fate));
  OpenIdle(idle_fate);
  pool_.ShutdownAll();
  EXPECT_TRUE(busy_fate.shut_down);
  EXPECT_FALSE(busy_fate.closed);
  EXPECT_TRUE(busy.interrupted);
  EXPECT_TRUE(idle_fate.closed);
  pool_.Release(busy);
  EXPECT_FALSE(busy.interrupted);
  EXPECT_EQ(busy.state, ConnectionState::kIdle);
}

TEST_F(ConnectionPoolTest, ASocketAttachedAfterAnInterruptIsShutDownAtOnce) {
  SocketFate fate;
  Connection& c = pool_.Acquire();
  c.interrupted = true;
  c.AttachSocket(std::make_unique<FakeSocket>(fate));
  EXPECT_TRUE(fate.shut_down);
  c.Close();
  EXPECT_TRUE(fate.closed);
  EXPECT_EQ(c.port, 0);
}

}  // namespace
}  // namespace orv
