/*
 * Checks ScanBatch and FrameQueue. ScanBatch splits a batch into frame records (offset, size,
 * sender, target) and reports whether the batch ends on a whole valid frame. FrameQueue is a
 * byte-capped queue that accepts or drops chunks whole and hands them out in push order.
 */
#include "frame_forwarder.h"

#include <gtest/gtest.h>

#include "relay_test_client.h"

namespace orv {
namespace {

using test::MakeFrame;

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(FrameForwarderTest, ScanFindsEveryFrameOfABatch) {
  const Bytes a = MakeFrame(1, 255, 1, Bytes(10, 7));
  const Bytes b = MakeFrame(2, 3, 2, {});
  const BatchScan scan = ScanBatch(Join({a, b}));
  ASSERT_EQ(scan.frames.size(), 2u);
  EXPECT_TRUE(scan.complete);
  // A frame with a 10-byte body is 36 bytes, so the second frame starts at offset 36.
  EXPECT_EQ(scan.frames[0].size, 36u);
  EXPECT_EQ(scan.frames[1].offset, 36u);
  EXPECT_EQ(scan.frames[1].sender, 2);
  EXPECT_EQ(scan.frames[1].target, 3);
}

TEST(FrameForwarderTest, ScanStopsAtAnythingThatIsNotAWholeFrame) {
  const Bytes good = MakeFrame(1, 255, 1, Bytes(4, 1));
  Bytes long_length = MakeFrame(1, 255, 2, {});
  // Byte 16 holds the little-endian body length. 50001 is above what the scan accepts, and
  // 0xFFFFFFFF is negative as a signed length. Both stop the scan, like a wrong first byte, a
  // frame cut one byte short, or a two-byte fragment.
  StoreLe32(long_length.data() + 16, 50001);
  Bytes negative = MakeFrame(1, 255, 2, {});
  StoreLe32(negative.data() + 16, 0xFFFFFFFFu);
  Bytes bad_magic = MakeFrame(1, 255, 2, {});
  bad_magic[0] = 'X';
  const Bytes cut(good.begin(), good.end() - 1);
  for (const Bytes& tail : {long_length, negative, bad_magic, cut, Bytes{'D', 'I'}}) {
    const BatchScan scan = ScanBatch(Join({good, tail}));
    EXPECT_EQ(scan.frames.size(), 1u);
    EXPECT_FALSE(scan.complete);
  }
  // An empty batch leaves nothing over, so it counts as complete.
  EXPECT_TRUE(ScanBatch({}).complete);
}

TEST(FrameForwarderTest, QueueKeepsOrderAndDropsWholeChunksAtItsCap) {
  FrameQueue queue(100);
  EXPECT_TRUE(queue.Push(Bytes(60, 1)));
  EXPECT_TRUE(queue.Push(Bytes(40, 2)));
  EXPECT_FALSE(queue.Push(Bytes(1, 3)));  // full: dropped whole
  EXPECT_EQ(queue.QueuedBytes(), 100u);
  Bytes out;
  // The 60-byte chunk exceeds the limit of 50 yet goes out alone. The next call takes 40 + 50 = 90
  // bytes, in push order.
  EXPECT_EQ(queue.Take(50, out), 60u);  // at least one chunk, even above the limit
  EXPECT_EQ(out, Bytes(60, 1));
  EXPECT_TRUE(queue.Push(Bytes(50, 4)));
  out.clear();
  EXPECT_EQ(queue.Take(1000, out), 90u);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[89], 4);
  EXPECT_TRUE(queue.Empty());
  // A chunk larger than the whole cap is refused even by an empty queue.
  EXPECT_FALSE(FrameQueue(10).Push(Bytes(11, 0)));
}

}  // namespace
}  // namespace orv
