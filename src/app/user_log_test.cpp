/*
 * Tests the parts of the session user log that need no file: the line in its three stages, the
 * rounded duration from monotonic millisecond readings, the refusal of computer names that could
 * steer the path, and whether a later state overwrites our line or goes to the file's end.
 */
#include "app/user_log.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

// One record with every field set, so each stage shows which fields it prints and which it leaves
// as NULL; 3299 s is exactly 08:05:01 to 09:00:00.
UserLogRecord Sample() {
  UserLogRecord r;
  r.session_number = 12345;
  r.computer = "DESK1";
  r.domain = "ACME";
  r.user = "ann";
  r.info = "ticket 7";
  r.end_info = "done";
  r.start = LocalDateTime{2026, 3, 9, 8, 5, 1};
  r.end = LocalDateTime{2026, 3, 9, 9, 0, 0};
  r.duration_s = 3299;
  return r;
}

TEST(UserLog, LineGrowsThroughItsThreeStates) {
  const UserLogRecord r = Sample();
  struct Case {
    UserLogStage stage;
    const char* line;
  } const cases[] = {
      {UserLogStage::kStart, "12345;\"DESK1\";\"ACME\";\"ann\";NULL;NULL;0;\"ticket 7\";NULL\r\n"},
      {UserLogStage::kStartTime,
       "12345;\"DESK1\";\"ACME\";\"ann\";\"2026-03-09 08:05:01\";NULL;0;\"ticket 7\";NULL\r\n"},
      {UserLogStage::kEnd,
       "12345;\"DESK1\";\"ACME\";\"ann\";\"2026-03-09 08:05:01\";\"2026-03-09 09:00:00\";3299;\"ticket 7\";"
       "\"done\"\r\n"},
  };
  // The file side rewrites each state over the previous one in place, so a shorter line would
  // leave the tail of the older state behind.
  std::size_t previous = 0;
  for (const Case& c : cases) {
    const std::string line = UserLogLine(r, c.stage);
    EXPECT_EQ(line, c.line);
    EXPECT_GE(line.size(), previous);  // each state covers the one before
    previous = line.size();
  }
}

TEST(UserLog, DurationComesFromTheMonotonicClockRounded) {
  struct Case {
    std::int64_t start, end, seconds;
  } const cases[] = {{0, 0, 0}, {1000, 1499, 0}, {1000, 1500, 1}, {0, 3'299'400, 3299}, {5000, 4000, 0}};
  // Rounds at half a second: 1499 ms gives 0 and 1500 gives 1, 3,299,400 ms gives 3299, and an end
  // before the start gives 0.
  for (const Case& c : cases) EXPECT_EQ(UserLogDuration(c.start, c.end), c.seconds) << c.start << " " << c.end;
}

TEST(UserLog, FileNameComesOnlyFromAPlainComputerName) {
  EXPECT_EQ(UserLogFileName("DESK1"), "DESK1 userlog.txt");
  EXPECT_EQ(UserLogFileName("WIN-7 LAB"), "WIN-7 LAB userlog.txt");
  // Empty, parent-directory, separator, drive-colon, control-character and pipe names all give an
  // empty name, so nothing is written.
  for (const char* bad : {"", "..", "..\\..\\x", "a/b", "C:x", "a\\b", "a\nb", "a|b"}) {
    EXPECT_EQ(UserLogFileName(bad), "") << bad;
  }
  // 64 characters is one past the 63-character limit.
  EXPECT_EQ(UserLogFileName(std::string(64, 'A')), "");
}

TEST(UserLog, LineIsRewrittenInPlaceOnlyWhileItIsLast) {
  EXPECT_EQ(UserLogWritePosition(100, 40, 140), 100);
  // Our line sits at 100..140; a file of 200 bytes means something follows it, so the next state
  // goes to 200.
  EXPECT_EQ(UserLogWritePosition(100, 40, 200), 200);  // another instance appended its line
  EXPECT_EQ(UserLogWritePosition(0, 0, 0), 0);
}

}  // namespace
}  // namespace orv
