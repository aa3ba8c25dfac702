#include "session/ack_schedule.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

using Dues = std::vector<std::pair<int, std::uint32_t>>;

Dues Take(AckSchedule& acks, std::int64_t now_ms, std::uint32_t step = 15) {
  Dues dues;
  for (const AckSchedule::Due& due : acks.TakeDue(now_ms, step, 1500)) dues.emplace_back(due.peer, due.sequence);
  return dues;
}

TEST(AckScheduleTest, AcknowledgesAfterFifteenFramesOrOneAndAHalfSeconds) {
  AckSchedule acks;
  EXPECT_EQ(Take(acks, 0), Dues{});
  acks.NoteReceived(3, 100);
  EXPECT_EQ(Take(acks, 500), (Dues{{3, 100}}));  // the first is due at once
  acks.NoteReceived(3, 115);
  EXPECT_EQ(Take(acks, 1000), Dues{});  // 15 ahead, 0.5 s old
  acks.NoteReceived(3, 116);
  EXPECT_EQ(Take(acks, 1000, 20), Dues{});        // over the tunnel the step is larger
  EXPECT_EQ(Take(acks, 1500), (Dues{{3, 116}}));  // 16 ahead
  acks.NoteReceived(3, 117);
  EXPECT_EQ(Take(acks, 3000), Dues{});  // exactly 1.5 s: not yet
  EXPECT_EQ(Take(acks, 3001), (Dues{{3, 117}}));
  EXPECT_EQ(Take(acks, 9000), Dues{});  // nothing new: nothing to say
}

TEST(AckScheduleTest, DuplicateRepeatsTheLastAcknowledgement) {
  AckSchedule acks;
  acks.NoteReceived(2, 40);
  acks.NoteReceived(5, 9);
  EXPECT_EQ(Take(acks, 0), (Dues{{2, 40}, {5, 9}}));
  acks.NoteDuplicate(2);
  EXPECT_EQ(Take(acks, 100), (Dues{{2, 40}}));
  EXPECT_EQ(Take(acks, 200), Dues{});
  acks.Forget(5);
  acks.NoteDuplicate(5);  // nothing received since it was forgotten
  EXPECT_EQ(Take(acks, 5000), Dues{});
}

}  // namespace
}  // namespace orv
