// The Win32 screen capture under Wine, on the test's own Xvfb display: a
// window with colour bars, text, a rectangle that moves and a single dot is
// shown, the capture's messages go straight into the viewer's receive path,
// and the viewer's image must equal the screen as read here with BitBlt and
// converted by the same depth rules.
//
// Wine cannot lock a workstation (the input desktop always opens) and never
// composes the desktop, and its window events are too few to rely on; those
// paths are driven through the DesktopQueries seam and OnWindowEvent.
//
// Waits poll with a generous real-time limit: the capture runs on its own
// thread against a real screen, and the limit only stops a broken test.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/clock.h"
#include "base/scoped_handle_win.h"
#include "screen/screen_capture.h"
#include "screen/screen_receiver.h"
#include "screen/screen_test_support.h"
#include "screen/window_events_win.h"
#include "text/text_catalog.h"

namespace orv {
namespace {

constexpr std::uint8_t kOwnId = 3;
constexpr int kSceneWidth = 640;
constexpr int kSceneHeight = 480;
constexpr POINT kDot = {600, 440};
constexpr COLORREF kBoxColour = RGB(30, 60, 150);
constexpr ULONGLONG kPatienceMs = 20'000;
// For a single changed pixel that a source reports: the scan alone finds
// one in about 4,096 passes (a minute), so it rarely gets there first.
constexpr ULONGLONG kReportedPatienceMs = 3'000;

// Every message goes to one viewer; the worker and the test thread share it.
class ViewerLoop final : public ScreenMessageSink {
 public:
  bool SendScreenMessage(ByteView message) override {
    std::lock_guard hold(lock_);
    std::int32_t subtype = 0;
    if (ReadScreenSubtype(message, subtype) && subtype >= 1 && subtype <= 3) ++counts_[subtype];
    if (fail_) return false;
    receiver_.OnScreenMessage(kOwnId, message);
    return true;
  }
  int Count(ScreenSubtype subtype) {
    std::lock_guard hold(lock_);
    return counts_[static_cast<int>(subtype)];
  }
  // Runs `look` on the viewer's screen of kOwnId (null before ScreenInfo).
  template <typename Look>
  auto WithScreen(Look look) {
    std::lock_guard hold(lock_);
    return look(receiver_.Screen(kOwnId));
  }
  void FailEverySend() { fail_ = true; }

 private:
  std::mutex lock_;
  ManualClock clock_;
  ScreenReceiver receiver_{clock_, [] {}};
  int counts_[4] = {};
  std::atomic<bool> fail_{false};
};

// The seam for what Wine cannot produce: a locked workstation and desktop
// composition.
class FakeDesktop final : public DesktopQueries {
 public:
  bool CompositionEnabled() override {
    ++composition_queries;
    return composition.load();
  }
  std::uintptr_t ProbeInputDesktop() override { return desktop.load(); }

