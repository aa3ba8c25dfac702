#include "app/session_loops.h"

#include "app/session_end.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace orv {
namespace {

// Both loops' parts in one fake; it only notes the order of the steps.
class NotingParts : public ShowingParts, public ViewingParts {
 public:
  std::vector<std::string> steps;
  std::vector<std::string> status;
  SessionLoop* loop = nullptr;
  LoopState state_while_running = LoopState::kIdle;

  void ReleaseHeldKeys() override { steps.push_back("keys"); }
  void ShowStatusText(const std::string& text) override { status.push_back(text); }
  void SetRemoteControlFlag() override {}
  void ReportAliasAndRole() override { steps.push_back("report"); }
  void StartCursorThread() override { steps.push_back("cursor+"); }
  void StartHostBar() override { steps.push_back("bar+"); }
  void SendShowingStarted() override { steps.push_back("started"); }
  bool StartCapture() override {
    steps.push_back("capture+");
    return true;
  }
  void StartWindowEvents() override { steps.push_back("events+"); }
  void StopWindowEvents() override { steps.push_back("events-"); }
  void StopCapture() override { steps.push_back("capture-"); }
  bool RestartCapture() override {
    steps.push_back("restart");
    ++restarts;
    return restart_works;
  }
  bool restart_works = true;
  std::atomic<int> restarts{0};
  void StopHostBar() override { steps.push_back("bar-"); }
  void StopCursorThread() override {
    steps.push_back("cursor-");
    state_while_running = loop->State();
  }
  void PrepareCrossCursor() override {}
  void StartViewerWindow() override { steps.push_back("viewer+"); }
  void SignalViewerReady() override { steps.push_back("ready"); }
  void StopViewerWindow() override { steps.push_back("viewer-"); }
  void ReleaseCursorResources() override {}
};

// Waits until the loop runs, then asks it to end with each code in turn from
// its own thread (requests are served one at a time).
std::vector<std::thread> RequestWhenRunning(SessionLoop& loop, std::vector<std::int32_t> codes) {
  std::vector<std::thread> threads;
  for (std::int32_t code : codes) {
    threads.emplace_back([&loop, code] {
      while (loop.State() != LoopState::kRunning) std::this_thread::yield();
      loop.Request(code);
    });
  }
  return threads;
}

TEST(SessionLoopsTest, ShowingLoopStartsAndStopsInOrderAndReportsTheRequest) {
  for (std::int32_t code : {kRequestShutDown, kRequestChangeDirection}) {
    SessionLoop loop;
    NotingParts parts;
    parts.loop = &loop;
    auto threads = RequestWhenRunning(loop, {code});
    const std::int32_t result = RunShowingLoop(parts, loop);
    for (auto& t : threads) t.join();
    EXPECT_EQ(result, code == kRequestShutDown ? kLoopShutDown : kLoopChangeDirection);
    const std::vector<std::string> expected = {"keys",    "report",  "cursor+",  "bar+", "started", "capture+",
                                               "events+", "events-", "capture-", "bar-", "cursor-", "keys"};
    EXPECT_EQ(parts.steps, expected);
    EXPECT_EQ(parts.state_while_running, LoopState::kIdle);
    ASSERT_EQ(parts.status.size(), 1u);
    EXPECT_EQ(loop.State(), LoopState::kIdle);
  }
}

TEST(SessionLoopsTest, ViewingLoopSignalsReadyAndEndsOnRequest) {
  SessionLoop loop;
  NotingParts parts;
  parts.loop = &loop;
  auto threads = RequestWhenRunning(loop, {kRequestChangeDirection});
  EXPECT_EQ(RunViewingLoop(parts, loop), kLoopChangeDirection);
  for (auto& t : threads) t.join();
  const std::vector<std::string> expected = {"keys", "viewer+", "ready", "viewer-", "keys"};
  EXPECT_EQ(parts.steps, expected);
}

// A change of resolution rebuilds the running capture and the loop waits
// on; a capture that cannot be rebuilt ends the loop as a shut-down. A
// restart asked for before the loop began is forgotten.
TEST(SessionLoopsTest, CaptureRestartKeepsTheShowingLoopRunning) {
  for (bool works : {true, false}) {
    SessionLoop loop;
    loop.AskCaptureRestart();
    NotingParts parts;
    parts.loop = &loop;
    parts.restart_works = works;
    std::thread asker([&] {
      while (loop.State() != LoopState::kRunning) std::this_thread::yield();
      loop.AskCaptureRestart();
      if (!works) return;
      while (parts.restarts.load() == 0) std::this_thread::yield();
      loop.Request(kRequestChangeDirection);
    });
    const std::int32_t result = RunShowingLoop(parts, loop);
    asker.join();
    EXPECT_EQ(result, works ? kLoopChangeDirection : kLoopShutDown);
    const std::vector<std::string> expected = {"keys",     "report",  "cursor+", "bar+",    "started",
                                               "capture+", "events+", "restart", "events-", "capture-",
                                               "bar-",     "cursor-", "keys"};
    EXPECT_EQ(parts.steps, expected);
  }
}

// A quit that arrives while the loop is still starting (a control command
// racing the role command) is the loop's: it must not be cleared by Begin.
TEST(SessionLoopsTest, RequestMadeBeforeTheLoopBeginsIsTakenByIt) {
  SessionLoop loop;
  NotingParts parts;
  parts.loop = &loop;
  std::atomic<bool> taken{false};
  std::thread requester([&] { taken = loop.Request(kRequestShutDown); });
  // Give the requester time to hand over its code before the loop begins
  // (should it be late, the loop takes the code while running: same result).
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(RunViewingLoop(parts, loop), kLoopShutDown);
  requester.join();
  EXPECT_TRUE(taken);
}

// An end of session that came while the loop was starting (no running loop
// to ask) ends the loop as soon as it runs.
TEST(SessionLoopsTest, EndOfSessionDuringStartEndsTheLoop) {
  for (bool showing : {true, false}) {
    SessionLoop loop;
    NotingParts parts;
    parts.loop = &loop;
    EndSession(kEndConnectionFailed, "lost while starting");
    EXPECT_EQ(showing ? RunShowingLoop(parts, loop) : RunViewingLoop(parts, loop), kLoopShutDown);
    EXPECT_EQ(loop.State(), LoopState::kIdle);
    ResetSessionEnd();
  }
}

// A request to a loop that never runs gives up and leaves no code behind.
TEST(SessionLoopsTest, UnansweredRequestGivesUpAndIsWithdrawn) {
  SessionLoop loop;
  EXPECT_FALSE(loop.Request(kRequestShutDown, 30));
  NotingParts parts;
  parts.loop = &loop;
  auto threads = RequestWhenRunning(loop, {kRequestChangeDirection});
  EXPECT_EQ(RunViewingLoop(parts, loop), kLoopChangeDirection);
  for (auto& t : threads) t.join();
}

// The session ends from two threads at once: the loop takes the first
// request, and the second, made while it shuts down, returns at once instead
// of waiting for a loop that has ended.
TEST(SessionLoopsTest, SecondShutDownAfterTheLoopTookOneReturnsAtOnce) {
  SessionLoop loop;
  NotingParts parts;
  parts.loop = &loop;
  auto threads = RequestWhenRunning(loop, {kRequestShutDown});
  EXPECT_EQ(RunViewingLoop(parts, loop), kLoopShutDown);
  for (auto& t : threads) t.join();
  EXPECT_TRUE(loop.Request(kRequestShutDown, SessionLoop::kRequestWaitMs));
  // A change of direction is still for a loop to take.
  EXPECT_FALSE(loop.Request(kRequestChangeDirection, 30));
  // The next loop begins afresh.
  loop.Begin();
  EXPECT_FALSE(loop.Request(kRequestShutDown, 30));
}

}  // namespace
}  // namespace orv
