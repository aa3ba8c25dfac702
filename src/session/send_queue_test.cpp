/*
 * Drives SendQueue through its life cycle with default limits: admission, batching, trimming by
 * acknowledgements, resends, and the throughput and throttle figures. Data builds a data frame
 * whose size is its payload plus a 26-byte header, as 19 × 50,026 queued bytes confirms. WriteOne
 * takes a batch and completes it at once, so most tests see only what each write carried.
 */
#include "session/send_queue.h"

#include <gtest/gtest.h>

#include "wire/frame_test_support.h"

namespace orv {
namespace {

// With the default 100-byte payload, each frame is 126 bytes.
Bytes Data(std::uint32_t sequence, std::size_t payload = 100) {
  return DataFrame(sequence, 1, 255, 2, 0, 1, Bytes(payload, 0x5A));
}

Bytes Ack(std::uint32_t sequence) { return BuildControlFrame(FrameKind::kAck, sequence, 1, 2); }

// Lists the sequence numbers of the frames in a batch, in the order they were joined.
std::vector<std::uint32_t> Written(const Bytes& batch) {
  std::vector<std::uint32_t> sequences;
  for (const ProtocolFrame& header : HeadersIn(batch)) sequences.push_back(header.sequence);
  return sequences;
}

// Takes and completes one batch; returns the sequence numbers it carried.
std::vector<std::uint32_t> WriteOne(SendQueue& queue, double now = 0) {
  Bytes batch;
  if (!queue.TakeBatch(now, batch)) return {};
  queue.WriteCompleted();
  return Written(batch);
}

// An empty frame cannot hold a header. Data fills the 100 entries, and acknowledgements then use
// the 16-entry reserve. In bytes, 19 frames of 50,026 make 950,494; one more would reach
// 1,000,520, while a 49,026-byte frame gives 999,520, below the limit.
TEST(SendQueueTest, AdmitsUpToTheEntryAndByteLimits) {
  SendQueue queue;
  EXPECT_EQ(queue.Enqueue({}, 2, 0), QueueAnswer::kFailed);
  for (std::uint32_t i = 1; i <= 100; ++i) ASSERT_EQ(queue.Enqueue(Data(i), 2, 0), QueueAnswer::kDone);
  EXPECT_EQ(queue.Enqueue(Data(101), 2, 0), QueueAnswer::kQueueFull);
  // Acknowledgements keep a small reserve beyond a full queue.
  for (int i = 0; i < 16; ++i) ASSERT_EQ(queue.Enqueue(Ack(7), 2, 0), QueueAnswer::kDone);
  EXPECT_EQ(queue.Enqueue(Ack(7), 2, 0), QueueAnswer::kQueueFull);

  SendQueue bytes;
  for (std::uint32_t i = 1; i <= 19; ++i) ASSERT_EQ(bytes.Enqueue(Data(i, 50000), 2, 0), QueueAnswer::kDone);
  EXPECT_EQ(bytes.QueuedBytes(), 19u * 50026);
  EXPECT_EQ(bytes.Enqueue(Data(20, 50000), 2, 0), QueueAnswer::kQueueFull);  // would reach 1,000,000
  EXPECT_EQ(bytes.Enqueue(Data(20, 49000), 2, 0), QueueAnswer::kDone);
}

// Frames of 20,026 bytes pair up at 40,052, since a third would pass 50,000. Frame 5 at 50,026
// goes alone, and frame 6 cannot join it.
TEST(SendQueueTest, BatchesStayBelowFiftyThousandBytesAndGoOneAtATime) {
  SendQueue queue;
  for (std::uint32_t i = 1; i <= 4; ++i) queue.Enqueue(Data(i, 20000), 2, 0);
  queue.Enqueue(Data(5, 50000), 2, 0);
  queue.Enqueue(Data(6, 10), 2, 0);
  Bytes batch;
  ASSERT_TRUE(queue.TakeBatch(0, batch));
  EXPECT_EQ(Written(batch), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_FALSE(queue.TakeBatch(0, batch));  // one in flight
  queue.WriteCompleted();
  EXPECT_EQ(WriteOne(queue), (std::vector<std::uint32_t>{3, 4}));
  EXPECT_EQ(WriteOne(queue), (std::vector<std::uint32_t>{5}));  // a full frame goes alone
  EXPECT_EQ(WriteOne(queue), (std::vector<std::uint32_t>{6}));
  EXPECT_TRUE(WriteOne(queue).empty());
  EXPECT_EQ(queue.Transmitted(), 6u);
}

// All six frames go in one batch of 756 bytes. Acknowledgements 5 and 2 give a lowest of 2, so
// frames 1 and 2 leave. Once peer 7 is forgotten the lowest is 5, so frames 3 to 5 leave, and
// frame 6, already written, remains.
TEST(SendQueueTest, TrimFollowsTheSlowestPeerThatAcknowledges) {
  SendQueue queue;
  for (std::uint32_t i = 1; i <= 6; ++i) queue.Enqueue(Data(i), 2, 0);
  WriteOne(queue);
  EXPECT_FALSE(queue.Trim(false, 3, 0));  // nobody acknowledged anything yet
  queue.SetAcknowledged(4, 5);
  queue.SetAcknowledged(7, 2);  // 9 never acknowledges and does not count
  EXPECT_TRUE(queue.Trim(false, 3, 0));
  EXPECT_EQ(queue.Count(), 4u);
  EXPECT_EQ(queue.Transmitted(), 4u);
  queue.ForgetPeer(7);  // the slow one left
  EXPECT_TRUE(queue.Trim(false, 3, 0));
  EXPECT_EQ(queue.Count(), 1u);
  EXPECT_EQ(WriteOne(queue), std::vector<std::uint32_t>{});  // all were written
}

// Nobody has acknowledged, so both data frames stay while both written acknowledgements go,
// leaving 2 × 126 bytes.
TEST(SendQueueTest, WrittenControlFramesLeaveEvenBehindUnacknowledgedData) {
  SendQueue queue;
  queue.Enqueue(Data(1), 2, 0);
  queue.Enqueue(Ack(50), 2, 0);
  queue.Enqueue(Data(2), 2, 0);
  queue.Enqueue(Ack(60), 2, 0);
  WriteOne(queue);
  EXPECT_TRUE(queue.Trim(false, 2, 0));
  EXPECT_EQ(queue.Count(), 2u);
  EXPECT_EQ(queue.QueuedBytes(), 2u * 126);
}

// Only peer 4 has acknowledged, up to 10. With three participants, the forced trim still removes
// all 100 written frames, and frame 101 fits.
TEST(SendQueueTest, FullQueueIsForceTrimmedOnlyWithMoreThanTwoParticipants) {
  for (std::int32_t participants : {2, 3}) {
    SendQueue queue;
    for (std::uint32_t i = 1; i <= 100; ++i) queue.Enqueue(Data(i), participants, 0);
    while (!WriteOne(queue).empty()) {}
    queue.SetAcknowledged(4, 10);
    const QueueAnswer answer = queue.Enqueue(Data(101), participants, 0);
    if (participants == 2) {
      EXPECT_EQ(answer, QueueAnswer::kQueueFull);
      EXPECT_EQ(queue.Count(), 100u);
    } else {
      EXPECT_EQ(answer, QueueAnswer::kDone);
      EXPECT_EQ(queue.Count(), 1u);  // every written frame dropped, acknowledged or not
    }
  }
}

// Each batch holds two 20,026-byte frames. ResendFrom(3) points at the front entry, so frames 10
// and 11 go again. ResendFrom(13) finds frame 12 already written, so writing moves straight to 13.
TEST(SendQueueTest, ResendRestartsWritingAtTheRequestedFrame) {
  SendQueue queue;
  for (std::uint32_t i = 10; i <= 13; ++i) queue.Enqueue(Data(i, 20000), 2, 0);
  EXPECT_EQ(WriteOne(queue), (std::vector<std::uint32_t>{10, 11}));
  EXPECT_EQ(WriteOne(queue), (std::vector<std::uint32_t>{12, 13}));
  queue.ResendFrom(3);  // older than the front: from the front
  EXPECT_EQ(WriteOne(queue), (std::vector<std::uint32_t>{10, 11}));
  queue.ResendFrom(13);  // 12 was written before: skipping it is fine
  EXPECT_EQ(WriteOne(queue), (std::vector<std::uint32_t>{13}));
}

// The resend is recorded during the write and applied at the next TakeBatch. Trim removes frames 1
// to 3 and shifts both the written count and the resend index down by three, so the resend still
// lands on frame 4.
TEST(SendQueueTest, ResendDuringAWriteWaitsAndSurvivesTheTrim) {
  SendQueue queue;
  for (std::uint32_t i = 1; i <= 6; ++i) queue.Enqueue(Data(i, 20000), 2, 0);
  WriteOne(queue);  // 1, 2
  Bytes batch;
  ASSERT_TRUE(queue.TakeBatch(0, batch));  // 3, 4 in flight
  queue.ResendFrom(4);
  EXPECT_FALSE(queue.TakeBatch(0, batch));
  queue.WriteCompleted();
  queue.SetAcknowledged(2, 3);
  EXPECT_TRUE(queue.Trim(false, 2, 0));  // 1..3 leave; the resend still starts at 4
  EXPECT_EQ(WriteOne(queue), (std::vector<std::uint32_t>{4, 5}));
}

// At 30,026 bytes each frame travels alone, and the resend at frame 3 cannot pass frame 2, which
// was never written.
TEST(SendQueueTest, ResendNeverSkipsFramesNotWrittenYet) {
  SendQueue queue;
  for (std::uint32_t i = 1; i <= 3; ++i) queue.Enqueue(Data(i, 30000), 2, 0);
  EXPECT_EQ(WriteOne(queue), (std::vector<std::uint32_t>{1}));
  queue.ResendFrom(3);
  EXPECT_EQ(WriteOne(queue), (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(WriteOne(queue), (std::vector<std::uint32_t>{3}));
}

// WriteFailed leaves the written count at zero, so the next batch is frame 1 again.
TEST(SendQueueTest, FailedWriteGoesAgain) {
  SendQueue queue;
  queue.Enqueue(Data(1), 2, 0);
  Bytes batch;
  ASSERT_TRUE(queue.TakeBatch(0, batch));
  queue.WriteFailed();
  EXPECT_EQ(WriteOne(queue), (std::vector<std::uint32_t>{1}));
}

// Both frames are written at 100.0. At 109.9 the oldest has waited 9.9 s, below 10; at 110.0 it
// has waited 10, so writing restarts from it. The rewrite restamps both frames at 110.0, so
// nothing is stale at 115.0.
TEST(SendQueueTest, FramesWaitingTooLongForAcknowledgementAreWrittenAgain) {
  SendQueue queue;
  queue.Enqueue(Data(1), 2, 0);
  queue.Enqueue(Data(2), 2, 0);
  WriteOne(queue, 100.0);
  EXPECT_FALSE(queue.ResendStale(109.9, 10));
  EXPECT_TRUE(queue.ResendStale(110.0, 10));
  EXPECT_EQ(WriteOne(queue, 110.0), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_FALSE(queue.ResendStale(115.0, 10));
}

// Each 50,026-byte frame is its own batch, and so is the 526-byte one, since 50,026 + 526 passes
// 50,000. Trimming at 2^-19 s, frame 1 gives 50,000 × 524,288 = 26,214,400,000 bytes/s, averaged
// with 0. The second trim samples frame 2 at 25,000 bytes/s and skips frame 3's 500-byte payload.
TEST(SendQueueTest, ThroughputNeedsSixtyFourBits) {
  SendQueue queue;
  queue.Enqueue(Data(1, 50000), 2, 0);
  queue.Enqueue(Data(2, 50000), 2, 0);
  queue.Enqueue(Data(3, 500), 2, 0);  // small entries do not count
  WriteOne(queue, 0.0);
  WriteOne(queue, 0.0);
  WriteOne(queue, 0.0);
  queue.SetAcknowledged(1, 1);
  const double two_us = 1.0 / (1 << 19);  // 50,000 bytes in it: 26,214,400,000 bytes/s
  queue.Trim(false, 2, two_us);
  EXPECT_EQ(queue.Throughput(), (26'214'400'000LL + 2) / 4);
  queue.SetAcknowledged(1, 3);
  queue.Trim(false, 2, 2.0);  // 50,000 bytes in 2 s
  EXPECT_EQ(queue.Throughput(), (3 * ((26'214'400'000LL + 2) / 4) + 25'000 + 2) / 4);
  EXPECT_GT(queue.Throughput(), std::int64_t{1} << 32);
  EXPECT_LE(queue.Throughput(), SendQueue::kMaxThroughput);
}

// A 4,974-byte payload makes a 5,000-byte frame. Nineteen entries holding 5,000 + 18 × 50,000 =
// 905,000 bytes give 190 + 905 = 1,095 per mille, halved to 547.5 and rounded to 548.
TEST(SendQueueTest, ThrottleGrowsWithFill) {
  SendQueue queue;
  EXPECT_EQ(queue.ThrottleMs(), 0u);
  queue.Enqueue(Data(1, 4974), 2, 0);  // 1 entry, 5,000 bytes: round(10 + 5) / 2
  EXPECT_EQ(queue.ThrottleMs(), 8u);
  for (std::uint32_t i = 2; i <= 19; ++i) queue.Enqueue(Data(i, 49974), 2, 0);
  EXPECT_EQ(queue.ThrottleMs(), 548u);  // 19 entries, 905,000 bytes: round(190 + 905) / 2
}

}  // namespace
}  // namespace orv
