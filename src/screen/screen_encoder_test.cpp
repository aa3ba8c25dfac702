/*
 * Checks the flush rule's numbers, then runs an encoder and a viewer's receiver side by side to
 * show that the messages rebuild the encoder's images exactly. Pair follows the host's order.
 * Resync blacks the previous images, opens the viewer's screen with a ScreenInfo and marks the
 * whole screen. Each Pass takes the dirty bands, encodes them at throughput 0, feeds every message
 * to the receiver and records its payload kind. InStep then compares the three images.
 */
#include "screen/screen_encoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/clock.h"
#include "screen/screen_receiver.h"
#include "screen/synthetic_screen.h"

namespace orv {
namespace {

TEST(FlushRule, ThresholdFollowsThroughputIn64Bits) {
  struct Case {
    int depth;
    std::int64_t throughput;
    std::int64_t threshold;
  };
  // Worked cases: at 1,024,000 bytes per second, 1,200 x 1,024,000 / 1,024 = 1,200,000. At 2^40
  // the product 1,200 x 2^40 needs 64 bits and gives 1,200 x 2^30. Zero and negative throughput
  // fall below B, so B is kept.
  const Case cases[] = {
      {16, 0, 3000}, {8, 0, 2500}, {4, 0, 2500}, {16, 1'024'000, 1'200'000}, {8, 1ll << 40, 1200ll << 30},
      {16, -5, 3000}};
  for (const Case& c : cases) EXPECT_EQ(FlushThreshold(c.depth, c.throughput), c.threshold) << c.throughput;
  // At throughput 0 the threshold is B. For 65K colours, 2,999 is below 3,000 and stays zlib,
  // while 3,000 is not below it. At 256 colours B is 2,500, so 2,999 goes to the block compressor.
  EXPECT_EQ(ChoosePayloadKind(2999, 16, 0), PayloadKind::kZlib);
  EXPECT_EQ(ChoosePayloadKind(3000, 16, 0), PayloadKind::kBlock);
  EXPECT_EQ(ChoosePayloadKind(2999, 8, 0), PayloadKind::kBlock);
}

TEST(FlushRule, BlockBufferHoldsANarrowBandOfFullHeight) {
  // A 4-pixel-wide screen: every row record costs 8 bytes for 8 values.
  EXPECT_GE(BlockBufferSize(4, 16384), 12u + 16384u * (8 + 8));
}

class Collect : public ScreenMessageSink {
 public:
  bool SendScreenMessage(ByteView message) override {
    messages.emplace_back(message.begin(), message.end());
    return true;
  }
  std::vector<Bytes> messages;
};

constexpr std::int32_t kOwner = 2;

// Host and viewer side by side: every message the host sends goes to the
// viewer's receive path, as over a session that loses nothing.
struct Pair {
  Pair(int width, int height, int depth_in)
      : screen(width, height, 7),
        dirty(width, height, 0, 0),
        encoder(kOwner, width, height, BuiltInPalette(std::array<std::uint32_t, kSystemColourSlots>{})),
        receiver(clock, [] {}),
        depth(depth_in) {
    // The viewer's screen must be open before the first Pass, which expects every message to
    // report kUpdated.
    Resync();
  }
  void Resync() {
    encoder.ResetPrevious();
    ScreenInfo info;
    info.owner = kOwner;
    info.width = static_cast<std::int16_t>(screen.Frame().width);
    info.height = static_cast<std::int16_t>(screen.Frame().height);
    info.depth = depth;
    EXPECT_EQ(receiver.OnScreenMessage(kOwner, SerializeScreenInfo(info)).event, ScreenEvent::kScreenOpened);
    dirty.MarkWholeScreen();
  }
  bool Pass() {
    Collect sink;
    const std::vector<ScreenRect> bands = dirty.TakeBands();
    const bool produced = encoder.EncodePass(screen.Frame(), bands, depth, 0, sink);
    for (const Bytes& message : sink.messages) {
      // The kind is the second 32-bit word of an update, after the subtype.
      kinds.push_back(static_cast<PayloadKind>(LoadLe32(&message[4])));
      EXPECT_EQ(receiver.OnScreenMessage(kOwner, message).event, ScreenEvent::kUpdated);
    }
    return produced;
  }
  // Previous equal to current means the pass coded every change; shown equal to previous means the
  // viewer holds what the encoder codes against.
  bool InStep() const {
    const ViewerScreen* view = receiver.Screen(kOwner);
    return view != nullptr && view->Shown().depth == depth && view->Shown().bits == encoder.Previous(depth).bits &&
           encoder.Previous(depth).bits == encoder.Current(depth).bits;
  }

  ManualClock clock;
  SyntheticScreen screen;
  DirtyList dirty;
  ScreenEncoder encoder;
  ScreenReceiver receiver;
  int depth;
  std::vector<PayloadKind> kinds;
};

class RoundTrip : public testing::TestWithParam<int> {};

// 1,366 pixels: the 16- and 256-colour rows need a padded stride.
TEST_P(RoundTrip, RecordedSequenceReachesTheViewerExactly) {
  Pair pair(1366, 200, GetParam());
  ASSERT_TRUE(pair.Pass());
  EXPECT_TRUE(pair.InStep());
  for (int step = 0; step < 24; ++step) {
    for (const ScreenRect& rect : pair.screen.Step()) pair.dirty.Add(rect);
    pair.Pass();
    ASSERT_TRUE(pair.InStep()) << "step " << step;
  }
  pair.dirty.MarkWholeScreen();
  EXPECT_FALSE(pair.Pass());                           // nothing changed since: no block, no message
  EXPECT_EQ(pair.kinds.front(), PayloadKind::kBlock);  // a whole screen is bulky
  EXPECT_NE(std::find(pair.kinds.begin(), pair.kinds.end(), PayloadKind::kZlib), pair.kinds.end());
}

INSTANTIATE_TEST_SUITE_P(EveryDepth, RoundTrip, testing::Values(4, 8, 16));

TEST(RoundTripDepthChange, ResyncAfterADepthChangeKeepsTheViewerExact) {
  // 333 pixels pad every depth: 167 bytes of 4-bit pairs round up to 168, 333 bytes to 336, and
  // 666 bytes of 16-bit words to 668.
  Pair pair(333, 77, 16);
  pair.Pass();
  for (int depth : {8, 4, 16}) {
    pair.depth = depth;
    // The depth is set before Resync so that the ScreenInfo opens the viewer's images at the new
    // depth.
    pair.Resync();
    for (const ScreenRect& rect : pair.screen.Step()) pair.dirty.Add(rect);
    pair.Pass();
    EXPECT_TRUE(pair.InStep()) << depth;
  }
}

}  // namespace
}  // namespace orv
