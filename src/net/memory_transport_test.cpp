/*
 * Tests MemoryLink, an in-memory link with two ends that runs on a ManualClock, under the faults
 * LinkFaults can inject. Before any test body runs, the fixture gives each end a CollectingSink
 * and starts reading on both ends. Its destructor stops the link and checks that neither sink
 * received an empty chunk. Each test writes batches on one end and then waits on the sinks: on the
 * far sink for bytes, and on the writing end's sink for completions and failures.
 */
#include "net/memory_transport.h"

#include <gtest/gtest.h>

#include "net/net_test_support.h"

namespace orv {
namespace {

class MemoryLinkTest : public ::testing::Test {
 protected:
  MemoryLinkTest() : link_(clock_, 1234) {
    for (int side = 0; side < 2; ++side) {
      link_.End(side).SetSink(&sinks_[side]);
      EXPECT_TRUE(link_.End(side).BeginReading());
    }
  }
  ~MemoryLinkTest() override {
    link_.Stop();
    for (test::CollectingSink& sink : sinks_) EXPECT_EQ(sink.EmptyChunks(), 0u);
  }

  ManualClock clock_;
  test::CollectingSink sinks_[2];
  MemoryLink link_;
};

TEST_F(MemoryLinkTest, CleanLinkDeliversTheStreamInOrderInRandomChunks) {
  link_.SetFaults(LinkFaults{.max_chunk = 100});
  Bytes expected;
  for (int i = 0; i < 50; ++i) {
    // Batch i holds 1 + 37·i bytes, all of value i: 1, 38, and so on up to 1814 bytes, 45375 in
    // all. A lost, repeated or misordered piece therefore changes the collected stream.
    const Bytes batch(static_cast<std::size_t>(1 + i * 37), static_cast<std::uint8_t>(i));
    ASSERT_TRUE(link_.End(0).WriteBatch(batch));
    expected.insert(expected.end(), batch.begin(), batch.end());
  }
  EXPECT_EQ(sinks_[1].AwaitBytes(expected.size()), expected);
  EXPECT_TRUE(sinks_[0].AwaitWrites(50, 0));
  EXPECT_LE(sinks_[1].LargestChunk(), 100u);
  // There are more than 50 chunks because, with max_chunk 100, every batch above 100 bytes has to
  // arrive in at least two pieces.
  EXPECT_GT(link_.Stats().chunks, 50u);
}

TEST_F(MemoryLinkTest, LostFailedAndDuplicatedBatches) {
  // Each SetFaults passes a whole LinkFaults, so each of the three batches meets only its own
  // fault.
  link_.SetFaults(LinkFaults{.drop = 1});
  ASSERT_TRUE(link_.End(1).WriteBatch(Bytes{1}));
  link_.SetFaults(LinkFaults{.fail = 1});
  ASSERT_TRUE(link_.End(1).WriteBatch(Bytes{2}));
  link_.SetFaults(LinkFaults{.duplicate = 1});
  ASSERT_TRUE(link_.End(1).WriteBatch(Bytes{3, 4}));
  EXPECT_TRUE(sinks_[1].AwaitWrites(2, 1));  // a lost batch still counts as written
  EXPECT_EQ(sinks_[0].AwaitBytes(4), (Bytes{3, 4, 3, 4}));
  const MemoryLink::Counters counters = link_.Stats();
  EXPECT_EQ(counters.dropped, 1u);
  EXPECT_EQ(counters.failed, 1u);
  EXPECT_EQ(counters.duplicated, 1u);
}

TEST_F(MemoryLinkTest, HeldBackBatchIsOvertakenAndArrivesWhenItsTimeComes) {
  link_.SetFaults(LinkFaults{.reorder = 1, .reorder_delay_ms = 20});
  ASSERT_TRUE(link_.End(0).WriteBatch(Bytes{1, 1}));
  // The empty fault set lets the next batch pass at once, so it overtakes the one held back for 20
  // ms.
  link_.SetFaults(LinkFaults{});
  ASSERT_TRUE(link_.End(0).WriteBatch(Bytes{2}));
  EXPECT_EQ(sinks_[1].AwaitBytes(1), (Bytes{2}));
  clock_.Advance(20);
  EXPECT_EQ(sinks_[1].AwaitBytes(3), (Bytes{2, 1, 1}));
  link_.Stop();
  EXPECT_FALSE(link_.End(0).WriteBatch(Bytes{3}));
}

}  // namespace
}  // namespace orv
