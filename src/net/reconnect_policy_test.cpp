/*
 * Tests ReconnectPolicy with a ManualClock, a TestSessionLink that records session ends, a
 * CountingStatus and a recording TransferLog. The fixture marks the policy as connected, so most
 * tests start past the never-connected check. ReconnectAllowed blocks in its pauses, so Ask runs
 * it on another thread and Attempt moves the clock one step per pause until the answer is ready.
 */
#include "net/reconnect_policy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "net/net_test_support.h"
#include "net/transport_test_support.h"

namespace orv {
namespace {

class ReconnectPolicyTest : public ::testing::Test {
 protected:
  ReconnectPolicyTest() { policy_.NoteConnected(); }

  std::future<bool> Ask() {
    return std::async(std::launch::async, [this] { return policy_.ReconnectAllowed(); });
  }
  // One attempt with its eleven pauses passed on the clock.
  bool Attempt() {
    std::future<bool> answer = Ask();
    for (int step = 0; step < ReconnectPolicy::kWaitSteps; ++step) {
      // Waits until the policy is blocked on the clock before advancing it, so every step of 250
      // ms lands on a waiting pause.
      EXPECT_TRUE(clock_.AwaitWaiters(1));
      clock_.Advance(ReconnectPolicy::kWaitStepMs);
    }
    return answer.get();
  }
  bool Logged(const std::string& text) { return log_->MemoryText().find(text) != std::string::npos; }

  ManualClock clock_;
  TestSessionLink session_;
  test::CountingStatus status_;
  test::LogFileRecord file_;
  std::unique_ptr<TransferLog> log_ = test::MakeRecordingLog(file_);
  ReconnectPolicy policy_{session_, status_, *log_, clock_};
};

TEST_F(ReconnectPolicyTest, DeclinesWhenNeverConnected) {
  // A separate policy with its own log and no NoteConnected call.
  test::LogFileRecord file;
  std::unique_ptr<TransferLog> log = test::MakeRecordingLog(file);
  ReconnectPolicy fresh(session_, status_, *log, clock_);
  EXPECT_FALSE(fresh.ReconnectAllowed());
  // 10:11:12 is RecordingLogHost's fixed time, which the log writes before each line.
  EXPECT_NE(log->MemoryText().find("Reconnect signalled.\r\n10:11:12 Failed. Never connected."), std::string::npos);
  EXPECT_TRUE(session_.Ends().empty());
}

TEST_F(ReconnectPolicyTest, DeclinesSilentlyWhileTheSessionEnds) {
  session_.ending = true;
  EXPECT_FALSE(policy_.ReconnectAllowed());
  EXPECT_FALSE(Logged("Sleeping"));
  EXPECT_EQ(policy_.Attempts(), 0);
}

TEST_F(ReconnectPolicyTest, SixteenAttemptsThenTheSeventeenthEndsTheSession) {
  for (int i = 1; i <= ReconnectPolicy::kMaxAttempts; ++i) {
    ASSERT_TRUE(Attempt()) << i;
    EXPECT_EQ(status_.Shows(), i - 1);  // the status window from the second attempt on
  }
  // The seventeenth call finds 16 attempts and ends the session before any pause or status window.
  EXPECT_FALSE(policy_.ReconnectAllowed());
  EXPECT_TRUE(Logged("Reconnect failed. Already too many attempts."));
  const std::vector<std::pair<std::int32_t, std::string>> ends = {{2, "Connection failed."}};
  EXPECT_EQ(session_.Ends(), ends);
}

TEST_F(ReconnectPolicyTest, EachAttemptWaitsElevenStepsOfTheClock) {
  const std::int64_t start = clock_.NowMs();
  ASSERT_TRUE(Attempt());
  // 11 steps of 250 ms give 2750 ms.
  EXPECT_EQ(clock_.NowMs() - start, 2750);
  EXPECT_TRUE(Logged("Sleeping ...\r\n10:11:12 Sleeped."));
}

TEST_F(ReconnectPolicyTest, CancelInTheStatusWindowEndsTheSession) {
  ASSERT_TRUE(Attempt());
  std::future<bool> answer = Ask();
  ASSERT_TRUE(clock_.AwaitWaiters(1));
  // The second attempt showed the status window, which handed out the cancel event; setting it
  // ends the pause.
  ASSERT_TRUE(status_.PressCancel());
  EXPECT_FALSE(answer.get());
  const std::vector<std::pair<std::int32_t, std::string>> ends = {{2, "Connection failed."}};
  EXPECT_EQ(session_.Ends(), ends);
}

TEST_F(ReconnectPolicyTest, TheWaitStopsEarlyWhenTheSessionEnds) {
  std::future<bool> answer = Ask();
  ASSERT_TRUE(clock_.AwaitWaiters(1));
  // The flag is set while the first step waits. After the advance, the loop's check of Ending
  // stops any further step.
  session_.ending = true;
  clock_.Advance(ReconnectPolicy::kWaitStepMs);
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  answer.get();
}

TEST_F(ReconnectPolicyTest, SuccessAfterAttemptsCountsAReconnectionAndHidesTheStatus) {
  policy_.ReconnectSucceeded();  // no attempts: nothing to report
  EXPECT_EQ(status_.Hides(), 0);
  ASSERT_TRUE(Attempt());
  ASSERT_TRUE(Attempt());
  // The second attempt showed the window, so this success hides it once and counts one
  // reconnection.
  policy_.ReconnectSucceeded();
  EXPECT_EQ(policy_.Attempts(), 0);
  EXPECT_EQ(policy_.Reconnections(), 1);
  EXPECT_EQ(status_.Hides(), 1);
  EXPECT_TRUE(Logged("Successfully reconnected."));
  ASSERT_TRUE(Attempt());
  EXPECT_EQ(status_.Shows(), 1);  // counting starts again: the first attempt shows nothing
}

}  // namespace
}  // namespace orv
