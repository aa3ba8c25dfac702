/*
 * Tests ViewScreens by driving it with the messages of a real ScreenHost that encodes an in-memory
 * frame. Each test paints pixels into MemoryHost's frame, has the host send its info or run an
 * encoding pass, then replays the collected messages through OnScreenMessage. It then checks the
 * picture, the changes taken and how often the refresh and notify callbacks ran. ScreenButtonsFor
 * is tested on its own with a table of cases.
 */
#include "view/view_screens.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "screen/colour_tables.h"
#include "screen/screen_host.h"

namespace orv {
namespace {

constexpr int kWidth = 41;  // odd, so the 16-colour rows end in half a byte
constexpr int kHeight = 30;
// The owner the host's ScreenInfo names; Deliver sends as this participant by default, and a
// different sender makes the receiver drop the info.
constexpr std::int32_t kOwner = 3;

// A clock that stands still: every wait reports failure at once, and time moves only when a test
// sets now_us.
class ManualClock final : public Clock {
 public:
  std::int64_t NowUs() const override { return now_us; }
  bool WaitUntil(Event&, std::int64_t) override { return false; }
  int WaitFirstUntil(Event&, Event&, std::int64_t) override { return -1; }
  void SleepUntil(std::int64_t) override {}
  std::int64_t now_us = 0;
};

// A host of the real encoder over a frame in memory; its messages collect.
class MemoryHost final : public ScreenMessageSink, public FrameGrabber {
 public:
  // The frame is 32-bit so GrabBand can copy whole rows; the host starts at depth 8 with the
  // built-in palette.
  explicit MemoryHost(std::int32_t owner = kOwner) : frame(kWidth, kHeight, 32) {
    ScreenInfo info;
    info.owner = owner;
    info.width = kWidth;
    info.height = kHeight;
    info.depth = 8;
    info.palette = BuiltInPalette(std::array<std::uint32_t, kSystemColourSlots>{});
    host = std::make_unique<ScreenHost>(info, *this, *this, nullptr);
  }
  // Copied into `sent` so that Deliver can replay it later; returning true reports the send as
  // done.
  bool SendScreenMessage(ByteView message) override {
    sent.emplace_back(message.begin(), message.end());
    return true;
  }
  // Copies whole rows, so frame32 must share the frame's stride; the loop includes band.bottom.
  void GrabBand(const ScreenRect& band, DibImage& frame32) override {
    for (int y = band.top; y <= band.bottom; ++y) {
      std::copy_n(frame.Row(frame.DibRow(y)), frame.stride, frame32.Row(frame32.DibRow(y)));
    }
  }
  // Fills columns left to right and rows top to bottom (both ends exclusive, top-down) with bgrx
  // written low byte first, so 0x336699 stores blue 0x99, green 0x66, red 0x33.
  void Paint(int left, int top, int right, int bottom, std::uint32_t bgrx) {
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        std::uint8_t* p = frame.Row(frame.DibRow(y)) + x * 4;
        for (int b = 0; b < 4; ++b) p[b] = static_cast<std::uint8_t>(bgrx >> (8 * b));
      }
    }
  }

  DibImage frame;
  std::vector<Bytes> sent;
  std::unique_ptr<ScreenHost> host;
};

// Reads a pixel back as 0xRRGGBB without the unused fourth byte, so it equals the value given to
// Paint when that value's top byte is zero.
std::uint32_t PixelOf(const DibImage& image, int x, int y) {
  const std::uint8_t* p = image.Row(image.DibRow(y)) + x * 4;
  return p[0] | p[1] << 8 | p[2] << 16;
}

struct ViewScreensTest : ::testing::Test {
  // Replays and clears everything the host sent, as if it came from `sender`.
  void Deliver(std::int32_t sender = kOwner) {
    for (const Bytes& message : shower.sent) screens.OnScreenMessage(sender, message);
    shower.sent.clear();
  }
  ManualClock clock;
  int refreshes = 0;
  int notices = 0;
  MemoryHost shower;
  // Declared after the counters its callbacks touch, so that they are initialised first.
  ViewScreens screens{clock, [this] { ++refreshes; }, [this] { ++notices; }};
};

TEST_F(ViewScreensTest, ShowsTheFirstScreenAsItsViewerSeesIt) {
  EXPECT_EQ(screens.ShownScreen(), -1);
  EXPECT_EQ(screens.RemoteSize(), kDefaultRemoteSize);
  // Cube colours of the palette come through 256 colours unchanged.
  shower.Paint(0, 0, kWidth, kHeight, 0x336699);
  // A second colour over a 15 x 2 block, so the picture check below covers two palette entries.
  shower.Paint(5, 7, 20, 9, 0xFFCC00);
  shower.host->SendScreenInfo();
  shower.host->Dirty().MarkWholeScreen();
  // One encoding pass over the whole screen, which was marked dirty just before.
  shower.host->EncodePass(0);
  Deliver();
  EXPECT_EQ(notices, 1);  // one notice for the whole batch
  ViewChanges changes = screens.TakeChanges();
  EXPECT_TRUE(changes.screen_changed);
  EXPECT_EQ(changes.repaint, (ScreenRect{0, 0, kWidth, kHeight}));
  EXPECT_EQ(screens.ShownScreen(), kOwner);
  EXPECT_EQ(screens.RemoteSize(), (ViewSize{kWidth, kHeight}));
  EXPECT_EQ(screens.ShownDepth(), 8);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) ASSERT_EQ(PixelOf(screens.Picture(), x, y), PixelOf(shower.frame, x, y));
  }

  // A change repaints its own area only.
  shower.Paint(30, 20, 33, 22, 0x000000);
  // Taken with right and bottom included, this is the 3 x 2 block that Paint(30, 20, 33, 22)
  // changed.
  shower.host->Dirty().Add({30, 20, 32, 21});
  shower.host->EncodePass(0);
  Deliver();
  changes = screens.TakeChanges();
  EXPECT_FALSE(changes.screen_changed);
  // The repaint may be wider than the change, but it must cover columns 30 to 32 and stay narrower
  // than the screen.
  EXPECT_LE(changes.repaint.left, 30);
  EXPECT_GE(changes.repaint.right, 33);
  EXPECT_LT(changes.repaint.right - changes.repaint.left, kWidth);
  EXPECT_EQ(PixelOf(screens.Picture(), 31, 21), 0u);
  EXPECT_EQ(notices, 2);
}

