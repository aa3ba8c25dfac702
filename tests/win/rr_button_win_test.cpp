// The round button control under Wine: real buttons in a real test window,
// clicked with SendInput at their place on the screen, read back through
// their own messages and through the pixels they paint. Saves a picture of a
// few buttons to C:\screenshots\rr_buttons.png (the Wine test's runner
// copies it out of the prefix).
//
// Waits pump messages until what they wait for has happened, with a
// generous limit that only stops a broken test.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/byte_io.h"
#include "base/png_writer.h"
#include "base/scoped_handle_win.h"
#include "ui/rr_button_state.h"
#include "ui/rr_button_win.h"

namespace orv {
namespace {

constexpr ULONGLONG kPatienceMs = 5'000;
constexpr wchar_t kHostClass[] = L"OrvRrButtonTestHost";

// What the host window hears from its buttons.
struct HostLog {
  int commands = 0;
  int last_id = 0;
  HWND last_sender = nullptr;
  std::vector<UINT> notices;
};

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* log = reinterpret_cast<HostLog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (log && message == WM_COMMAND) {
    ++log->commands;
    log->last_id = LOWORD(wparam);
    log->last_sender = reinterpret_cast<HWND>(lparam);
    return 0;
  }
  if (log && message >= kRrNoticeHot && message <= kRrNoticeNormal) {
    log->notices.push_back(message);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Handles messages until `done` holds or the patience runs out.
template <typename Done>
bool PumpUntil(Done done) {
  const ULONGLONG limit = GetTickCount64() + kPatienceMs;
  while (!done()) {
    if (GetTickCount64() > limit) return false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(1);
  }
  return true;
}

void PumpPending() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

POINT CentreOnScreen(HWND window) {
  RECT rect = {};
  GetWindowRect(window, &rect);
  return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

void MouseButton(DWORD flags) {
  INPUT input = {};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  ASSERT_EQ(SendInput(1, &input, sizeof(input)), 1u);
}

void MoveTo(POINT at) {
  SetCursorPos(at.x, at.y);
  INPUT input = {};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = MOUSEEVENTF_MOVE;  // a relative move of nothing: the pointer is where it was put
  SendInput(1, &input, sizeof(input));
}

// Counts the client pixels of `window`, as the screen shows them, that are
// exactly `colour`.
int CountPixels(HWND window, COLORREF colour) {
  UpdateWindow(window);
  RECT client = {};
  GetClientRect(window, &client);
  const int width = client.right;
  const int height = client.bottom;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  const ScopedBitmap dib(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  const ScopedMemoryDc memory(CreateCompatibleDC(nullptr));
  if (!dib || !memory || !bits) return -1;
  {
    const ScopedSelection selected(memory.Get(), dib.Get());
    const ScopedWindowDc screen = ScopedWindowDc::ClientOf(window);
    BitBlt(memory.Get(), 0, 0, width, height, screen.Get(), 0, 0, SRCCOPY);
  }
  GdiFlush();
  const auto* pixels = static_cast<const std::uint32_t*>(bits);
  const std::uint32_t want = (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
  int count = 0;
  for (int i = 0; i < width * height; ++i) count += (pixels[i] & 0x00FFFFFF) == want ? 1 : 0;
  return count;
}

class RrButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW host_class = {};
    host_class.cbSize = sizeof(host_class);
    host_class.lpfnWndProc = HostProc;
    host_class.hInstance = GetModuleHandleW(nullptr);
    host_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    host_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    host_class.lpszClassName = kHostClass;
    RegisterClassExW(&host_class);  // once per process; later calls fail harmlessly
    host_ = CreateWindowExW(0, kHostClass, L"Round buttons", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 40, 40, 520, 300,
                            nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(host_, nullptr);
    SetWindowLongPtrW(host_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&log_));
    ShowWindow(host_, SW_SHOW);
    SetForegroundWindow(host_);
    UpdateWindow(host_);
    PumpPending();
  }
  void TearDown() override {
    if (host_) DestroyWindow(host_);
    PumpPending();
  }

  HWND Button(int id, const char* text, int x, int y, int width = 120, int height = 32) {
    const HWND button = CreateRRButton(host_, id, text, x, y, width, height, WS_VISIBLE | WS_TABSTOP, 0, FALSE, FALSE);
    EXPECT_NE(button, nullptr);
    return button;
  }

  // Presses the left mouse button over `button` and waits until it holds the mouse.
  void PressOn(HWND button) {
    MoveTo(CentreOnScreen(button));
    MouseButton(MOUSEEVENTF_LEFTDOWN);
    ASSERT_TRUE(PumpUntil([&] { return GetCapture() == button; })) << "the button never took the mouse";
  }
  void ReleaseAt(POINT at, HWND button) {
    MoveTo(at);
    MouseButton(MOUSEEVENTF_LEFTUP);
    ASSERT_TRUE(PumpUntil([&] { return GetCapture() != button; })) << "the button kept the mouse";
    PumpPending();
  }

  HWND host_ = nullptr;
  HostLog log_;
};

TEST_F(RrButtonTest, ClassRegistersTwiceAndTheRecordPointerFitsTheWindow) {
  EXPECT_TRUE(InitRRButtonClass());
  EXPECT_TRUE(InitRRButtonClass());
  WNDCLASSEXW info = {};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), kRrButtonClass, &info));
  EXPECT_EQ(info.cbWndExtra, static_cast<int>(sizeof(void*)));
  EXPECT_EQ(info.style & (CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS | CS_GLOBALCLASS),
            static_cast<UINT>(CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS | CS_GLOBALCLASS));
  const HWND button = Button(1, "OK", 10, 10);
  // Every message reaches the record behind the pointer-sized extra bytes.
  EXPECT_EQ(SendMessageW(button, kRrGetCornerDiameter, 0, 0), 5);
  EXPECT_EQ(SendMessageW(button, kRrSetCornerDiameter, 18, 1), 1);
  EXPECT_EQ(SendMessageW(button, kRrGetCornerDiameter, 0, 0), 18);
  // The region follows the diameter: the corner pixel is outside, the centre inside.
  const ScopedRegion region(CreateRectRgn(0, 0, 0, 0));
  ASSERT_NE(GetWindowRgn(button, region.Get()), ERROR);
  EXPECT_FALSE(PtInRegion(region.Get(), 0, 0));
  EXPECT_TRUE(PtInRegion(region.Get(), 60, 16));
}

TEST_F(RrButtonTest, EverySetterRoundTripsThroughItsGetter) {
  const HWND button = Button(2, "Round", 10, 10);
  struct Case {
    UINT set;
    UINT get;
    WPARAM wparam;
    LPARAM lparam;
    LRESULT expected;
  };
  const Case cases[] = {
      {kRrSetCornerDiameter, kRrGetCornerDiameter, 12, 0, 12},
      {kRrSetFaceColour, kRrGetFaceColour, RGB(10, 20, 30), 0, RGB(10, 20, 30)},
      {kRrSetTextBackgroundMode, kRrGetTextBackgroundMode, OPAQUE, 0, OPAQUE},
      {kRrSetTextBackgroundColour, kRrGetTextBackgroundColour, RGB(1, 2, 3), 0, RGB(1, 2, 3)},
      {kRrSetTextColour, kRrGetTextColour, RGB(200, 0, 0), 1, RGB(200, 0, 0)},
      {kRrSetPressedTextColour, kRrGetPressedTextColour, RGB(0, 200, 0), 0, RGB(0, 200, 0)},
      {kRrSetHotTextColour, kRrGetHotTextColour, RGB(0, 0, 200), 0, RGB(0, 0, 200)},
      {kRrSetEmbossed, kRrGetEmbossed, 1, 0, 1},
      {kRrSetRaisedWhenIdle, kRrGetRaisedWhenIdle, 1, 0, 1},
      {kRrSetLookOverride, kRrGetLookOverride, kRrLookSunken, 0, kRrLookSunken},
      {kRrSetFocusRing, kRrGetFocusRing, 1, 0, 1},
      {kRrSetTextFormat, kRrGetTextFormat, DT_LEFT | DT_VCENTER | DT_SINGLELINE, 0,
       DT_LEFT | DT_VCENTER | DT_SINGLELINE},
      {kRrSetTextMarginLeft, kRrGetTextMarginLeft, 20, 0, 20},
      {kRrSetTextMarginLeft + 1, kRrGetTextMarginLeft + 1, 1, 0, 1},
      {kRrSetTextMarginLeft + 2, kRrGetTextMarginLeft + 2, 2, 0, 2},
      {kRrSetTextMarginLeft + 3, kRrGetTextMarginLeft + 3, 3, 0, 3},
      {kRrSetImagePosition, kRrGetImagePosition, static_cast<WPARAM>(-6), 0, -6},
      {kRrSetImagePosition, kRrGetImagePosition, 5, 7, MAKELONG(5, 7)},
      {kRrSetImageSize, kRrGetImageWidth, 24, 20, 24},
      {kRrSetImageSize, kRrGetImageHeight, 24, 20, 20},
      {kRrSetImageMarginLeft, kRrGetImageMarginLeft, 4, 0, 4},
      {kRrSetImageMarginLeft + 1, kRrGetImageMarginLeft + 1, 5, 0, 5},
      {kRrSetImageMarginLeft + 2, kRrGetImageMarginLeft + 2, 6, 0, 6},
      {kRrSetImageMarginLeft + 3, kRrGetImageMarginLeft + 3, 7, 0, 7},
  };
  for (const Case& c : cases) {
    EXPECT_NE(SendMessageW(button, c.set, c.wparam, c.lparam), 0) << c.set;
    EXPECT_EQ(SendMessageW(button, c.get, 0, 0), c.expected) << c.set << " -> " << c.get;
  }
  // By name: what cannot be loaded leaves no image, but the name is kept.
  EXPECT_EQ(SendMessageW(button, kRrSetNormalImage, IMAGE_ICON, reinterpret_cast<LPARAM>("ICO_NOT_THERE")), 0);
  char name[kRrImageNameBytes] = {};
  EXPECT_EQ(SendMessageW(button, kRrGetImageName, reinterpret_cast<WPARAM>(name), 0), 13);
  EXPECT_STREQ(name, "ICO_NOT_THERE");
  // By handle: the previous one comes back.
  const HANDLE icon = LoadImageA(nullptr, IDI_INFORMATION, IMAGE_ICON, 0, 0, LR_SHARED);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(SendMessageW(button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon)), 0);
  EXPECT_EQ(SendMessageW(button, BM_GETIMAGE, IMAGE_ICON, 0), reinterpret_cast<LRESULT>(icon));
  EXPECT_EQ(SendMessageW(button, BM_SETIMAGE, IMAGE_ICON, 0), reinterpret_cast<LRESULT>(icon));
}

