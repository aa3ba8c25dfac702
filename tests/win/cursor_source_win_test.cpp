// The Windows pointer source of the cursor reporter under Wine, on the
// test's own display: a window with an edit box, a zone under a colour
// pointer and a zone under a monochrome one; the pointer is put on each with
// SetCursorPos and the source must report the position, the edit box's text
// beam as standard shape 32513, and each custom shape with its hot spot and
// pixels.
//
// Wine keeps a cursor's bitmaps in the process that made it and gives each
// process its own copies of the standard cursors, so another program's
// pointer can be neither read nor matched there (Windows shares both): the
// windows here belong to the test's own process, which Windows and Wine
// treat alike.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "base/scoped_handle_win.h"
#include "screen/cursor_shape.h"
#include "screen/cursor_source_win.h"

namespace orv {
namespace {

constexpr ULONGLONG kPatienceMs = 5'000;

HCURSOR MakeColourCursor() {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 32;
  info.bmiHeader.biHeight = 32;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const ScopedBitmap colour(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!colour || !bits) return nullptr;
  auto* pixels = static_cast<DWORD*>(bits);
  for (int i = 0; i < 32 * 32; ++i) pixels[i] = (i % 32) < 16 ? 0x00D02020 : 0x002040D0;
  const BYTE and_mask[32 * 4] = {};
  const ScopedBitmap mask(CreateBitmap(32, 32, 1, 1, and_mask));
  ICONINFO icon = {FALSE, 5, 7, mask.Get(), colour.Get()};
  return CreateIconIndirect(&icon);
}

// Black in the top half, white in the bottom half, transparent on the right.
HCURSOR MakeMonochromeCursor() {
  BYTE and_mask[32 * 4], xor_mask[32 * 4];
  for (int row = 0; row < 32; ++row) {
    for (int b = 0; b < 4; ++b) {
      and_mask[row * 4 + b] = b < 2 ? 0x00 : 0xFF;
      xor_mask[row * 4 + b] = b < 2 && row >= 16 ? 0xFF : 0x00;
    }
  }
  return CreateCursor(GetModuleHandleA(nullptr), 9, 30, 32, 32, and_mask, xor_mask);
}

class CursorSourceWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    colour_.Reset(MakeColourCursor());
    mono_.Reset(MakeMonochromeCursor());
    ASSERT_TRUE(colour_ && mono_);
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA frame = {};
    frame.lpfnWndProc = DefWindowProcA;
    frame.hInstance = instance;
    frame.hCursor = LoadCursor(nullptr, IDC_ARROW);
    frame.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    frame.lpszClassName = "CursorSourceTest";
    RegisterClassA(&frame);
    WNDCLASSA zone = frame;
    zone.hCursor = colour_.Get();
    zone.lpszClassName = "CursorSourceColourZone";
    RegisterClassA(&zone);
    zone.hCursor = mono_.Get();
    zone.lpszClassName = "CursorSourceMonoZone";
    RegisterClassA(&zone);
    window_ = CreateWindowExA(WS_EX_TOPMOST, "CursorSourceTest", "cursor source", WS_POPUP | WS_VISIBLE, 0, 0, 600, 300,
                              nullptr, nullptr, instance, nullptr);
    ASSERT_TRUE(window_);
    CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 20, 20, 200, 30, window_, nullptr, instance,
                    nullptr);
    CreateWindowExA(0, "CursorSourceColourZone", "", WS_CHILD | WS_VISIBLE, 20, 100, 150, 150, window_, nullptr,
                    instance, nullptr);
    CreateWindowExA(0, "CursorSourceMonoZone", "", WS_CHILD | WS_VISIBLE, 300, 100, 150, 150, window_, nullptr,
                    instance, nullptr);
    SetForegroundWindow(window_);
    source_ = MakeWindowsCursorSource([] { return true; });
  }
  void TearDown() override {
    if (window_) DestroyWindow(window_);
  }

  // Puts the pointer at (x, y) and lets the windows set their pointer until
  // the source reports a shape other than `before` (or the patience ends).
  CursorShapeNow PointAt(int x, int y, std::uintptr_t before) {
    SetCursorPos(x, y);
    const ULONGLONG start = GetTickCount64();
    CursorShapeNow shape;
    do {
      MSG message;
      while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
      Sleep(20);
      shape = source_->CurrentShape({x, y});
    } while (shape.handle == before && GetTickCount64() - start < kPatienceMs);
    return shape;
  }

  ScopedIcon colour_, mono_;
  HWND window_ = nullptr;
  std::unique_ptr<CursorSource> source_;
};

TEST_F(CursorSourceWinTest, ReportsThePositionAndTheShapesUnderThePointer) {
  ASSERT_TRUE(source_->Capturing());
  const CursorShapeNow arrow = PointAt(500, 50, 0);
  EXPECT_EQ(arrow.standard_id, 32512);
  CursorPoint point;
  ASSERT_TRUE(source_->PointerPosition(point));
  EXPECT_EQ(point, (CursorPoint{500 - GetSystemMetrics(SM_XVIRTUALSCREEN), 50 - GetSystemMetrics(SM_YVIRTUALSCREEN)}));

  const CursorShapeNow beam = PointAt(100, 35, arrow.handle);
  EXPECT_EQ(beam.standard_id, 32513);

  const CursorShapeNow colour = PointAt(90, 170, beam.handle);
  EXPECT_EQ(colour.standard_id, 0);
  CursorImage image;
  ASSERT_TRUE(source_->ReadShape(colour.handle, image));
  EXPECT_TRUE(image.has_colour);
  EXPECT_EQ(image.hot_x, 5);
  EXPECT_EQ(image.hot_y, 7);
  std::uint32_t rgb = 0;
  EXPECT_EQ(CursorPixelAt(image, 3, 10, rgb), CursorPixel::kOpaque);
  EXPECT_EQ(rgb, 0xD02020u);
  EXPECT_EQ(CursorPixelAt(image, 28, 10, rgb), CursorPixel::kOpaque);
  EXPECT_EQ(rgb, 0x2040D0u);

  const CursorShapeNow mono = PointAt(370, 170, colour.handle);
  ASSERT_TRUE(source_->ReadShape(mono.handle, image));
  EXPECT_FALSE(image.has_colour);
  EXPECT_EQ(image.hot_x, 9);
  EXPECT_EQ(image.hot_y, 30);
  EXPECT_EQ(CursorPixelAt(image, 3, 3, rgb), CursorPixel::kOpaque);
  EXPECT_EQ(rgb, 0u);
  EXPECT_EQ(CursorPixelAt(image, 3, 20, rgb), CursorPixel::kOpaque);
  EXPECT_EQ(rgb, 0xFFFFFFu);
  EXPECT_EQ(CursorPixelAt(image, 20, 20, rgb), CursorPixel::kTransparent);
}

TEST_F(CursorSourceWinTest, NoHandleIsNoShape) {
  CursorImage image;
  EXPECT_FALSE(source_->ReadShape(0, image));
}

}  // namespace
}  // namespace orv
