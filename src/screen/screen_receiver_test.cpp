/*
 * Drives ScreenReceiver only through OnScreenMessage and its public getters, with messages built
 * by three helpers: Info serializes a ScreenInfo, Block builds one block that sets a single value,
 * and Update joins blocks, deflates them and wraps them as a zlib ScreenUpdate. Each test gets a
 * fresh fixture whose ManualClock and refresh counter stand in for the clock and the refresh
 * callback. The cases cover owner checks, the showing check and size limits, whole-update
 * rejection, the geometry of repaint areas, which depth images a screen holds, and messages
 * dropped when memory cannot be had.
 */
#include "screen/screen_receiver.h"

#include <gtest/gtest.h>

#include "base/clock.h"
#include "base/test_allocator.h"
#include "screen/row_coder.h"
#include "wire/compression.h"

namespace orv {
namespace {

// Width and height are narrowed to 16 bits; every size used here, up to kMaxViewerWidth + 1 =
// 16,385, still fits.
Bytes Info(std::int32_t owner, int width, int height) {
  ScreenInfo info;
  info.owner = owner;
  info.width = static_cast<std::int16_t>(width);
  info.height = static_cast<std::int16_t>(height);
  return SerializeScreenInfo(info);
}

// One block setting `value` at (column, DIB row) with mode 1.
Bytes Block(int depth, int column, int row, int value) {
  // One value byte for depths 4 and 8, two for depth 16.
  const int size = depth == 16 ? 2 : 1;
  // Zero-filled, so every field the helper does not store is 0; the block is header, one row
  // record and one value.
  Bytes block(static_cast<std::size_t>(kBlockHeaderSize + kRowRecordSize + size), 0);
  // The length given excludes the header, which is what CheckStream compares against the bytes
  // that follow it.
  FinishBlockHeader(block, depth, 1, kRowRecordSize + size);
  StoreLe16(&block[2], static_cast<std::uint16_t>(column));
  StoreLe16(&block[4], static_cast<std::uint16_t>(row));
  StoreLe16(&block[14], 1);
  StoreLe16(&block[18], 1);
  // The value is stored one above `value`; the tests read `value` itself back, e.g. 0x3E after
  // storing 0x3F.
  if (size == 2) {
    StoreLe16(&block[20], static_cast<std::uint16_t>(value + 1));
  } else {
    block[20] = static_cast<std::uint8_t>(value + 1);
  }
  return block;
}

// A compression failure is reported by EXPECT_TRUE but the helper still returns a message, so the
// calling test goes on.
Bytes Update(std::int32_t owner, const std::vector<Bytes>& blocks) {
  Bytes stream, packed;
  for (const Bytes& b : blocks) stream.insert(stream.end(), b.begin(), b.end());
  EXPECT_TRUE(ZlibCompress(stream, packed));
  return SerializeScreenUpdate(PayloadKind::kZlib, owner, packed);
}

// clock is declared before receiver, so it is built first; the receiver keeps a reference to it.
struct ReceiverTest : testing::Test {
  ManualClock clock;
  int refreshes = 0;
  ScreenReceiver receiver{clock, [this] { ++refreshes; }};
};

// Trace: the first update finds no screen and asks at once; after 10,000 ms the gap equals the
// interval, which is not enough (<=), and only at 10,001 ms is a second request sent.
TEST_F(ReceiverTest, UpdateBeforeInfoAsksForRefreshAtMostEveryTenSeconds) {
  const Bytes update = Update(1, {Block(8, 0, 0, 3)});
  EXPECT_EQ(receiver.OnScreenMessage(1, update).event, ScreenEvent::kDropped);
  EXPECT_EQ(refreshes, 1);
  clock.Advance(10'000);
  receiver.OnScreenMessage(1, update);
  EXPECT_EQ(refreshes, 1);
  clock.Advance(1);
  receiver.OnScreenMessage(1, update);
  EXPECT_EQ(refreshes, 2);
}

// Opening slot 1 makes ScreenCount one more than the highest slot, 2.
TEST_F(ReceiverTest, InfoMustComeFromItsOwner) {
  EXPECT_EQ(receiver.OnScreenMessage(3, Info(1, 10, 10)).event, ScreenEvent::kDropped);
  EXPECT_EQ(receiver.Screen(1), nullptr);
  EXPECT_EQ(receiver.OnScreenMessage(1, Info(1, 10, 10)).event, ScreenEvent::kScreenOpened);
  EXPECT_EQ(receiver.ScreenCount(), 2);
  EXPECT_EQ(receiver.OnScreenMessage(1, SerializeScreenClosed(1)).event, ScreenEvent::kScreenClosed);
  EXPECT_EQ(receiver.Screen(1), nullptr);
}

// Screen 10x4 at depth 4, byte column 2 of DIB row 0: columns double to pixels 4..6 and DIB row 0
// becomes top-down row 3 of 4, so the repaint is {4, 3, 6, 4}, exclusive on the right and bottom.
TEST_F(ReceiverTest, SixteenColourRepaintIsDoubledBackToPixelsAndTopDown) {
  receiver.OnScreenMessage(1, Info(1, 10, 4));
  const ScreenOutcome outcome = receiver.OnScreenMessage(1, Update(1, {Block(4, 2, 0, 0x3E)}));
  ASSERT_EQ(outcome.event, ScreenEvent::kUpdated);
  EXPECT_EQ(outcome.repaint, (ScreenRect{4, 3, 6, 4}));
  const ViewerScreen* view = receiver.Screen(1);
  EXPECT_EQ(view->shown_depth, 4);
  EXPECT_EQ(view->image4.Row(0)[2], 0x3E);
}

// In the first three updates the first block is valid and only the second is bad, so a painted
// image8 would show that blocks were applied before all were checked.
TEST_F(ReceiverTest, AnyBadBlockRejectsTheWholeUpdate) {
  receiver.OnScreenMessage(1, Info(1, 10, 4));
  const Bytes bad_updates[] = {
      Update(1, {Block(8, 0, 0, 3), Block(8, 0, 4, 3)}),    // second block above the image
      Update(1, {Block(8, 0, 0, 3), Block(16, 10, 0, 3)}),  // second block right of it
      Update(1, {Block(8, 0, 0, 3), Block(24, 0, 0, 3)}),   // unknown depth
      SerializeScreenUpdate(PayloadKind::kZlib, 1, Bytes{20, 0, 0, 0, 1, 2, 3}),
      SerializeScreenUpdate(PayloadKind::kBlock, 1, Bytes{20, 0, 0, 0, 1, 2, 3}),
  };
  for (const Bytes& update : bad_updates) {
    const ScreenOutcome outcome = receiver.OnScreenMessage(1, update);
    // Each bad update is either dropped or applies nothing.
    EXPECT_TRUE(outcome.event == ScreenEvent::kDropped || outcome.repaint == ScreenRect{});
  }
  const ViewerScreen* view = receiver.Screen(1);
  EXPECT_EQ(view->image8.bits, Bytes(view->image8.bits.size(), 0));
  // image16 may already have been built while the depth-16 block was checked, but it must still be
  // all zero.
  EXPECT_EQ(view->image16.bits, Bytes(view->image16.bits.size(), 0));
  // shown_depth follows the last applied block, here the depth-16 one.
  EXPECT_EQ(receiver.OnScreenMessage(1, Update(1, {Block(8, 0, 0, 3), Block(16, 9, 3, 3)})).event,
            ScreenEvent::kUpdated);
  EXPECT_EQ(view->image8.Row(0)[0], 3);
  EXPECT_EQ(view->shown_depth, 16);
}

// Removing the value byte leaves the header declaring one byte more than follows it.
TEST_F(ReceiverTest, TruncatedBlockStreamIsRejected) {
  receiver.OnScreenMessage(1, Info(1, 10, 4));
  Bytes block = Block(8, 0, 0, 3);
  block.pop_back();
  Bytes packed;
  ASSERT_TRUE(ZlibCompress(block, packed));
  EXPECT_EQ(receiver.OnScreenMessage(1, SerializeScreenUpdate(PayloadKind::kZlib, 1, packed)).event,
            ScreenEvent::kDropped);
}

// The cases run in order on one receiver; the own close comes last, so the screen exists for every
// dropped case.
TEST_F(ReceiverTest, EveryMessageMustComeFromTheScreensOwner) {
  ASSERT_EQ(receiver.OnScreenMessage(1, Info(1, 10, 4)).event, ScreenEvent::kScreenOpened);
  const struct {
    const char* name;
    std::int32_t sender;
    Bytes message;
    ScreenEvent event;
  } cases[] = {
      {"info for another", 2, Info(1, 10, 4), ScreenEvent::kDropped},
      {"update for another", 2, Update(1, {Block(8, 0, 0, 3)}), ScreenEvent::kDropped},
      {"close for another", 2, SerializeScreenClosed(1), ScreenEvent::kDropped},
      {"own update", 1, Update(1, {Block(8, 1, 0, 4)}), ScreenEvent::kUpdated},
      {"own close", 1, SerializeScreenClosed(1), ScreenEvent::kScreenClosed},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(receiver.OnScreenMessage(c.sender, c.message).event, c.event) << c.name;
    if (c.event == ScreenEvent::kDropped) {
      const ViewerScreen* view = receiver.Screen(1);
      ASSERT_NE(view, nullptr) << c.name;
      // The own update paints column 1, so column 0 stays 0 throughout.
      EXPECT_EQ(view->image8.Row(0)[0], 0) << c.name;  // nothing painted by a stranger
    }
  }
  EXPECT_EQ(receiver.Screen(1), nullptr);
}

// The size limits are inclusive: exactly kMaxViewerHeight opens, one more is dropped.
TEST_F(ReceiverTest, InfoIsTakenOnlyFromAShowingParticipantOfARealScreenSize) {
  receiver.SetShowingCheck([](std::int32_t participant) { return participant != 2; });
  const struct {
    std::int32_t owner;
    int width, height;
    ScreenEvent event;
  } cases[] = {
      {2, 10, 4, ScreenEvent::kDropped},  // viewing, not showing
      {1, 10, 4, ScreenEvent::kScreenOpened},
      {1, 16, kMaxViewerHeight + 1, ScreenEvent::kDropped},
      {1, kMaxViewerWidth + 1, 16, ScreenEvent::kDropped},
      {1, 16, kMaxViewerHeight, ScreenEvent::kScreenOpened},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(receiver.OnScreenMessage(c.owner, Info(c.owner, c.width, c.height)).event, c.event)
        << c.owner << " " << c.width << "x" << c.height;
  }
}

// The list may learn of a new showing side only after its first ScreenInfo
// arrived: the drop is remembered, and answered once when the list shows it.
TEST_F(ReceiverTest, AnInfoDroppedBeforeTheListShowedItsSenderIsAskedForAgainOnce) {
  bool listed = false;
  receiver.SetShowingCheck([&listed](std::int32_t participant) { return participant == 1 && listed; });
  EXPECT_EQ(receiver.OnScreenMessage(1, Info(1, 10, 4)).event, ScreenEvent::kDropped);
  EXPECT_EQ(receiver.OnScreenMessage(2, Info(2, 10, 4)).event, ScreenEvent::kDropped);
  // Participant 1's check still answers false because listed is false.
  EXPECT_FALSE(receiver.RefusedSenderNowShows());  // the list has not changed for either
  listed = true;
  EXPECT_TRUE(receiver.RefusedSenderNowShows());
  // Participant 1's refusal was cleared by the previous call; participant 2 is still refused and
  // still not showing.
  EXPECT_FALSE(receiver.RefusedSenderNowShows());  // once; participant 2 still does not show
  EXPECT_EQ(receiver.OnScreenMessage(1, Info(1, 10, 4)).event, ScreenEvent::kScreenOpened);
}

TEST_F(ReceiverTest, AScreenHoldsOnlyTheDepthsItsUpdatesUse) {
  receiver.OnScreenMessage(1, Info(1, 10, 4));
  const ViewerScreen* view = receiver.Screen(1);
  // Rows are padded to a multiple of 4 bytes: 10 bytes become 12, times 4 rows.
  EXPECT_EQ(view->image8.bits.size(), 12u * 4);
  EXPECT_TRUE(view->image4.bits.empty());
  EXPECT_TRUE(view->image16.bits.empty());
  ASSERT_EQ(receiver.OnScreenMessage(1, Update(1, {Block(16, 9, 3, 5)})).event, ScreenEvent::kUpdated);
  // 10 pixels of 2 bytes make 20 bytes per row, already a multiple of 4; column 9 starts at byte
  // 18.
  EXPECT_EQ(view->image16.bits.size(), 20u * 4);
  EXPECT_EQ(LoadLe16(view->image16.Row(3) + 18), 5);
  EXPECT_TRUE(view->image4.bits.empty());
}

// While each limit is in scope the message needs more memory than it allows and is dropped; the
// same message succeeds once the scope ends.
TEST_F(ReceiverTest, MemoryThatCannotBeHadDropsTheMessage) {
  const Bytes info = Info(1, 100, 100);
  {
    FailAllocationsAbove limit(1024);
    EXPECT_EQ(receiver.OnScreenMessage(1, info).event, ScreenEvent::kDropped);
  }
  EXPECT_EQ(receiver.Screen(1), nullptr);
  ASSERT_EQ(receiver.OnScreenMessage(1, info).event, ScreenEvent::kScreenOpened);
  const Bytes update = Update(1, {Block(16, 0, 0, 5)});
  {
    // The screen has no image16 yet, so this depth-16 update must build one of 100 x 200 bytes.
    FailAllocationsAbove limit(1024);
    EXPECT_EQ(receiver.OnScreenMessage(1, update).event, ScreenEvent::kDropped);
  }
  EXPECT_EQ(receiver.OnScreenMessage(1, update).event, ScreenEvent::kUpdated);
}

// Cases: byte column 4 of DIB row 0 covers pixels 8..10, cut to 9, on top-down row 3; DIB row 3
// becomes top-down row 0 with pixels 0..2.
TEST_F(ReceiverTest, RepaintAreasStayInsideTheImage) {
  // Nine pixels at 16 colours take five bytes per row: the last byte's
  // second pixel is not part of the image.
  receiver.OnScreenMessage(1, Info(1, 9, 4));
  const struct {
    int column, row;
    ScreenRect repaint;
  } cases[] = {{4, 0, {8, 3, 9, 4}}, {0, 3, {0, 0, 2, 1}}};
  for (const auto& c : cases) {
    const ScreenOutcome outcome = receiver.OnScreenMessage(1, Update(1, {Block(4, c.column, c.row, 0x11)}));
    ASSERT_EQ(outcome.event, ScreenEvent::kUpdated);
    EXPECT_EQ(outcome.repaint, c.repaint) << c.column << "," << c.row;
  }
}

// A 1000x1000 screen gives a capacity far above 64 KiB, so the block payload must be refused on
// its declared length alone.
TEST_F(ReceiverTest, DeclaredLengthsBeyondTheScreenOrTheStreamAreRefusedBeforeAllocating) {
  ASSERT_EQ(receiver.OnScreenMessage(1, Info(1, 1000, 1000)).event, ScreenEvent::kScreenOpened);
  const Bytes huge_block{0, 0, 0, 0x10, 1, 2, 3, 4, 5};                // declares 256 MiB
  // With 12 payload bytes, Decompress caps the buffer at (12 - 4) * 1032 + 1032 = 9,288 bytes
  // instead of the declared length.
  const Bytes huge_zlib{0, 0, 0x10, 0, 0x78, 0x9C, 3, 0, 0, 0, 0, 1};  // declares 1 MiB from 8 bytes
  const int refused_before = FailAllocationsAbove::Refused();
  {
    FailAllocationsAbove limit(64 * 1024);
    EXPECT_EQ(receiver.OnScreenMessage(1, SerializeScreenUpdate(PayloadKind::kBlock, 1, huge_block)).event,
              ScreenEvent::kDropped);
    EXPECT_EQ(receiver.OnScreenMessage(1, SerializeScreenUpdate(PayloadKind::kZlib, 1, huge_zlib)).event,
              ScreenEvent::kDropped);
  }
  // No allocation above 64 KiB was even attempted.
  EXPECT_EQ(FailAllocationsAbove::Refused(), refused_before);
}

}  // namespace
}  // namespace orv