  std::atomic<bool> composition{false};
  std::atomic<std::uintptr_t> desktop{0x40};
  std::atomic<int> composition_queries{0};
};

// What the test window shows; PaintScene draws it whole.
struct Scene {
  int box_x = 40;
  COLORREF dot = RGB(0, 0, 0);
};

void FillBox(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
  const ScopedBrush brush(CreateSolidBrush(colour));
  const RECT r = {left, top, right, bottom};
  FillRect(dc, &r, brush.Get());
}

void PaintScene(HDC dc, const Scene& scene) {
  constexpr COLORREF kBars[] = {RGB(255, 255, 255), RGB(255, 255, 0), RGB(0, 255, 255), RGB(0, 255, 0),
                                RGB(255, 0, 255),   RGB(255, 0, 0),   RGB(0, 0, 255),   RGB(0, 0, 0)};
  const int bar = kSceneWidth / 8;
  for (int i = 0; i < 8; ++i) FillBox(dc, i * bar, 0, (i + 1) * bar, 200, kBars[i]);
  for (int x = 0; x < kSceneWidth; ++x) FillBox(dc, x, 200, x + 1, 260, RGB(x * 255 / kSceneWidth, 96, 200));
  FillBox(dc, 0, 260, kSceneWidth, kSceneHeight, RGB(200, 200, 190));
  SetBkMode(dc, TRANSPARENT);
  const char kText[] = "Orvalo capture test 0123456789";
  TextOutA(dc, 20, 280, kText, sizeof(kText) - 1);
  FillBox(dc, scene.box_x, 330, scene.box_x + 90, 400, kBoxColour);
  SetPixel(dc, kDot.x, kDot.y, scene.dot);
}

LRESULT CALLBACK SceneProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_ERASEBKGND) return 1;
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(window, &paint);
    PaintScene(dc, *reinterpret_cast<const Scene*>(GetWindowLongPtrA(window, GWLP_USERDATA)));
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

void PumpMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

// Pumps the window's messages (so that Wine puts its drawing on the screen)
// until `done` holds; false after `patience_ms`.
bool WaitFor(const std::function<bool()>& done, ULONGLONG patience_ms = kPatienceMs) {
  const ULONGLONG deadline = GetTickCount64() + patience_ms;
  while (!done()) {
    if (GetTickCount64() > deadline) return false;
    PumpMessages();
    Sleep(20);
  }
  return true;
}

// Until Wine has put the window's drawing on the screen, the screen still
// equals the old image and a comparison would prove nothing.
bool ScreenShows(POINT point, COLORREF colour) {
  return WaitFor([&] { return GetPixel(ScopedWindowDc::ClientOf(nullptr).Get(), point.x, point.y) == colour; });
}

// The whole virtual screen read here with BitBlt and GetDIBits (a path of
// its own, not the capture's), as a bottom-up 32-bit image.
DibImage ReadScreen(int width, int height, int origin_x, int origin_y) {
  DibImage image(width, height, 32);
  const ScopedWindowDc screen = ScopedWindowDc::ClientOf(nullptr);
  const ScopedMemoryDc memory(CreateCompatibleDC(screen.Get()));
  const ScopedBitmap bitmap(CreateCompatibleBitmap(screen.Get(), width, height));
  {
    const ScopedSelection selection(memory.Get(), bitmap.Get());
    BitBlt(memory.Get(), 0, 0, width, height, screen.Get(), origin_x, origin_y, SRCCOPY);
  }
  BITMAPINFO info = {};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  GetDIBits(memory.Get(), bitmap.Get(), 0, static_cast<UINT>(height), image.bits.data(), &info, DIB_RGB_COLORS);
  return image;
}

// The screen as a viewer of `depth` must see it.
DibImage ExpectedImage(const ScreenInfo& info, int depth) {
  return test::ConvertedFrame(ReadScreen(info.width, info.height, info.origin_x, info.origin_y), depth, info.palette);
}

std::uint32_t ValueAt(const DibImage& image, int x, int y) {
  const std::uint8_t* row = image.Row(image.DibRow(y));
  if (image.depth == 16) return LoadLe16(row + x * 2);
  if (image.depth == 8) return row[x];
  return (x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2]) & 0x0F;
}

// The differing pixels' bounding box and count.
struct Difference {
  int count = 0;
  ScreenRect box{INT32_MAX, INT32_MAX, -1, -1};
};

Difference Compare(const DibImage& a, const DibImage& b) {
  Difference d;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (ValueAt(a, x, y) == ValueAt(b, x, y)) continue;
      ++d.count;
      d.box = {std::min(d.box.left, x), std::min(d.box.top, y), std::max(d.box.right, x), std::max(d.box.bottom, y)};
    }
  }
  return d;
}

class ScreenCaptureWinTest : public testing::Test {
 protected:
  // Once, before any capture thread exists.
  static void SetUpTestSuite() { ParseLanguageTable(); }
  void SetUp() override {
    WNDCLASSA window_class = {};
    window_class.lpfnWndProc = SceneProc;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.lpszClassName = "OrvCaptureScene";
    RegisterClassA(&window_class);
    window_ = CreateWindowExA(WS_EX_TOPMOST, "OrvCaptureScene", "scene", WS_POPUP, 0, 0, kSceneWidth, kSceneHeight,
                              nullptr, nullptr, window_class.hInstance, nullptr);
    ASSERT_NE(window_, nullptr);
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&scene_));
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
    Repaint();
    ASSERT_TRUE(ScreenShows({5, 5}, RGB(255, 255, 255))) << "the scene is not on the screen";
  }
  void TearDown() override {
    if (capture_) capture_->StopCapture();
    if (window_) DestroyWindow(window_);
  }

  void Start(bool is_master) {
    capture_ = ScreenCapture::Create(
        viewer_, kOwnId, is_master, [] { return std::int64_t{0}; }, [](Event&) { return false; },
        ScreenCaptureOptions{0, &desktop_});
    ASSERT_TRUE(capture_->StartCapture());
    ASSERT_TRUE(WaitFor([&] { return viewer_.WithScreen([](const ViewerScreen* s) { return s != nullptr; }); }));
  }
  void Repaint() {
    InvalidateRect(window_, nullptr, FALSE);
    UpdateWindow(window_);
  }
  ScreenInfo Info() {
    return viewer_.WithScreen([](const ViewerScreen* s) { return s ? s->info : ScreenInfo{}; });
  }
  // The viewer's shown image compared with the screen; count -1 while the
  // viewer has no screen or shows another depth.
  Difference ShownVersusScreen(int depth) {
    const ScreenInfo info = Info();
    if (info.width == 0) return {-1, {}};
    const DibImage expected = ExpectedImage(info, depth);
    return viewer_.WithScreen([&](const ViewerScreen* s) {
      if (!s || s->shown_depth != depth) return Difference{-1, {}};
      return Compare(s->Shown(), expected);
    });
  }
  bool ShowsScreen(int depth, ULONGLONG patience_ms = kPatienceMs) {
    return WaitFor([&] { return ShownVersusScreen(depth).count == 0; }, patience_ms);
  }

  Scene scene_;
  HWND window_ = nullptr;
  ViewerLoop viewer_;
  FakeDesktop desktop_;
  std::unique_ptr<ScreenCapture> capture_;
};

