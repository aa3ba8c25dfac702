/*
 * Drives CaptureWorker against a FakeHost and a ManualClock, so every timed wait in the worker
 * ends only when the test moves the clock. Tick advances the time and then blocks until the worker
 * is waiting again, so each expectation sees a finished iteration. Where the worker is woken by an
 * event rather than by time, the test spins on a counter instead. TearDown always calls Stop,
 * which also covers workers that ended by themselves or were already stopped.
 */
#include "screen/capture_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orv {
namespace {

// Counts the worker's calls; answers come from the test.
class FakeHost : public CaptureHost {
 public:
  bool SendScreenInfo() override { return info_ok.load(); }
  void MarkWholeScreen() override { ++whole; }
  bool CompositionEnabled() override { return composition.load(); }
  std::uintptr_t ProbeInputDesktop() override { return desktop.load(); }
  void RefreshAllScreens() override { ++refreshes; }
  void CheckScreenDc() override {}
  bool CheckScreens() override {
    ++checks;
    return pending.load();
  }
  bool EncodePass() override {
    // Records how many scans preceded the latest pass, which tells a signalled encode from a
    // scanned one.
    checks_before_pass = checks.load();
    ++passes;
    // Sends only when something is pending and consumes it, so one change produces one sending
    // pass.
    return pending.exchange(false);
  }
  // Never throttles, so the worker always reaches its timed wait.
  bool Throttle(Event&) override { return false; }

  std::atomic<bool> info_ok{true}, composition{false}, pending{false};
  // A non-zero handle, so the desktop counts as open.
  std::atomic<std::uintptr_t> desktop{0x40};
  std::atomic<int> whole{0}, refreshes{0}, checks{0}, passes{0}, checks_before_pass{-1};
};

struct CaptureWorkerTest : testing::Test {
  // Moves the clock and returns once the worker waits again.
  void Tick(std::int64_t ms) {
    clock.Advance(ms);
    // Fails the test if the worker does not wait again.
    ASSERT_TRUE(clock.AwaitWaiters(1));
  }
  void TearDown() override { worker.Stop(); }