TEST_F(ViewScreensTest, A65kScreenIsWidenedFromFiveBitsAndClosingShowsNone) {
  shower.Paint(0, 0, kWidth, kHeight, 0x12345A);
  shower.host->SetCaptureDepth(16, CaptureState::kRunning);
  shower.host->EncodePass(0);
  Deliver();
  EXPECT_TRUE(screens.TakeChanges().screen_changed);
  EXPECT_EQ(screens.ShownDepth(), 16);
  // Each channel keeps only its top five bits and is widened back, e.g. 0x5A (90) becomes 11, then
  // WidenChannel(11).
  const auto widen = [](std::uint32_t c) { return static_cast<std::uint32_t>(WidenChannel(c >> 3)); };
  EXPECT_EQ(PixelOf(screens.Picture(), kWidth - 1, kHeight - 1), widen(0x5A) | widen(0x34) << 8 | widen(0x12) << 16);

  // The shown screen was the only open one, so after it closes there is nothing to show and the
  // picture is emptied.
  screens.OnScreenMessage(kOwner, SerializeScreenClosed(kOwner));
  EXPECT_TRUE(screens.TakeChanges().screen_changed);
  EXPECT_EQ(screens.ShownScreen(), -1);
  EXPECT_TRUE(screens.Picture().bits.empty());
}

// Updates come without a ScreenInfo before them: the receiver asks once for a refresh and sends no
// notice.
TEST_F(ViewScreensTest, UpdatesOfAnUnknownScreenAskForARefreshAndPaintNothing) {
  shower.Paint(0, 0, 4, 4, 0xFFFFFF);
  shower.host->Dirty().MarkWholeScreen();
  shower.host->EncodePass(0);
  Deliver();
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(notices, 0);
  EXPECT_EQ(screens.ShownScreen(), -1);
  // A ScreenInfo that names another owner than its sender is dropped.
  shower.host->SendScreenInfo();
  Deliver(kOwner + 1);
  EXPECT_EQ(screens.ShownScreen(), -1);
}

TEST_F(ViewScreensTest, TheUserSelectsAScreenAndTheFirstFoundFollowsWhenItCloses) {
  constexpr std::int32_t kOther = 1;
  MemoryHost other(kOther);
  shower.host->SendScreenInfo();
  Deliver();
  EXPECT_TRUE(screens.TakeChanges().screens_listed);
  other.host->SendScreenInfo();
  // Sent as kOther, its own owner, so the info is accepted.
  for (const Bytes& message : other.sent) screens.OnScreenMessage(kOther, message);
  ViewChanges changes = screens.TakeChanges();
  EXPECT_TRUE(changes.screens_listed);
  EXPECT_FALSE(changes.screen_changed);  // the first screen stays shown
  EXPECT_EQ(screens.ShownScreen(), kOwner);
  // OpenScreens is in slot order, not opening order: kOther (1) comes before kOwner (3).
  EXPECT_EQ(screens.OpenScreens(), (std::vector<std::int32_t>{kOther, kOwner}));

  // Slot 7 was never opened and -1 means none, so neither can be selected.
  EXPECT_FALSE(screens.SelectScreen(7));
  EXPECT_FALSE(screens.SelectScreen(-1));
  EXPECT_TRUE(screens.SelectScreen(kOther));
  EXPECT_TRUE(screens.TakeChanges().screen_changed);
  EXPECT_EQ(screens.ShownScreen(), kOther);
  // Selecting the screen already shown succeeds but reports no change.
  EXPECT_TRUE(screens.SelectScreen(kOther));
  EXPECT_FALSE(screens.TakeChanges().screen_changed);

  // When the shown screen closes, the lowest open slot, here kOwner, is shown again.
  screens.OnScreenMessage(kOther, SerializeScreenClosed(kOther));
  changes = screens.TakeChanges();
  EXPECT_TRUE(changes.screen_changed);
  EXPECT_TRUE(changes.screens_listed);
  EXPECT_EQ(screens.ShownScreen(), kOwner);
  EXPECT_EQ(screens.OpenScreens(), (std::vector<std::int32_t>{kOwner}));
}

// Slot 2's name is empty, so it gets no button unless in playback, where every button is labelled
// Playback; a null name function yields no buttons.
TEST(ScreenButtons, NamedInIndexOrderPlaybackAndNoneForAnUnknownName) {
  const auto name_of = [](std::int32_t slot) { return slot == 2 ? std::string() : "P" + std::to_string(slot); };
  struct Case {
    std::vector<std::int32_t> slots;
    bool playback;
    std::vector<ScreenButton> buttons;
  } const cases[] = {
      {{}, false, {}},
      {{1}, false, {{1, "P1"}}},
      {{1, 2, 5}, false, {{1, "P1"}, {5, "P5"}}},
      {{1, 2}, true, {{1, "Playback"}, {2, "Playback"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(ScreenButtonsFor(c.slots, name_of, c.playback), c.buttons);
  EXPECT_EQ(ScreenButtonsFor({3}, nullptr, false), std::vector<ScreenButton>{});
}

}  // namespace
}  // namespace orv