TEST_F(ScreenCaptureWinTest, ViewerSeesTheWholeScreenAndItsChangesAt65KColours) {
  Start(/*is_master=*/true);
  const ScreenInfo info = Info();
  EXPECT_EQ(info.owner, kOwnId);
  EXPECT_EQ(info.width, GetSystemMetrics(SM_CXVIRTUALSCREEN));
  EXPECT_EQ(info.height, GetSystemMetrics(SM_CYVIRTUALSCREEN));
  EXPECT_EQ(info.depth, 16);
  EXPECT_EQ(info.palette.count, kPaletteEntries);
  EXPECT_TRUE(ShowsScreen(16)) << ShownVersusScreen(16).count << " pixels differ";
  EXPECT_TRUE(capture_->WorkerStartedEvent().IsSet());

  scene_.box_x = 300;
  Repaint();
  ASSERT_TRUE(ScreenShows({310, 340}, kBoxColour));
  EXPECT_TRUE(ShowsScreen(16)) << "the moved rectangle did not arrive";

  capture_->StopCapture();
  EXPECT_EQ(capture_->State(), CaptureState::kStopped);
  EXPECT_EQ(viewer_.Count(ScreenSubtype::kClosed), 1);
  EXPECT_TRUE(viewer_.WithScreen([](const ViewerScreen* s) { return s == nullptr; }));
  EXPECT_FALSE(capture_->WorkerStartedEvent().IsSet());
}

TEST_F(ScreenCaptureWinTest, DepthCommandsSwitchTheDepthAndRefreshResendsEverything) {
  Start(/*is_master=*/false);
  EXPECT_EQ(Info().depth, 8);
  EXPECT_TRUE(ShowsScreen(8));
  const struct {
    std::int32_t command;
    int depth;
  } kSteps[] = {{12, 4}, {13, 8}, {14, 16}, {10, 8}, {10, 16}, {12, 4}, {10, 16}};
  for (const auto& step : kSteps) {
    ASSERT_TRUE(capture_->OnControlCommand(step.command));
    EXPECT_TRUE(ShowsScreen(step.depth)) << "command " << step.command;
  }
  const int infos = viewer_.Count(ScreenSubtype::kInfo);
  ASSERT_TRUE(capture_->OnControlCommand(9));
  // The new ScreenInfo gave the viewer a black image; all of the screen
  // must come again.
  EXPECT_EQ(viewer_.Count(ScreenSubtype::kInfo), infos + 1);
  EXPECT_TRUE(ShowsScreen(16));
  EXPECT_FALSE(capture_->OnControlCommand(5));
}

TEST_F(ScreenCaptureWinTest, StopReturnsWhenTheWorkerEndedByItself) {
  viewer_.FailEverySend();
  capture_ = ScreenCapture::Create(viewer_, kOwnId, false, nullptr, nullptr, ScreenCaptureOptions{0, &desktop_});
  ASSERT_TRUE(capture_->StartCapture());
  ASSERT_TRUE(WaitFor([&] { return viewer_.Count(ScreenSubtype::kInfo) == 1; }));
  capture_->StopCapture();
  EXPECT_EQ(capture_->State(), CaptureState::kStarting);
  EXPECT_FALSE(capture_->WorkerStartedEvent().IsSet());
  EXPECT_EQ(viewer_.Count(ScreenSubtype::kClosed), 1);
  EXPECT_FALSE(capture_->RequestCaptureState(CaptureState::kRunning));
}

TEST_F(ScreenCaptureWinTest, PausedCaptureSendsNothingUntilResumed) {
  Start(false);
  ASSERT_TRUE(ShowsScreen(8));
  ASSERT_TRUE(capture_->RequestCaptureState(CaptureState::kPaused));
  EXPECT_EQ(capture_->State(), CaptureState::kPaused);
  scene_.box_x = 420;
  Repaint();
  // Unreported changes differ from the frame copy until they are marked.
  const POINT box = {450, 360};
  ASSERT_TRUE(WaitFor([&] { return capture_->IsPixelChanged(box.x, box.y); }));
  EXPECT_TRUE(capture_->InvalidateWindowAt(box.x, box.y));
  EXPECT_FALSE(capture_->IsPixelChanged(box.x, box.y));
  EXPECT_GT(ShownVersusScreen(8).count, 0);
  ASSERT_TRUE(capture_->RequestCaptureState(CaptureState::kRunning));
  EXPECT_TRUE(ShowsScreen(8));
}

