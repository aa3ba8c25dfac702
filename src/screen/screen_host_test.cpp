/*
 * Runs a ScreenHost against Loop, which both grabs from a synthetic 301 x 99 screen and delivers
 * every message to one receiver. The tests check that depth changes keep the viewer exact, that
 * the host's preview equals what the viewer shows, and that resyncs happen only while running or
 * paused.
 */
#include "screen/screen_host.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/clock.h"
#include "screen/colour_convert.h"
#include "screen/screen_receiver.h"
#include "screen/screen_test_support.h"
#include "screen/synthetic_screen.h"

namespace orv {
namespace {

constexpr std::int32_t kOwner = 5;

// The "screen" is a synthetic one; every message goes to one viewer.
class Loop : public FrameGrabber, public ScreenMessageSink {
 public:
  // Both frames share a size, so a band is copied at the same DIB row; the inclusive band is right
  // - left + 1 pixels of 4 bytes each.
  void GrabBand(const ScreenRect& band, DibImage& frame32) override {
    for (int y = band.top; y <= band.bottom; ++y) {
      const int row = frame32.DibRow(y);
      std::memcpy(frame32.Row(row) + band.left * 4, screen.Frame().Row(row) + band.left * 4,
                  static_cast<std::size_t>(band.right - band.left + 1) * 4);
    }
  }
  bool SendScreenMessage(ByteView message) override {
    // Counts every message, ScreenInfo included.
    ++sent;
    receiver.OnScreenMessage(kOwner, message);
    return true;
  }
  SyntheticScreen screen{301, 99, 4};
  ManualClock clock;
  ScreenReceiver receiver{clock, [] {}};
  int sent = 0;
};

ScreenInfo HostInfo() {
  ScreenInfo info;
  info.owner = kOwner;
  info.width = 301;
  info.height = 99;
  info.depth = InitialCaptureDepth(false);
  info.palette = BuiltInPalette(std::array<std::uint32_t, kSystemColourSlots>{});
  return info;
}

TEST(ScreenHost, DepthCommandsResyncTheViewerWhichStaysExact) {
  Loop loop;
  int signals = 0;
  ScreenHost host(HostInfo(), loop, loop, [&] { ++signals; });
  // The viewer has to learn the screen before any update arrives.
  ASSERT_TRUE(host.SendScreenInfo());
  host.Dirty().MarkWholeScreen();
  host.EncodePass(0);
  for (int command : {10, 12, 13, 14, 10}) {
    host.SetCaptureDepth(CaptureDepthForCommand(command), CaptureState::kRunning);
    for (const ScreenRect& rect : loop.screen.Step()) host.Dirty().Add(rect);
    host.EncodePass(0);
    const ViewerScreen* view = loop.receiver.Screen(kOwner);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->info.depth, host.Depth()) << command;
    EXPECT_EQ(view->shown_depth, host.Depth()) << command;
    // The resync marked the whole screen, so the viewer's image must match the whole frame
    // converted independently.
    EXPECT_EQ(view->Shown().bits, test::ConvertedFrame(loop.screen.Frame(), host.Depth(), HostInfo().palette).bits)
        << command;
  }
  EXPECT_EQ(host.Depth(), 8);  // 8 -> 16 -> 4 -> 8 -> 16 -> 8
  // Each of the five commands was issued while running, so each one resynced and signalled once.
  EXPECT_EQ(signals, 5);
}

// The host's preview of its own screen is what a viewer shows, at each depth.
TEST(ScreenHost, CurrentImageIsWhatTheViewerShows) {
  Loop loop;
  ScreenHost host(HostInfo(), loop, loop, {});
  ASSERT_TRUE(host.SendScreenInfo());
  DibImage preview;
  for (int depth : {8, 4, 16}) {
    host.SetCaptureDepth(depth, CaptureState::kRunning);
    for (const ScreenRect& rect : loop.screen.Step()) host.Dirty().Add(rect);
    host.EncodePass(0);
    const ViewerScreen* view = loop.receiver.Screen(kOwner);
    ASSERT_NE(view, nullptr);
    DibImage seen(view->Shown().width, view->Shown().height, 32);
    ConvertToBgrx(view->Shown(), view->info.palette, {0, 0, seen.width, seen.height}, seen);
    // preview starts empty, so the first call remakes it at 301 x 99 and later calls reuse it.
    ASSERT_TRUE(host.CopyCurrentImage(preview)) << depth;
    EXPECT_EQ(preview.width, 301);
    EXPECT_EQ(preview.height, 99);
    EXPECT_EQ(preview.bits, seen.bits) << depth;
  }
}

TEST(ScreenHost, ResyncOnlyWhileRunningOrPaused) {
  Loop loop;
  ScreenHost host(HostInfo(), loop, loop, {});
  host.ResyncScreens(CaptureState::kStarting);
  host.ResyncScreens(CaptureState::kStopped);
  EXPECT_EQ(loop.sent, 0);
  EXPECT_EQ(host.Dirty().Count(), 0u);
  host.ResyncScreens(CaptureState::kPaused);
  // The paused resync sends one ScreenInfo and leaves one whole-screen rectangle in the dirty
  // list.
  EXPECT_EQ(loop.sent, 1);
  EXPECT_EQ(host.Dirty().Count(), 1u);
}

}  // namespace
}  // namespace orv
