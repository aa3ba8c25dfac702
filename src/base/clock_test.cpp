/*
 * Tests ManualClock's deadlines, its event wake-ups and how Advance hands over to waiting threads,
 * and checks that the steady clock takes set events at once.
 */
#include "base/clock.h"

#include <gtest/gtest.h>

#include <thread>

namespace orv {
namespace {

TEST(ManualClockTest, WaitEndsWhenTheClockPassesTheDeadline) {
  ManualClock clock;
  const std::int64_t start = clock.NowMs();
  Event never;
  std::int64_t woke_at = 0;
  bool signalled = true;
  std::thread waiter([&] {
    signalled = clock.WaitFor(never, 500);
    woke_at = clock.NowMs();
  });
  EXPECT_TRUE(clock.AwaitWaiters(1));
  // One millisecond short leaves the wait in place; the last millisecond ends it at exactly the
  // deadline.
  clock.Advance(499);
  clock.Advance(1);
  waiter.join();
  EXPECT_FALSE(signalled);
  EXPECT_EQ(woke_at, start + 500);
}

TEST(ManualClockTest, EventEndsWaitWithoutTimeMoving) {
  ManualClock clock;
  Event first;
  Event second;
  int taken = -1;
  std::thread waiter([&] { taken = clock.WaitFirstFor(first, second, 1000); });
  EXPECT_TRUE(clock.AwaitWaiters(1));
  second.Set();
  waiter.join();
  EXPECT_EQ(taken, 1);
  EXPECT_FALSE(second.IsSet());  // taken by the wait
}

TEST(ManualClockTest, AdvanceReturnsOnceExpiredSleepersHaveLeft) {
  ManualClock clock;
  int rounds = 0;
  std::thread sleeper([&] {
    for (int i = 0; i < 3; ++i) {
      clock.SleepFor(100);
      ++rounds;
    }
  });
  for (int i = 1; i <= 3; ++i) {
    EXPECT_TRUE(clock.AwaitWaiters(1));
    clock.Advance(100);
    if (i < 3) {
      // Waiting for the sleeper to enter its next sleep makes rounds equal i here; after its third
      // sleep it leaves for good.
      EXPECT_TRUE(clock.AwaitWaiters(1));
      EXPECT_EQ(rounds, i);
    }
  }
  sleeper.join();
  EXPECT_EQ(rounds, 3);
}

TEST(SteadyClockTest, SetEventsAreTakenWithoutWaiting) {
  Clock& clock = SystemClock();
  Event set(ResetMode::kManual, true);
  Event unset;
  EXPECT_TRUE(clock.WaitFor(set, 60'000));
  // The manual event stays set after the first wait, so the second of the pair is taken.
  EXPECT_EQ(clock.WaitFirstFor(unset, set, 60'000), 1);
  EXPECT_FALSE(clock.WaitFor(unset, 0));
  EXPECT_LE(clock.NowMs(), SystemClock().NowMs());
}

}  // namespace
}  // namespace orv