TEST_F(RrButtonTest, ASixtyCharacterImageNameReadsBackAsItsFirstThirtyNine) {
  const HWND button = Button(3, "Image", 10, 10);
  const std::string sixty = "IMAGE_NAME_THAT_GOES_ON_AND_ON_FOR_SIXTY_CHARACTERS_01234567";
  ASSERT_EQ(sixty.size(), 60u);
  SendMessageW(button, kRrSetHotImage, IMAGE_BITMAP, reinterpret_cast<LPARAM>(sixty.c_str()));
  char out[64];
  std::memset(out, '#', sizeof(out));
  EXPECT_EQ(SendMessageW(button, kRrGetImageName, reinterpret_cast<WPARAM>(out), 0), 39);
  EXPECT_EQ(std::string(out), sixty.substr(0, 39));
  for (std::size_t i = kRrImageNameBytes; i < sizeof(out); ++i) EXPECT_EQ(out[i], '#') << "byte " << i << " written";
}

TEST_F(RrButtonTest, LookOverrideSwitchesTheFocusRingOff) {
  const HWND button = Button(4, "Ring", 10, 10);
  EXPECT_EQ(SendMessageW(button, kRrGetFocusRing, 0, 0), 1);
  for (const WPARAM look : {kRrLookFlat, kRrLookRaised, kRrLookSunken}) {
    SendMessageW(button, kRrSetFocusRing, 1, 0);
    SendMessageW(button, kRrSetLookOverride, look, 0);
    EXPECT_EQ(SendMessageW(button, kRrGetFocusRing, 0, 0), 0) << look;
  }
  SendMessageW(button, kRrSetFocusRing, 1, 0);
  SendMessageW(button, kRrSetLookOverride, kRrLookAutomatic, 0);
  EXPECT_EQ(SendMessageW(button, kRrGetFocusRing, 0, 0), 1);
}