  ManualClock clock;
  FakeHost host;
  Event started{ResetMode::kManual};
  SharingGate consent;
  CaptureWorker worker{clock, host, started, &consent};
};

TEST_F(CaptureWorkerTest, HeldConsentLetsOnlyScreenInfoOutUntilReleased) {
  consent.Hold();
  host.pending = true;
  worker.Start();
  // With consent held, the worker sits in its 100 ms paused wait.
  ASSERT_TRUE(clock.AwaitWaiters(1));
  EXPECT_TRUE(started.IsSet());  // ScreenInfo went out
  // The single whole-screen mark comes from Run, before the gate is consulted.
  EXPECT_EQ(host.whole, 1);
  worker.SignalChanges();
  for (int tick = 0; tick < 30; ++tick) Tick(kPausedWaitMs);  // three seconds of the worker's time
  // Neither the pending change nor the signal got past the gate in 30 timeouts.
  EXPECT_EQ(host.checks, 0);
  EXPECT_EQ(host.passes, 0);
  // Holding consent is not a state change.
  EXPECT_EQ(worker.State(), CaptureState::kRunning);

  consent.Release();
  // The signal raised while the gate was held is still set, so the first change wait returns at
  // once and the next pass encodes.
  clock.Advance(kPausedWaitMs);
  while (host.passes < 1) std::this_thread::yield();  // the marked screen is encoded at once
  EXPECT_FALSE(host.pending);
}

TEST_F(CaptureWorkerTest, FailedFirstScreenInfoEndsTheWorkerAndStopStillReturns) {
  host.info_ok = false;
  worker.Start();
  // Stop returns because ended_ is set, even though no request is ever acknowledged.
  worker.Stop();
  // Run returned before Leave, so the state stays where the failure left it.
  EXPECT_EQ(worker.State(), CaptureState::kStarting);
  EXPECT_FALSE(started.IsSet());
}

TEST_F(CaptureWorkerTest, SamplesEvery15MsAndEncodesAtOnceOnASignal) {
  worker.Start();
  ASSERT_TRUE(clock.AwaitWaiters(1));
  EXPECT_EQ(worker.State(), CaptureState::kRunning);
  EXPECT_TRUE(started.IsSet());
  EXPECT_EQ(host.whole, 1);
  EXPECT_EQ(host.checks, 0);  // the first pass only waits
  Tick(14);
  EXPECT_EQ(host.checks, 0);
  // The 15 ms timeout sets `check`, so the next pass scans once.
  Tick(1);
  EXPECT_EQ(host.checks, 1);
  host.pending = true;
  // The change signal ends the wait with `work` set and `check` clear.
  worker.SignalChanges();
  while (host.checks < 2) std::this_thread::yield();  // after a pass that sent, the next one scans
  EXPECT_EQ(host.passes, 1);
  EXPECT_EQ(host.checks_before_pass, 1);  // the signal was encoded without a scan first
  EXPECT_FALSE(host.pending);
}

TEST_F(CaptureWorkerTest, WithCompositionRecapturesTheWholeScreenEvery250Ms) {
  host.composition = true;
  worker.Start();
  ASSERT_TRUE(clock.AwaitWaiters(1));
  // Composition stretches the wait to 250 ms.
  Tick(249);
  EXPECT_EQ(host.whole, 1);
  Tick(1);
  // The timeout turned into a whole-screen mark and one encoder pass, with no scan.
  EXPECT_EQ(host.whole, 2);
  EXPECT_EQ(host.checks, 0);
  // That pass sent nothing because nothing was pending, so the worker went back to its wait.
  EXPECT_EQ(host.passes, 1);
}

TEST_F(CaptureWorkerTest, PauseResumeAndStopAreAcknowledged) {
  worker.Start();
  ASSERT_TRUE(clock.AwaitWaiters(1));
  // The request wakes the worker from its change wait through wake_.
  EXPECT_TRUE(worker.RequestState(CaptureState::kPaused));
  // While paused, the worker waits on wake_ in 100 ms steps.
  ASSERT_TRUE(clock.AwaitWaiters(1));
  const int checks = host.checks;
  Tick(100);
  Tick(100);
  EXPECT_EQ(host.checks, checks);  // paused: no scans
  EXPECT_TRUE(worker.RequestState(CaptureState::kRunning));
  // Stopping goes through Leave, which resets the started event.
  EXPECT_TRUE(worker.RequestState(CaptureState::kStopped));
  EXPECT_FALSE(started.IsSet());
  // Once the worker has ended, a request only compares with kStopped and fails.
  EXPECT_FALSE(worker.RequestState(CaptureState::kRunning));
}

TEST_F(CaptureWorkerTest, LockingAndUnlockingTheDesktopRefreshTheScreen) {
  host.desktop = 0;  // already locked at the start: not flagged
  worker.Start();
  ASSERT_TRUE(clock.AwaitWaiters(1));
  EXPECT_FALSE(worker.WorkstationLocked());
  // An open desktop is recorded; the next Tick lets the worker see it.
  host.desktop = 0x40;
  Tick(15);
  // Going from open to none is the lock edge.
  host.desktop = 0;
  Tick(15);
  EXPECT_TRUE(worker.WorkstationLocked());
  EXPECT_EQ(host.refreshes, 1);
  // A handle different from the earlier one still ends the lock.
  host.desktop = 0x44;
  Tick(15);
  EXPECT_FALSE(worker.WorkstationLocked());
  EXPECT_EQ(host.refreshes, 2);
}

TEST(CaptureDepth, CommandsMapToDepthsAndZeroToggles) {
  EXPECT_EQ(CaptureDepthForCommand(10), 0);
  EXPECT_EQ(CaptureDepthForCommand(12), 4);
  EXPECT_EQ(CaptureDepthForCommand(13), 8);
  EXPECT_EQ(CaptureDepthForCommand(14), 16);
  EXPECT_EQ(CaptureDepthForCommand(9), -1);
  EXPECT_EQ(CommandForCaptureDepth(4), 12);
  EXPECT_EQ(CommandForCaptureDepth(8), 13);
  EXPECT_EQ(CommandForCaptureDepth(16), 14);
  // Depth 0 comes from command 10 but has no command mapping back to it.
  EXPECT_EQ(CommandForCaptureDepth(0), -1);
  EXPECT_EQ(CommandForCaptureDepth(32), -1);
  EXPECT_EQ(NextCaptureDepth(16, 0), 8);
  EXPECT_EQ(NextCaptureDepth(8, 0), 16);
  EXPECT_EQ(NextCaptureDepth(4, 0), 16);
  EXPECT_EQ(NextCaptureDepth(8, 4), 4);
  EXPECT_EQ(NextCaptureDepth(8, 24), 8);
}

}  // namespace
}  // namespace orv
