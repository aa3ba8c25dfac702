/*
 * Drives the pacer on a ManualClock: the tests record positions, advance the clock and check which
 * positions were sent and in what order.
 */
#include "view/pointer_pacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <vector>

namespace orv {
namespace {

// The pacer on a manual clock; the sends it made, waited for in real time.
class PacerFixture {
 public:
  // Each send is stored under lock_ and wakes any waiter in AwaitSentWhere.
  PacerFixture()
      : pacer_(clock_, [this](ViewPoint point) {
          std::lock_guard<std::mutex> hold(lock_);
          sent_.push_back(point);
          changed_.notify_all();
        }) {
    pacer_.Start();
  }

  // Waits (real time, bounded) for `count` sends and then for the thread's
  // next wait on the clock.
  std::vector<ViewPoint> AwaitSent(std::size_t count) {
    return AwaitSentWhere([count](const std::vector<ViewPoint>& sent) { return sent.size() >= count; });
  }
  std::vector<ViewPoint> AwaitLast(ViewPoint last) {
    return AwaitSentWhere([last](const std::vector<ViewPoint>& sent) { return !sent.empty() && sent.back() == last; });
  }
  template <typename Done>
  std::vector<ViewPoint> AwaitSentWhere(Done done) {
    {
      std::unique_lock<std::mutex> hold(lock_);
      changed_.wait_for(hold, std::chrono::seconds(10), [&] { return done(sent_); });
    }
    EXPECT_TRUE(clock_.AwaitWaiters(1));
    std::lock_guard<std::mutex> hold(lock_);
    return sent_;
  }

  ManualClock clock_;
  PointerPacer pacer_;

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<ViewPoint> sent_;
};

TEST(PointerPacerTest, ThirtyMovesInThreeHundredMillisecondsGoOutAsAtMostFourTheLastOneFinal) {
  PacerFixture f;
  ASSERT_TRUE(f.clock_.AwaitWaiters(1));
  // Each move comes 10 ms after the last. The first goes out at once and the rest only when a 100
  // ms gap ends, so 300 ms of moves give at most four sends.
  for (int i = 1; i <= 30; ++i) {
    f.pacer_.Record({i * 10, i * 5});
    if (i == 1) f.AwaitSent(1);
    f.clock_.Advance(10);
    ASSERT_TRUE(f.clock_.AwaitWaiters(1));
  }
  f.clock_.Advance(100);
  f.AwaitLast({300, 150});
  f.clock_.Advance(600);  // nothing new: nothing more
  ASSERT_TRUE(f.clock_.AwaitWaiters(1));
  const std::vector<ViewPoint> sent = f.AwaitSent(0);
  ASSERT_FALSE(sent.empty());
  EXPECT_LE(sent.size(), 4u);
  EXPECT_EQ(sent.front(), (ViewPoint{10, 5}));
  EXPECT_EQ(sent.back(), (ViewPoint{300, 150}));
}

TEST(PointerPacerTest, SendsAtMostOncePerGapAndNeverTheSamePositionTwice) {
  PacerFixture f;
  ASSERT_TRUE(f.clock_.AwaitWaiters(1));
  f.pacer_.Record({1, 1});
  EXPECT_EQ(f.AwaitSent(1).size(), 1u);
  f.pacer_.Record({2, 2});
  f.pacer_.Record({3, 3});
  // {2, 2} is overwritten by {3, 3} before the gap ends, so only {3, 3} follows {1, 1}.
  f.clock_.Advance(99);
  ASSERT_TRUE(f.clock_.AwaitWaiters(1));
  EXPECT_EQ(f.AwaitSent(1).size(), 1u);  // still within the gap
  f.clock_.Advance(1);
  EXPECT_EQ(f.AwaitSent(2), (std::vector<ViewPoint>{{1, 1}, {3, 3}}));
  f.clock_.Advance(100);
  ASSERT_TRUE(f.clock_.AwaitWaiters(1));
  f.pacer_.Record({3, 3});  // where it already is
  f.clock_.Advance(600);
  EXPECT_EQ(f.AwaitSent(2).size(), 2u);
}

TEST(PointerPacerTest, StopEndsTheThreadWhileItWaits) {
  PacerFixture f;
  ASSERT_TRUE(f.clock_.AwaitWaiters(1));
  // Stop must return while the thread is blocked in its idle wait.
  f.pacer_.Stop();
  f.pacer_.Stop();  // idempotent
  SUCCEED();
}

}  // namespace
}  // namespace orv