TEST_F(RrButtonTest, AClickFlipsTheCheckedStateAndTellsTheParent) {
  const HWND button = Button(41, "Click me", 40, 40);
  UpdateWindow(host_);
  for (const LRESULT checked : {BST_CHECKED, BST_UNCHECKED}) {
    const int before = log_.commands;
    log_.notices.clear();
    PressOn(button);
    UpdateWindow(button);
    ReleaseAt(CentreOnScreen(button), button);
    ASSERT_TRUE(PumpUntil([&] { return log_.commands == before + 1; }));
    EXPECT_EQ(log_.last_id, 41);
    EXPECT_EQ(log_.last_sender, button);
    EXPECT_EQ(SendMessageW(button, BM_GETCHECK, 0, 0), checked);
    // The parent heard of the pressed look before it was drawn.
    EXPECT_NE(std::find(log_.notices.begin(), log_.notices.end(), kRrNoticePressed), log_.notices.end());
  }
}

TEST_F(RrButtonTest, PressedThenReleasedOutsideSendsNothing) {
  const HWND button = Button(42, "Not me", 40, 40);
  UpdateWindow(host_);
  PressOn(button);
  RECT rect = {};
  GetWindowRect(button, &rect);
  ReleaseAt({rect.right + 60, rect.bottom + 60}, button);
  // A message sent now is handled after anything the release caused.
  SendMessageW(host_, WM_NULL, 0, 0);
  PumpPending();
  EXPECT_EQ(log_.commands, 0);
  EXPECT_EQ(SendMessageW(button, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(RrButtonTest, EnterAndSpaceClick) {
  const HWND button = Button(43, "Keys", 40, 40);
  SendMessageW(button, WM_KEYDOWN, VK_RETURN, 1);
  EXPECT_EQ(log_.commands, 1);
  SendMessageW(button, WM_KEYDOWN, VK_SPACE, 1);
  EXPECT_EQ(log_.commands, 1) << "Space clicks when it is let go";
  SendMessageW(button, WM_KEYUP, VK_SPACE, 0xC0000001);
  EXPECT_EQ(log_.commands, 2);
  EXPECT_EQ(log_.last_id, 43);
  EXPECT_EQ(SendMessageW(button, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(RrButtonTest, AFlatButtonGivesTheFocusOnToTheNextControl) {
  const HWND first = Button(51, "First", 10, 10);
  const HWND flat = Button(52, "Flat", 10, 50);
  const HWND last = Button(53, "Last", 10, 90);
  SendMessageW(flat, kRrSetLookOverride, kRrLookFlat, 0);
  SetFocus(flat);
  EXPECT_EQ(GetFocus(), last);
  // With a focus ring it keeps the focus.
  SendMessageW(flat, kRrSetFocusRing, 1, 0);
  SetFocus(flat);
  EXPECT_EQ(GetFocus(), flat);
  EXPECT_NE(first, nullptr);
}

TEST_F(RrButtonTest, ALinkButtonIsBlueTurnsRedWhenPressedAndShowsTheHand) {
  const HWND link = MakeRRButtonURL(host_, 61, "www.example.org", 40, 40, 200, 30, WS_VISIBLE | WS_TABSTOP, 0, nullptr,
                                    nullptr, nullptr, FALSE);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(SendMessageW(link, kRrGetTextColour, 0, 0), RGB(0, 0, 255));
  EXPECT_EQ(SendMessageW(link, kRrGetHotTextColour, 0, 0), RGB(0, 0, 255));
  EXPECT_EQ(SendMessageW(link, kRrGetPressedTextColour, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(SendMessageW(link, kRrGetLookOverride, 0, 0), kRrLookFlat);
  EXPECT_EQ(SendMessageW(link, kRrGetFocusRing, 0, 0), 1);
  EXPECT_EQ(SendMessageW(link, kRrGetFaceColour, 0, 0), static_cast<LRESULT>(GetSysColor(COLOR_BTNFACE)));
  UpdateWindow(host_);
  EXPECT_GT(CountPixels(link, RGB(0, 0, 255)), 0);
  EXPECT_EQ(CountPixels(link, RGB(255, 0, 0)), 0);

  PressOn(link);
  EXPECT_GT(CountPixels(link, RGB(255, 0, 0)), 0);
  EXPECT_EQ(CountPixels(link, RGB(0, 0, 255)), 0);
  // The cursor over it is the hand.
  SendMessageW(link, WM_SETCURSOR, reinterpret_cast<WPARAM>(link), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), LinkCursor());
  EXPECT_NE(LinkCursor(), nullptr);
  RECT rect = {};
  GetWindowRect(link, &rect);
  ReleaseAt({rect.right + 60, rect.bottom + 60}, link);
  EXPECT_EQ(log_.commands, 0);
}

TEST_F(RrButtonTest, EachButtonOwnsItsOwnFontAndLeavesAGivenOneAlone) {
  const HWND one = MakeRRButtonURL(host_, 71, "one", 10, 10, 100, 24, WS_VISIBLE, 0, nullptr, nullptr, nullptr, FALSE);
  const HWND two = MakeRRButtonURL(host_, 72, "two", 10, 40, 100, 24, WS_VISIBLE, 0, nullptr, nullptr, nullptr, FALSE);
  const auto font_one = reinterpret_cast<HFONT>(SendMessageW(one, WM_GETFONT, 0, 0));
  const auto font_two = reinterpret_cast<HFONT>(SendMessageW(two, WM_GETFONT, 0, 0));
  ASSERT_NE(font_one, nullptr);
  ASSERT_NE(font_one, font_two);
  LOGFONTW look = {};
  ASSERT_EQ(GetObjectW(font_one, sizeof(look), &look), static_cast<int>(sizeof(look)));
  EXPECT_TRUE(look.lfUnderline);
  EXPECT_GE(look.lfWeight, FW_BOLD);
  DestroyWindow(one);
  EXPECT_EQ(GetObjectW(font_two, sizeof(look), &look), static_cast<int>(sizeof(look)))
      << "another button's font went with the first";

  const ScopedFont given(CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma"));
  SendMessageW(two, WM_SETFONT, reinterpret_cast<WPARAM>(given.Get()), 1);
  EXPECT_EQ(SendMessageW(two, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(given.Get()));
  DestroyWindow(two);
  EXPECT_EQ(GetObjectW(given.Get(), sizeof(look), &look), static_cast<int>(sizeof(look)))
      << "the button deleted a font it was given";
}

// A 16 x 16 24-bit BMP file of one colour.
bool WriteSolidBmp(const char* path, COLORREF colour) {
  constexpr int kSide = 16;
  constexpr std::uint32_t kPixelBytes = kSide * kSide * 3;  // rows of 48 bytes need no padding
  Bytes file;
  LeWriter out(file);
  out.U8('B');
  out.U8('M');
  out.U32(14 + 40 + kPixelBytes);
  out.U32(0);
  out.U32(14 + 40);
  out.U32(40);
  out.U32(kSide);
  out.U32(kSide);
  out.U16(1);
  out.U16(24);
  for (int i = 0; i < 6; ++i) out.U32(i == 1 ? kPixelBytes : 0);
  for (int i = 0; i < kSide * kSide; ++i) {
    out.U8(GetBValue(colour));
    out.U8(GetGValue(colour));
    out.U8(GetRValue(colour));
  }
  const ScopedKernelHandle handle(
      OwnFileHandle(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)));
  DWORD written = 0;
  return handle && WriteFile(handle.Get(), file.data(), static_cast<DWORD>(file.size()), &written, nullptr) &&
         written == file.size();
}

TEST_F(RrButtonTest, ImagesFromFilesFollowTheStateAndGreyWhenDisabled) {
  ASSERT_TRUE(WriteSolidBmp("C:\\rr_normal.bmp", RGB(255, 0, 0)));
  ASSERT_TRUE(WriteSolidBmp("C:\\rr_pressed.bmp", RGB(0, 160, 0)));
  // No text, and the image clear of the edge and the focus ring: every
  // pixel of its colour is the image's.
  const HWND button = Button(44, "", 40, 40, 160, 40);
  SendMessageW(button, kRrSetImageMarginLeft, 8, 0);
  EXPECT_EQ(SendMessageW(button, kRrSetNormalImage, IMAGE_BITMAP, reinterpret_cast<LPARAM>("C:\\rr_normal.bmp")), 1);
  EXPECT_EQ(SendMessageW(button, kRrSetPressedImage, IMAGE_BITMAP, reinterpret_cast<LPARAM>("C:\\rr_pressed.bmp")), 1);
  char name[kRrImageNameBytes] = {};
  SendMessageW(button, kRrGetImageName, reinterpret_cast<WPARAM>(name), 0);
  EXPECT_STREQ(name, "C:\\rr_pressed.bmp");
  UpdateWindow(host_);
  EXPECT_EQ(CountPixels(button, RGB(255, 0, 0)), 16 * 16);
  EXPECT_EQ(CountPixels(button, RGB(0, 160, 0)), 0);

  PressOn(button);
  EXPECT_EQ(CountPixels(button, RGB(0, 160, 0)), 16 * 16);
  EXPECT_EQ(CountPixels(button, RGB(255, 0, 0)), 0);
  RECT rect = {};
  GetWindowRect(button, &rect);
  ReleaseAt({rect.right + 60, rect.bottom + 60}, button);

  EnableWindow(button, FALSE);
  EXPECT_EQ(CountPixels(button, RGB(255, 0, 0)), 0);
  const std::uint32_t grey = RrGreyedPixel(0x00FF0000, 0);
  EXPECT_EQ(CountPixels(button, RGB(grey >> 16, grey >> 8 & 0xFF, grey & 0xFF)), 16 * 16);
}

TEST_F(RrButtonTest, ThePointerMakesTheButtonHotUntilItLeaves) {
  const HWND button = Button(45, "Hover", 40, 40, 160, 40);
  SendMessageW(button, kRrSetHotTextColour, RGB(0, 128, 0), 0);
  RECT rect = {};
  GetWindowRect(button, &rect);
  MoveTo({rect.right + 60, rect.bottom + 60});
  UpdateWindow(host_);
  PumpPending();
  log_.notices.clear();
  MoveTo(CentreOnScreen(button));
  ASSERT_TRUE(PumpUntil([&] { return !log_.notices.empty() && log_.notices.back() == kRrNoticeHot; }));
  EXPECT_GT(CountPixels(button, RGB(0, 128, 0)), 0);
  MoveTo({rect.right + 60, rect.bottom + 60});
  ASSERT_TRUE(PumpUntil([&] { return log_.notices.back() == kRrNoticeNormal; }));
  EXPECT_EQ(CountPixels(button, RGB(0, 128, 0)), 0);
}

TEST_F(RrButtonTest, PointsAndDialogUnitsBecomePixels) {
  const auto place = [&](HWND button) {
    RECT rect = {};
    GetWindowRect(button, &rect);
    MapWindowPoints(nullptr, host_, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
  };
  const HWND in_points = CreateRRButton(host_, 91, "pt", 9, 12, 72, 18, WS_VISIBLE, 0, TRUE, TRUE);
  const RECT points = place(in_points);
  EXPECT_EQ(points.left, 12);
  EXPECT_EQ(points.top, 16);
  EXPECT_EQ(points.right, 12 + 96);
  EXPECT_EQ(points.bottom, 16 + 24);
  // The host is no dialog: the system's dialog base units apply.
  const HWND in_units = CreateRRButton(host_, 92, "du", 8, 16, 40, 8, WS_VISIBLE, 0, TRUE, FALSE);
  const LONG base = GetDialogBaseUnits();
  const RECT units = place(in_units);
  EXPECT_EQ(units.left, MulDiv(8, LOWORD(base), 4));
  EXPECT_EQ(units.top, MulDiv(16, HIWORD(base), 8));
  EXPECT_EQ(units.right, MulDiv(48, LOWORD(base), 4));
  EXPECT_EQ(units.bottom, MulDiv(24, HIWORD(base), 8));
}

// Writes the host window, as the screen shows it, to C:\screenshots\NAME.png.
bool SaveWindowPicture(HWND window, const char* name) {
  RECT rect = {};
  GetWindowRect(window, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  const ScopedBitmap dib(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  const ScopedMemoryDc memory(CreateCompatibleDC(nullptr));
  if (!dib || !memory || !bits) return false;
  {
    const ScopedSelection selected(memory.Get(), dib.Get());
    const ScopedWindowDc screen = ScopedWindowDc::ClientOf(nullptr);
    BitBlt(memory.Get(), 0, 0, width, height, screen.Get(), rect.left, rect.top, SRCCOPY);
  }
  GdiFlush();
  Bytes rgb(static_cast<std::size_t>(width) * height * 3);
  const auto* pixels = static_cast<const std::uint32_t*>(bits);
  for (int i = 0; i < width * height; ++i) {
    rgb[i * 3] = static_cast<std::uint8_t>(pixels[i] >> 16);
    rgb[i * 3 + 1] = static_cast<std::uint8_t>(pixels[i] >> 8);
    rgb[i * 3 + 2] = static_cast<std::uint8_t>(pixels[i]);
  }
  CreateDirectoryA("C:\\screenshots", nullptr);
  return WritePngFile(std::string("C:\\screenshots\\") + name + ".png", width, height, rgb);
}

TEST_F(RrButtonTest, APictureOfAFewButtons) {
  const HWND normal = Button(81, "Normal", 20, 20, 140, 34);
  const HWND raised = Button(82, "Raised", 180, 20, 140, 34);
  SendMessageW(raised, kRrSetRaisedWhenIdle, 1, 1);
  const HWND round = Button(83, "Corners 18", 340, 20, 140, 34);
  SendMessageW(round, kRrSetCornerDiameter, 18, 1);
  SendMessageW(round, kRrSetRaisedWhenIdle, 1, 1);
  const HWND with_icon = Button(84, "With an icon", 20, 80, 170, 40);
  SendMessageW(with_icon, kRrSetImageMarginLeft, 8, 0);
  SendMessageW(with_icon, kRrSetTextMarginLeft, 28, 0);
  SendMessageW(with_icon, kRrSetRaisedWhenIdle, 1, 0);
  const HANDLE icon = LoadImageA(nullptr, IDI_INFORMATION, IMAGE_ICON, 16, 16, LR_SHARED);
  SendMessageW(with_icon, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
  const HWND coloured = Button(85, "Face colour", 210, 80, 140, 40);
  SendMessageW(coloured, kRrSetFaceColour, RGB(254, 244, 75), 0);
  SendMessageW(coloured, kRrSetCornerDiameter, 18, 0);
  SendMessageW(coloured, kRrSetRaisedWhenIdle, 1, 0);
  const HWND link = MakeRRButtonURL(host_, 86, "A link button", 20, 140, 200, 30, WS_VISIBLE | WS_TABSTOP, 0, nullptr,
                                    nullptr, nullptr, FALSE);
  const HWND focused = Button(87, "Has the focus", 240, 140, 160, 34);
  SetFocus(focused);
  const HWND disabled = Button(88, "Disabled", 20, 200, 140, 34);
  SendMessageW(disabled, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
  SendMessageW(disabled, kRrSetTextMarginLeft, 20, 0);
  SendMessageW(disabled, kRrSetImageMarginLeft, 8, 0);
  EnableWindow(disabled, FALSE);
  for (const HWND button : {normal, raised, round, with_icon, coloured, link, focused, disabled}) {
    ASSERT_NE(button, nullptr);
  }
  // The pointer away from every button.
  RECT rect = {};
  GetWindowRect(host_, &rect);
  SetCursorPos(rect.right + 40, rect.bottom + 40);
  RedrawWindow(host_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  PumpPending();
  EXPECT_TRUE(SaveWindowPicture(host_, "rr_buttons"));
  // The same with "Corners 18" held down: sunken, its text one pixel lower right.
  PressOn(round);
  RedrawWindow(host_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  EXPECT_TRUE(SaveWindowPicture(host_, "rr_buttons_pressed"));
  ReleaseAt({rect.right + 40, rect.bottom + 40}, round);
}

}  // namespace
}  // namespace orv
