#include "app/newcomer_greeter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/event.h"
#include "collab/control_commands.h"

namespace orv {
namespace {

// Writes down what the welcome does: "send 8 to 4", "reset 4",
// "welcomed 4" or "silent 4". Commands are answered as `answers` says.
class FakeLink final : public NewcomerLink {
 public:
  // OwnMaster says no to its first `not_master_calls` calls.
  std::atomic<int> not_master_calls{0};
  std::atomic<std::int32_t> role{1};
  std::atomic<std::size_t> members{3};
  std::vector<std::int32_t> answers{kAssignViewRole, kShowingStarted};  // codes acknowledged
  // When set, a send waits for `release` and then fails, as a send does
  // once the control commands stop.
  bool hold_sends = false;
  Event send_entered{ResetMode::kManual};
  Event release{ResetMode::kManual};
  Event reported{ResetMode::kManual};
  std::atomic<std::int32_t> last_id{0};  // `last_reported` is set when this one is reported
  Event last_reported{ResetMode::kManual};

  bool OwnMaster() override { return not_master_calls.fetch_sub(1) <= 0; }
  std::int32_t Role() override { return role; }
  bool SessionEnding() override { return false; }
  std::size_t MemberCount() override { return members; }
  bool SendCommand(std::int32_t code, std::int32_t id, std::int64_t) override {
    Add("send " + std::to_string(code) + " to " + std::to_string(id));
    if (hold_sends) {
      send_entered.Set();
      release.Wait();
      return false;
    }
    for (const std::int32_t answered : answers) {
      if (answered == code) return true;
    }
    return false;
  }
  void ResetPeer(std::int32_t id) override { Add("reset " + std::to_string(id)); }
  void NewcomerWelcomed(std::int32_t id, bool answered) override {
    Add((answered ? "welcomed " : "silent ") + std::to_string(id));
    reported.Set();
    if (id == last_id) last_reported.Set();
  }

  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_;
  }

 private:
  void Add(std::string line) {
    std::lock_guard<std::mutex> hold(lock_);
    lines_.push_back(std::move(line));
  }
  std::mutex lock_;
  std::vector<std::string> lines_;
};

using Lines = std::vector<std::string>;

TEST(NewcomerGreeterTest, WhatTheMasterSendsAndReports) {
  struct Case {
    const char* name;
    std::size_t members;
    std::vector<std::int32_t> answers;
    Lines expected;
  };
  const Case kCases[] = {
      {"answers both", 3, {kAssignViewRole, kShowingStarted}, {"send 8 to 4", "send 5 to 4", "welcomed 4"}},
      {"silent", 4, {}, {"send 8 to 4", "reset 4", "silent 4"}},
      {"takes the role only", 3, {kAssignViewRole}, {"send 8 to 4", "send 5 to 4", "reset 4", "silent 4"}},
      {"session of two", 2, {}, {"welcomed 4"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeLink link;
    link.members = c.members;
    link.answers = c.answers;
    SteadyClock clock;
    NewcomerGreeter greeter(link, clock);
    greeter.Welcome(4);
    ASSERT_TRUE(link.reported.Wait(10'000));
    greeter.Stop();
    EXPECT_EQ(link.Lines(), c.expected);
  }
}

// A newcomer that came while this side was no master gets nothing, and
// nothing is reported for it; the next, after the right came, is welcomed.
TEST(NewcomerGreeterTest, ANewcomerWhileNotMasterGetsNothing) {
  FakeLink link;
  link.not_master_calls = 1;
  SteadyClock clock;
  NewcomerGreeter greeter(link, clock);
  greeter.Welcome(3);
  greeter.Welcome(4);
  ASSERT_TRUE(link.reported.Wait(10'000));
  greeter.Stop();
  EXPECT_EQ(link.Lines(), (Lines{"send 8 to 4", "send 5 to 4", "welcomed 4"}));
}

// A master made so during its join waits for its role (on the clock, in
// steps), and after the bound goes on without it.
TEST(NewcomerGreeterTest, WaitsForTheOwnRoleWithinItsBound) {
  for (const bool role_comes : {true, false}) {
    SCOPED_TRACE(role_comes ? "role comes" : "role never comes");
    FakeLink link;
    link.role = 0;
    ManualClock clock;
    NewcomerTimings timings;
    timings.role_wait_ms = 1'000;
    NewcomerGreeter greeter(link, clock, timings);
    greeter.Welcome(4);
    ASSERT_TRUE(clock.AwaitWaiters(1));
    clock.Advance(500);
    ASSERT_TRUE(clock.AwaitWaiters(1));
    EXPECT_TRUE(link.Lines().empty());
    if (role_comes) link.role = 2;
    clock.Advance(role_comes ? timings.role_poll_ms : 600);
    ASSERT_TRUE(link.reported.Wait(10'000));
    greeter.Stop();
    EXPECT_EQ(link.Lines(), (Lines{"send 8 to 4", "send 5 to 4", "welcomed 4"}));
  }
}

// The end of the session is no newcomer's silence: a welcome cut short
// resets nobody and reports nothing, and Stop joins the worker.
TEST(NewcomerGreeterTest, StopDuringAWelcomeReportsNothing) {
  FakeLink link;
  link.hold_sends = true;
  SteadyClock clock;
  NewcomerGreeter greeter(link, clock);
  greeter.Welcome(4);
  greeter.Welcome(5);
  ASSERT_TRUE(link.send_entered.Wait(10'000));
  greeter.RequestStop();
  link.release.Set();
  greeter.Stop();
  EXPECT_EQ(link.Lines(), (Lines{"send 8 to 4"}));
  greeter.Welcome(6);  // taken no more
  EXPECT_EQ(link.Lines(), (Lines{"send 8 to 4"}));
}

// A newcomer already waiting for its welcome is not queued again.
TEST(NewcomerGreeterTest, ANewcomerWaitingIsQueuedOnce) {
  FakeLink link;
  link.hold_sends = true;
  link.last_id = 5;
  SteadyClock clock;
  NewcomerGreeter greeter(link, clock);
  greeter.Welcome(4);
  ASSERT_TRUE(link.send_entered.Wait(10'000));
  greeter.Welcome(5);
  greeter.Welcome(5);
  link.release.Set();
  ASSERT_TRUE(link.last_reported.Wait(10'000));
  greeter.Stop();
  EXPECT_EQ(link.Lines(), (Lines{"send 8 to 4", "reset 4", "silent 4", "send 8 to 5", "reset 5", "silent 5"}));
}

}  // namespace
}  // namespace orv