// One changed pixel is found by the sampling scan only after many passes;
// these sources must bring it at once.
TEST_F(ScreenCaptureWinTest, WindowEventsAndKeyboardFocusMarkTheirWindow) {
  Start(false);
  ASSERT_TRUE(ShowsScreen(8));
  scene_.dot = RGB(255, 255, 255);
  Repaint();
  ASSERT_TRUE(ScreenShows(kDot, RGB(255, 255, 255)));
  capture_->OnWindowEvent(window_);
  EXPECT_TRUE(ShowsScreen(8, kReportedPatienceMs)) << "window event";

  scene_.dot = RGB(0, 0, 0);
  Repaint();
  ASSERT_TRUE(ScreenShows(kDot, RGB(0, 0, 0)));
  capture_->InvalidateFocusArea();
  EXPECT_TRUE(ShowsScreen(8, kReportedPatienceMs)) << "focus area";
}

TEST_F(ScreenCaptureWinTest, WithCompositionTheWholeScreenIsComparedAndStillScreensSendNothing) {
  desktop_.composition = true;
  Start(true);
  ASSERT_TRUE(ShowsScreen(16));
  // A still screen: several whole-screen passes, no update.
  const int updates = viewer_.Count(ScreenSubtype::kUpdate);
  const int queries = desktop_.composition_queries.load();
  ASSERT_TRUE(WaitFor([&] { return desktop_.composition_queries.load() >= queries + 4; }));
  EXPECT_EQ(viewer_.Count(ScreenSubtype::kUpdate), updates);
  // A single pixel, reported by nobody, arrives with the next re-capture.
  scene_.dot = RGB(255, 255, 255);
  Repaint();
  ASSERT_TRUE(ScreenShows(kDot, RGB(255, 255, 255)));
  EXPECT_TRUE(ShowsScreen(16, kReportedPatienceMs));
}

TEST_F(ScreenCaptureWinTest, LockedWorkstationNoticeIn16And256ColoursOnly) {
  Start(false);
  ASSERT_TRUE(ShowsScreen(8));
  desktop_.desktop = 0;
  ASSERT_TRUE(WaitFor([&] { return capture_->WorkstationLocked(); }));
  const std::string notice = LookupText("WORKSTATIONLOCKED");
  ASSERT_FALSE(notice.empty());
  const ScreenInfo info = Info();
  // Only a box at (10, 10) differs, and it holds pure red.
  const auto shows_notice = [&](int depth) {
    return WaitFor([&] {
      const Difference d = ShownVersusScreen(depth);
      return d.count > 0 && d.box.left >= 10 && d.box.top >= 10 && d.box.right < 10 + 600 && d.box.bottom < 10 + 60;
    });
  };
  const auto has_red = [&](int depth) {
    return viewer_.WithScreen([&](const ViewerScreen* s) {
      for (int y = 10; y < 70; ++y) {
        for (int x = 10; x < 610; ++x) {
          const std::uint32_t v = ValueAt(s->Shown(), x, y);
          const bool red = depth == 4 ? SixteenColourTable()[v] == TableColour{0, 0, 255}
                                      : PaletteByte(info.palette, v, 0) == 0 && PaletteByte(info.palette, v, 1) == 0 &&
                                            PaletteByte(info.palette, v, 2) == 255;
          if (red) return true;
        }
      }
      return false;
    });
  };
  EXPECT_TRUE(shows_notice(8));
  EXPECT_TRUE(has_red(8));
  ASSERT_TRUE(capture_->OnControlCommand(12));
  EXPECT_TRUE(shows_notice(4));
  EXPECT_TRUE(has_red(4));
  ASSERT_TRUE(capture_->OnControlCommand(14));
  EXPECT_TRUE(ShowsScreen(16)) << "65K colours carry no notice";

  ASSERT_TRUE(capture_->OnControlCommand(13));
  ASSERT_TRUE(shows_notice(8));
  desktop_.desktop = 0x44;
  ASSERT_TRUE(WaitFor([&] { return !capture_->WorkstationLocked(); }));
  EXPECT_TRUE(ShowsScreen(8)) << "the notice stays after unlocking";
}

TEST(WindowEventThreadTest, HooksAllEventsAndEndsOnStop) {
  WindowEventThread events;
  std::atomic<int> delivered{0};
  events.Start([&](HWND) { ++delivered; });
  EXPECT_TRUE(events.Running());
  EXPECT_TRUE(events.Hooked());
  events.Stop();
  EXPECT_FALSE(events.Running());
  events.Start([&](HWND) { ++delivered; });  // a second run after a stop
  EXPECT_TRUE(events.Hooked());
}

}  // namespace
}  // namespace orv
