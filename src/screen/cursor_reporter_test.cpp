/*
 * Tests drive CursorReporter through a Fixture that holds a manual clock, a scripted FakeSource
 * and a Sent recorder. Each Fixture::Tick advances the clock and runs one reporter pass. Sent
 * decodes every outgoing message into a short line, so expectations compare plain strings.
 * CursorSchedule is also checked on its own, and the last test runs the reporter's own thread
 * against the manual clock.
 */
#include "screen/cursor_reporter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv {
namespace {

// PointerPosition never fails. ReadShape counts every call, failed ones included, and puts handle
// % 32 in hot_x so a sent image shows which handle it came from: handle 7 gives "c 7".
class FakeSource final : public CursorSource {
 public:
  bool capturing = true;
  bool readable = true;
  CursorPoint point{10, 20};
  CursorShapeNow shape{1, kArrowCursor};
  int reads = 0;

  bool Capturing() override { return capturing; }
  bool PointerPosition(CursorPoint& out) override {
    out = point;
    return true;
  }
  CursorShapeNow CurrentShape(CursorPoint) override { return shape; }
  bool ReadShape(std::uintptr_t handle, CursorImage& out) override {
    ++reads;
    if (!readable) return false;
    out.hot_x = static_cast<std::int16_t>(handle % 32);
    return true;
  }
};

// What went out, one word each: "p X Y", "s ID" or "c HOTX".
class Sent {
 public:
  // Always reports success, so the reporter never sees a failed send; an undecodable message is
  // recorded as "bad" rather than dropped.
  bool Send(ByteView message) {
    CursorMessage read;
    if (!DecodeCursorMessage(message, read)) {
      lines.push_back("bad");
    } else if (read.kind == CursorMessageKind::kPosition) {
      lines.push_back("p " + std::to_string(read.x) + " " + std::to_string(read.y));
    } else if (read.kind == CursorMessageKind::kStandard) {
      lines.push_back("s " + std::to_string(read.standard_id));
    } else {
      lines.push_back("c " + std::to_string(read.shape.hot_x));
    }
    return true;
  }
  std::vector<std::string> Take() { return std::exchange(lines, {}); }
  std::vector<std::string> lines;
};

struct Fixture {
  ManualClock clock;
  FakeSource source;
  Sent sent;
  int throttles = 0;
  // Declared after clock, source, sent and throttles, which it refers to, because members are
  // built in declaration order.
  CursorReporter reporter{clock, source, [this](ByteView m) { return sent.Send(m); }, [this] { ++throttles; }};
  void Tick(std::int64_t after_ms) {
    clock.Advance(after_ms);
    reporter.Tick();
  }
};

using Lines = std::vector<std::string>;

// From the table: a send at 150 ms holds back the changed point at 200 ms but not at 250 ms. An
// unchanged point goes out again at 5251 ms but not at 5250 ms, which is exactly 5000 ms after the
// send at 250.
TEST(CursorSchedule, ChangesAtMostEveryTickAndEverythingEveryFiveSeconds) {
  CursorSchedule schedule;
  struct Step {
    std::int64_t at_ms;
    CursorPoint point;
    bool due;
  } steps[] = {
      {0, {1, 1}, true},   {100, {1, 1}, false},  {150, {2, 1}, true},  {200, {3, 1}, false},
      {250, {3, 1}, true}, {5250, {3, 1}, false}, {5251, {3, 1}, true}, {5300, {4, 4}, false},
  };
  for (const Step& s : steps) {
    const bool due = schedule.PositionDue(s.at_ms, s.point);
    EXPECT_EQ(due, s.due) << s.at_ms;
    if (due) schedule.PositionSent(s.at_ms, s.point);
  }
}

TEST(CursorReporter, SendsPositionAndShapeWhenTheyChangeAndWhileResting) {
  Fixture f;
  f.Tick(100);
  EXPECT_EQ(f.sent.Take(), (Lines{"p 10 20", "s 32512"}));
  f.Tick(100);
  EXPECT_EQ(f.sent.Take(), Lines{});
  f.source.point = {11, 20};
  f.source.shape = {2, kTextBeamCursor};
  f.Tick(100);
  EXPECT_EQ(f.sent.Take(), (Lines{"p 11 20", "s 32513"}));
  // Resting: one of each after more than 5 s, then quiet again.
  for (int i = 0; i < 51; ++i) f.Tick(100);
  // 51 ticks of 100 ms add up to 5.1 s, just past the resting interval, so each message goes out
  // exactly once.
  EXPECT_EQ(f.sent.Take(), (Lines{"p 11 20", "s 32513"}));
  EXPECT_GT(f.throttles, 0);
}

TEST(CursorReporter, CustomShapesTravelAsImagesAndUnreadableOnesAreRetried) {
  Fixture f;
  // Standard id 0 makes handle 7 a custom shape; while it cannot be read, only the position goes
  // out.
  f.source.shape = {7, 0};
  f.source.readable = false;
  f.Tick(100);
  EXPECT_EQ(f.sent.Take(), Lines{"p 10 20"});
  f.source.readable = true;
  f.Tick(100);
  EXPECT_EQ(f.sent.Take(), Lines{"c 7"});
  f.Tick(100);
  EXPECT_EQ(f.sent.Take(), Lines{});
  // Two reads: the failed one and the one that succeeded. An unchanged handle is not read again.
  EXPECT_EQ(f.source.reads, 2);
}

TEST(CursorReporter, NothingWhileTheCaptureDoesNotRun) {
  Fixture f;
  f.source.capturing = false;
  f.Tick(100);
  f.Tick(6000);
  EXPECT_EQ(f.sent.Take(), Lines{});
  f.source.capturing = true;
  f.Tick(100);
  EXPECT_EQ(f.sent.Take(), (Lines{"p 10 20", "s 32512"}));
}

TEST(CursorReporter, ThreadTicksOnTheClockAndStops) {
  Fixture f;
  f.reporter.Start();
  // AwaitWaiters(1) returns once the reporter's thread is blocked on the clock, so the Advance
  // below releases exactly one tick, and the second wait shows that tick finished before Stop.
  ASSERT_TRUE(f.clock.AwaitWaiters(1));
  f.clock.Advance(100);
  ASSERT_TRUE(f.clock.AwaitWaiters(1));
  f.reporter.Stop();
  EXPECT_EQ(f.sent.Take(), (Lines{"p 10 20", "s 32512"}));
}

}  // namespace
}  // namespace orv
