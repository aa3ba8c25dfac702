// The skin under Wine: a dialog with the skinned frame and skinned buttons,
// driven with real mouse input (SendInput) and checked on the screen's own
// pixels. The branding's colour shift comes from the environment
// (ORV_SKIN_HUE, the hsvoffset_h setting; saturation and lightness keep
// their defaults), so that one run checks the default colours and another a
// branded hue. ORV_SHOT_DIR and ORV_SHOT_NAME ask for a screenshot of the
// dialog as a BMP file.
//
// Waits poll with a generous real-time limit: the limit only stops a broken
// test.

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/scoped_handle_win.h"
#include "settings/branding_settings.h"
#include "text/text_catalog.h"
#include "ui/colour_shift.h"
#include "ui/dib_pixels_win.h"
#include "ui/frame_hit_test.h"
#include "ui/skin_win.h"

namespace orv {
namespace {

constexpr int kIdNormal = 1001;   // an idle button
constexpr int kIdNoFocus = 1002;  // pressed and released elsewhere; no focus look
constexpr int kIdHeld = 1003;     // held pressed by message
constexpr int kDialogWidth = 420;
constexpr int kDialogHeight = 200;
constexpr int kButtonWidth = 110;
constexpr int kButtonHeight = 34;
constexpr ULONGLONG kPatienceMs = 5'000;

// Clicks are indexed by id - 1000, so indexes 1 to 3 are used and 0 never is. The record is global
// because DialogProc keeps no state pointer, and SetUp resets it for each test.
struct DialogEvents {
  int clicks[4] = {};  // by id - 1000
  bool closed = false;
};
DialogEvents g_events;

std::wstring Wide(const std::string& text) {
  // In code page 1252 each byte becomes one UTF-16 unit, so the byte count plus one is enough
  // room.
  std::wstring out(text.size() + 1, L'\0');
  // Empty input skips the conversion. A failed conversion gives n = 0 and so an empty string.
  const int n = text.empty() ? 0
                             : MultiByteToWideChar(1252, 0, text.data(), static_cast<int>(text.size()), out.data(),
                                                   static_cast<int>(out.size()));
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return out;
}

// Paints the dialog and its static label on the skin's background brush, with the label's text in
// the skin colour. It counts commands from the three buttons and destroys the dialog on IDCANCEL,
// which is how the close-button test sees a close.
INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_CTLCOLORDLG:
      return reinterpret_cast<INT_PTR>(SkinBackgroundBrush());
    case WM_CTLCOLORSTATIC:
      SetBkMode(reinterpret_cast<HDC>(wparam), TRANSPARENT);
      SetTextColor(reinterpret_cast<HDC>(wparam), SkinTextColour());
      return reinterpret_cast<INT_PTR>(SkinBackgroundBrush());
    case WM_COMMAND: {
      const int id = LOWORD(wparam);
      // Only ids 1001 to 1003 are counted; others such as IDCANCEL fall outside the array.
      if (id > 1000 && id < 1004) ++g_events.clicks[id - 1000];
      if (id == IDCANCEL) {
        g_events.closed = true;
        DestroyWindow(dialog);
      }
      return TRUE;
    }
    default:
      // FALSE leaves every other message to the default dialog handling.
      return FALSE;
  }
}

// Drains this thread's queue without blocking, so input sent with SendInput gets dispatched.
void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Polls every 10 ms until the condition holds or kPatienceMs has passed. After the deadline it
// pumps and checks once more, so a condition met at the last moment still counts.
bool PumpUntil(const std::function<bool()>& done) {
  const ULONGLONG until = GetTickCount64() + kPatienceMs;
  while (GetTickCount64() < until) {
    Pump();
    if (done()) return true;
    Sleep(10);
  }
  Pump();
  return done();
}

// A few rounds of messages, for input whose effect is that nothing happens.
void Settle() {
  // About 300 ms of pumping, so hover, leave and repaint messages have run before a test checks
  // that nothing changed.
  for (int i = 0; i < 30; ++i) {
    Pump();
    Sleep(10);
  }
}

COLORREF ScreenPixel(int x, int y) {
  // A DC for the whole screen: the pixel is what the screen shows, whatever window lies on top.
  const ScopedWindowDc screen = ScopedWindowDc::ClientOf(nullptr);
  return GetPixel(screen.Get(), x, y);
}

void SendMouse(DWORD flags, int x = 0, int y = 0) {
  INPUT input = {};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  if (flags & MOUSEEVENTF_ABSOLUTE) {
    // Absolute coordinates are normalised to 0..65535 across the screen. Dividing by width - 1
    // maps the last pixel to 65535: on a 640-wide screen, x = 639 gives 65535 and x = 0 gives 0.
    input.mi.dx = MulDiv(x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = MulDiv(y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
  }
  SendInput(1, &input, sizeof(input));
  Pump();
}

// Waits until the cursor has really reached the point, then settles so the controls have reacted
// to entering or leaving.
void MoveTo(POINT p) {
  SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, p.x, p.y);
  PumpUntil([p] {
    POINT now = {};
    GetCursorPos(&now);
    return now.x == p.x && now.y == p.y;
  });
  Settle();
}
void Press() { SendMouse(MOUSEEVENTF_LEFTDOWN); }
void Release() { SendMouse(MOUSEEVENTF_LEFTUP); }

void DoubleClickAt(POINT p) {
  MoveTo(p);
  INPUT inputs[4] = {};
  const DWORD flags[4] = {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP};
  for (int i = 0; i < 4; ++i) {
    inputs[i].type = INPUT_MOUSE;
    inputs[i].mi.dwFlags = flags[i];
  }
  // All four button events go in one SendInput call so they arrive back to back as a double-click.
  // Nothing is pumped here: callers wait with PumpUntil.
  SendInput(4, inputs, sizeof(INPUT));
}

// A pixel of a named bitmap of the program, unshifted or as the skin shifts it.
COLORREF BitmapPixel(const wchar_t* name, bool shifted, int x, int y) {
  // Either through the skin's colour shift or straight from the program's resources as a DIB
  // section.
  const ScopedBitmap bitmap = shifted ? LoadShiftedBitmap(name)
                                      : ScopedBitmap(static_cast<HBITMAP>(LoadImageW(
                                            GetModuleHandleW(nullptr), name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
  DibPixels pixels;
  // CLR_INVALID for a bitmap that cannot be read or a point outside it, so a comparison with a
  // real screen pixel fails.
  if (!ReadDibPixels(bitmap.Get(), pixels) || x >= pixels.width || y >= pixels.height) return CLR_INVALID;
  // The alpha byte is masked off, as screen pixels carry none.
  return PixelToColourRef(pixels.At(x, y) & 0x00FFFFFFu);
}

// The top edge of a push button is stretched only along it: its middle
// pixel one row down tells the look.
COLORREF LookPixel(const wchar_t* up_piece) { return BitmapPixel(up_piece, true, 10, 1); }

// Six hex digits for failure messages. A COLORREF holds blue in the high byte, so the digits read
// blue, green, red.
std::string Hex(COLORREF c) {
  char text[16];
  wsprintfA(text, "%06lX", static_cast<unsigned long>(c));
  return text;
}

// A dialog from an in-memory template with no controls; the controls are
// added in pixels, as the program's dialogs are built.
HWND MakeDialog(const std::wstring& caption) {
  std::vector<WORD> t;
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  const DWORD ex_style = WS_EX_TOPMOST;
  // Template words: style (low, high), extended style (low, high), no controls, x 0, y 0, width
  // 100, height 50, no menu, the default class. No font fields are present because DS_SETFONT is
  // not set. The size is in dialog units and is replaced by SetWindowPos in SetUp.
  t.insert(t.end(), {LOWORD(style), HIWORD(style), LOWORD(ex_style), HIWORD(ex_style), 0, 0, 0, 100, 50, 0, 0});
  for (const wchar_t c : caption) t.push_back(c);
  t.push_back(0);
  // A modeless dialog with no owner; it returns null if the template is refused.
  return CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(t.data()), nullptr,
                                    &DialogProc, 0);
}

// Each test gets a topmost dialog at (120, 100), 420 x 200, with a label and three buttons, all
// skinned. SetUp returns only once the screen shows the skin background inside it.
class SkinnedDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    g_events = {};
    // Away from everything the test looks at.
    MoveTo({2, 2});
    dialog_ = MakeDialog(L"Orvalo - Connect");
    ASSERT_TRUE(dialog_);
    // SWP_NOACTIVATE: activation comes later, through BringToForeground.
    SetWindowPos(dialog_, HWND_TOPMOST, 120, 100, kDialogWidth, kDialogHeight, SWP_NOACTIVATE);
    HINSTANCE module = GetModuleHandleW(nullptr);
    icon_ = static_cast<HICON>(LoadImageW(module, L"ICO_ORVALO", IMAGE_ICON, 32, 32, LR_SHARED));
    SendMessageW(dialog_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    const std::wstring label = Wide(LookupText("ENTERSESSIONID"));
    HWND text = CreateWindowExW(0, L"STATIC", label.c_str(), WS_CHILD | WS_VISIBLE, 20, 20, 370, 40, dialog_, nullptr,
                                module, nullptr);
    label_font_.Reset(MakeDialogFont(9, true));
    SendMessageW(text, WM_SETFONT, reinterpret_cast<WPARAM>(label_font_.Get()), FALSE);
    const struct {
      int id;
      const char* key;
      const wchar_t* icon;
      int x;
    } kButtons[] = {{kIdNormal, "BUTOK", L"ICO_OK24", 20},
                    {kIdNoFocus, "BUTCANCEL", L"ICO_CANCEL24", 150},
                    {kIdHeld, "BUTMORE", nullptr, 280}};
    for (const auto& b : kButtons) {
      const std::wstring text = Wide(LookupText(b.key));
      HWND button = CreateWindowExW(0, L"BUTTON", text.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, b.x,
                                    100, kButtonWidth, kButtonHeight, dialog_,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(b.id)), module, nullptr);
      ASSERT_TRUE(button);
    }
    // The frame is skinned only after the buttons exist; each button is then skinned on its own.
    ApplySkinnedFrame(dialog_);
    // One font for all the buttons, deleted right away: each button keeps a
    // copy of its own.
    ScopedFont shared(MakeDialogFont(9, true));
    for (const auto& b : kButtons) {
      MakeSkinnedButton(dialog_, b.id);
      SendDlgItemMessageW(dialog_, b.id, WM_SETFONT, reinterpret_cast<WPARAM>(shared.Get()), FALSE);
      // The third button has no icon and so gets neither the small-icon flag nor an icon.
      if (b.icon) {
        SendDlgItemMessageW(dialog_, b.id, kSkinButtonSmallIcon, 1, 0);
        SendDlgItemMessageW(dialog_, b.id, WM_SETICON, ICON_SMALL,
                            reinterpret_cast<LPARAM>(LoadImageW(module, b.icon, IMAGE_ICON, 16, 16, LR_SHARED)));
      }
    }
    shared.Reset();
    // Only the second button is told to skip the focus look.
    SendDlgItemMessageW(dialog_, kIdNoFocus, kSkinButtonNoFocusLook, 1, 0);
    ShowWindow(dialog_, SW_SHOW);
    BringToForeground(dialog_);
    UpdateWindow(dialog_);
    // Client (10, 80) lies left of the label and above the buttons, so it shows plain background
    // once painting is done.
    ASSERT_TRUE(PumpUntil([this] { return ScreenPixel(Client(10, 80).x, Client(10, 80).y) == SkinBackgroundColour(); }))
        << "the dialog never showed its background";
  }

  void TearDown() override {
    // Some tests have already closed the dialog.
    if (IsWindow(dialog_)) DestroyWindow(dialog_);
    Pump();
  }

  RECT WindowRect() const {
    RECT r = {};
    GetWindowRect(dialog_, &r);
    return r;
  }
  // A point of the window, relative to its top-left corner, on the screen.
  POINT Window(int x, int y) const {
    const RECT r = WindowRect();
    return {r.left + x, r.top + y};
  }
  // The point v pixels left of the window's right edge and y pixels below its top.
  POINT FromRight(int v, int y) const {
    const RECT r = WindowRect();
    return {r.right - v, r.top + y};
  }
  POINT Client(int x, int y) const {
    POINT p = {x, y};
    ClientToScreen(dialog_, &p);
    return p;
  }
  HWND Button(int id) const { return GetDlgItem(dialog_, id); }
  POINT ButtonPoint(int id, int x, int y) const {
    RECT r = {};
    GetWindowRect(Button(id), &r);
    return {r.left + x, r.top + y};
  }
  POINT ButtonCentre(int id) const { return ButtonPoint(id, kButtonWidth / 2, kButtonHeight / 2); }
  // Row 1 at the button's middle column, matching LookPixel's row 1 of the bitmap: the top edge is
  // stretched only along its length, so every middle pixel is the same.
  COLORREF ButtonLookOnScreen(int id) const {
    const POINT p = ButtonPoint(id, kButtonWidth / 2, 1);
    return ScreenPixel(p.x, p.y);
  }
  bool LooksLike(int id, COLORREF expected) const {
    // Polled, because the repaint after input or a message comes later.
    return PumpUntil([&] { return ButtonLookOnScreen(id) == expected; });
  }
  bool HasRegion(RECT* box = nullptr) const {
    const ScopedRegion region(CreateRectRgn(0, 0, 0, 0));
    // With no region set, the kind is neither of the two accepted values. The region's coordinates
    // are relative to the window's top-left corner.
    const int kind = GetWindowRgn(dialog_, region.Get());
    if (box) GetRgnBox(region.Get(), box);
    return kind == SIMPLEREGION || kind == COMPLEXREGION;
  }
  bool RegionHolds(int x, int y) const {
    const ScopedRegion region(CreateRectRgn(0, 0, 0, 0));
    GetWindowRgn(dialog_, region.Get());
    return PtInRegion(region.Get(), x, y) != FALSE;
  }

  ScopedFont label_font_;  // outlives the dialog, which TearDown destroys
  HWND dialog_ = nullptr;
  HICON icon_ = nullptr;
};

// The client origin is offset by the border width and the caption height, and the client size is
// the window size less the frame.
TEST_F(SkinnedDialogTest, ClientAreaSitsInsideTheSkinnedFrame) {
  const RECT window = WindowRect();
  RECT client = {};
  GetClientRect(dialog_, &client);
  const POINT origin = Client(0, 0);
  EXPECT_EQ(origin.x - window.left, kFrameBorder);
  EXPECT_EQ(origin.y - window.top, kFrameCaptionHeight);
  EXPECT_EQ(client.right, kDialogWidth - 2 * kFrameBorder);
  EXPECT_EQ(client.bottom, kDialogHeight - kFrameCaptionHeight - kFrameBorder);
}

// Both top corner pixels are cut away. The top middle, both bottom corners and (0, 6) stay inside,
// so the rounding lies within the top six rows.
TEST_F(SkinnedDialogTest, OnlyTheTopCornersAreRound) {
  ASSERT_TRUE(HasRegion());
  EXPECT_FALSE(RegionHolds(0, 0));
  EXPECT_FALSE(RegionHolds(kDialogWidth - 1, 0));
  EXPECT_TRUE(RegionHolds(kDialogWidth / 2, 0));
  EXPECT_TRUE(RegionHolds(0, kDialogHeight - 1));
  EXPECT_TRUE(RegionHolds(kDialogWidth - 1, kDialogHeight - 1));
  EXPECT_TRUE(RegionHolds(0, 6));
}

TEST_F(SkinnedDialogTest, DoubleClickOnTheCaptionMaximisesWithoutRegionAndRestoresRoundCorners) {
  // Row 12 lies in the caption band.
  DoubleClickAt(Window(kDialogWidth / 2, 12));
  ASSERT_TRUE(PumpUntil([this] { return IsZoomed(dialog_) != FALSE; })) << "not maximised";
  EXPECT_FALSE(HasRegion());
  const RECT maximised = WindowRect();
  // The whole caption band on the work area, the other borders just off it.
  RECT work = {};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  // Left, right and bottom overhang the work area by kFrameBorder; the top is flush, so the
  // caption stays fully visible.
  EXPECT_EQ(maximised.left, work.left - kFrameBorder);
  EXPECT_EQ(maximised.top, work.top);
  EXPECT_EQ(maximised.right, work.right + kFrameBorder);
  EXPECT_EQ(maximised.bottom, work.bottom + kFrameBorder);
  // A pause between the two double-clicks keeps the pairs apart in time.
  Settle();
  // Aims at the middle of the maximised caption, since the window is now wider.
  DoubleClickAt(Window((maximised.right - maximised.left) / 2, 12));
  ASSERT_TRUE(PumpUntil([this] { return !IsZoomed(dialog_); })) << "not restored";
  ASSERT_TRUE(PumpUntil([this] { return HasRegion(); }));
  EXPECT_FALSE(RegionHolds(0, 0));
  EXPECT_TRUE(RegionHolds(0, kDialogHeight - 1));
  EXPECT_EQ(WindowRect().right - WindowRect().left, kDialogWidth);
}

TEST_F(SkinnedDialogTest, CloseButtonClosesOnlyWhenReleasedOnIt) {
  // The close button is taken as 15 px from the right edge and 14 px down; the sample point sits 6
  // px further left, still on it.
  const POINT close = FromRight(24 - 9, 5 + 9);
  MoveTo(close);
  Press();
  // Pressed look: the close button's own bitmap, never shifted.
  const POINT sample = FromRight(24 - 3, 5 + 9);
  EXPECT_TRUE(
      PumpUntil([&] { return ScreenPixel(sample.x, sample.y) == BitmapPixel(L"BMP_BUTTON_X_DOWN", false, 3, 9); }));
  // Moving off before release must cancel the close and restore the normal bitmap.
  MoveTo(Window(kDialogWidth / 2, 12));
  Release();
  Settle();
  EXPECT_FALSE(g_events.closed);
  EXPECT_TRUE(IsWindow(dialog_));
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(sample.x, sample.y) == BitmapPixel(L"BMP_BUTTON_X", false, 3, 9); }));

  MoveTo(close);
  Press();
  // Press and release with no move in between: the dialog closes.
  Release();
  EXPECT_TRUE(PumpUntil([] { return g_events.closed; }));
  EXPECT_FALSE(IsWindow(dialog_));
}

TEST_F(SkinnedDialogTest, ButtonReleasedOutsideDoesNotClickAndLooksNormalAgain) {
  const COLORREF normal = LookPixel(L"BMP_BUTTON_UP");
  const COLORREF hot = LookPixel(L"BMP_BUTTON_UP_HOT");
  const COLORREF pressed = LookPixel(L"BMP_BUTTON_UP_PRESSED");
  // If the looks were equal, the checks below could not tell the states apart.
  ASSERT_NE(normal, pressed);
  ASSERT_NE(normal, hot);
  EXPECT_TRUE(LooksLike(kIdNormal, normal)) << Hex(ButtonLookOnScreen(kIdNormal));
  EXPECT_TRUE(LooksLike(kIdNoFocus, normal));

  MoveTo(ButtonCentre(kIdNoFocus));
  EXPECT_TRUE(LooksLike(kIdNoFocus, hot)) << Hex(ButtonLookOnScreen(kIdNoFocus));
  Press();
  EXPECT_TRUE(LooksLike(kIdNoFocus, pressed)) << Hex(ButtonLookOnScreen(kIdNoFocus));
  // Leaving while still held shows the normal look, not the pressed one.
  MoveTo(Client(10, 80));
  EXPECT_TRUE(LooksLike(kIdNoFocus, normal)) << Hex(ButtonLookOnScreen(kIdNoFocus));
  Release();
  Settle();
  // Released away from the button: no command is sent.
  EXPECT_EQ(g_events.clicks[kIdNoFocus - 1000], 0);
  EXPECT_TRUE(LooksLike(kIdNoFocus, normal)) << Hex(ButtonLookOnScreen(kIdNoFocus));

  // Pressed and released on it, it clicks.
  MoveTo(ButtonCentre(kIdNoFocus));
  Press();
  Release();
  EXPECT_TRUE(PumpUntil([] { return g_events.clicks[kIdNoFocus - 1000] == 1; }));
}

TEST_F(SkinnedDialogTest, ShownPressedStaysPressedUntilSentZero) {
  const COLORREF normal = LookPixel(L"BMP_BUTTON_UP");
  const COLORREF pressed = LookPixel(L"BMP_BUTTON_UP_PRESSED");
  // wparam 1 holds the button pressed; 0, sent at the end, releases it.
  SendMessageW(Button(kIdHeld), kSkinButtonShowPressed, 1, 0);
  EXPECT_TRUE(LooksLike(kIdHeld, pressed)) << Hex(ButtonLookOnScreen(kIdHeld));
  // Hovering, focus coming and going, and the pointer leaving change nothing.
  MoveTo(ButtonCentre(kIdHeld));
  SetFocus(Button(kIdHeld));
  SetFocus(Button(kIdNormal));
  MoveTo(Client(10, 80));
  Settle();
  EXPECT_TRUE(LooksLike(kIdHeld, pressed)) << Hex(ButtonLookOnScreen(kIdHeld));
  EXPECT_EQ(g_events.clicks[kIdHeld - 1000], 0);
  SendMessageW(Button(kIdHeld), kSkinButtonShowPressed, 0, 0);
  EXPECT_TRUE(LooksLike(kIdHeld, normal)) << Hex(ButtonLookOnScreen(kIdHeld));
}

TEST_F(SkinnedDialogTest, ButtonMessagesKeepTheirValuesAndEachButtonItsOwnFont) {
  // The user value is kept per button: the third button still reads 0.
  SendMessageW(Button(kIdNormal), kSkinButtonSetUserValue, 0x5A5A, 0);
  EXPECT_EQ(SendMessageW(Button(kIdNormal), kSkinButtonGetUserValue, 0, 0), 0x5A5A);
  EXPECT_EQ(SendMessageW(Button(kIdHeld), kSkinButtonGetUserValue, 0, 0), 0);
  // The shared font was deleted after it was given: each button holds a
  // live copy, and no two share one.
  const HFONT a = reinterpret_cast<HFONT>(SendMessageW(Button(kIdNormal), WM_GETFONT, 0, 0));
  const HFONT b = reinterpret_cast<HFONT>(SendMessageW(Button(kIdNoFocus), WM_GETFONT, 0, 0));
  EXPECT_EQ(GetObjectType(a), static_cast<DWORD>(OBJ_FONT));
  EXPECT_EQ(GetObjectType(b), static_cast<DWORD>(OBJ_FONT));
  EXPECT_NE(a, b);
  // Skinning turns the button owner-drawn.
  EXPECT_EQ(GetWindowLongPtrW(Button(kIdNormal), GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
}

TEST_F(SkinnedDialogTest, BackgroundIsTheShiftedSkinYellow) {
  const BrandingSettings& b = Branding();
  // The expected colour is the fixed yellow shifted by the branding's offsets, checked both
  // through the skin's own value and on screen.
  const COLORREF expected = PixelToColourRef(ShiftColour(
      ColourRefToPixel(RGB(254, 244, 75)), SkinColourShift(b.hsv_offset_h, b.hsv_offset_s, b.hsv_offset_v)));
  EXPECT_EQ(SkinBackgroundColour(), expected) << Hex(SkinBackgroundColour());
  const POINT p = Client(10, 80);
  EXPECT_EQ(ScreenPixel(p.x, p.y), expected) << Hex(ScreenPixel(p.x, p.y));
}

TEST_F(SkinnedDialogTest, CloseButtonKeepsItsColoursWhileTheOthersFollowTheShift) {
  // Both samples are 14 px down: the close sample 21 px from the right, the minimise sample 59 px
  // from the right. Close is compared with its unshifted bitmap, minimise with the shifted one.
  const POINT close = FromRight(24 - 3, 5 + 9);
  const POINT minimise = FromRight(62 - 3, 5 + 9);
  EXPECT_EQ(ScreenPixel(close.x, close.y), BitmapPixel(L"BMP_BUTTON_X", false, 3, 9));
  EXPECT_EQ(ScreenPixel(minimise.x, minimise.y), BitmapPixel(L"BMP_BUTTON_MIN", true, 3, 9));
  // Every branding shifts something (the default lightens and pales).
  EXPECT_NE(BitmapPixel(L"BMP_BUTTON_MIN", true, 3, 9), BitmapPixel(L"BMP_BUTTON_MIN", false, 3, 9));
}

TEST_F(SkinnedDialogTest, BroughtToTheForeground) { EXPECT_EQ(GetForegroundWindow(), dialog_); }

struct TooltipSearch {
  HWND dialog;
  std::vector<HWND> found;
};

// Keeps tooltip windows, matched by class name without regard to case, whose owner is the dialog.
// It returns TRUE so enumeration goes on over every window.
BOOL CALLBACK CollectTooltip(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<TooltipSearch*>(context);
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  if (lstrcmpiW(name, TOOLTIPS_CLASSW) == 0 && GetWindow(window, GW_OWNER) == search->dialog) {
    search->found.push_back(window);
  }
  return TRUE;
}

// The tooltip windows owned by `dialog`.
std::vector<HWND> TooltipsOf(HWND dialog) {
  TooltipSearch search{dialog, {}};
  // Only this thread's windows are searched.
  EnumThreadWindows(GetCurrentThreadId(), &CollectTooltip, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

TEST_F(SkinnedDialogTest, TooltipWatchesItsControlWithTheTextCut) {
  // Windows-1252 text, longer than a tooltip takes.
  const std::string text = "Caf\xE9 " + std::string(300, 'x');
  AddTooltip(dialog_, kIdNormal, text);
  const std::vector<HWND> tips = TooltipsOf(dialog_);
  ASSERT_EQ(tips.size(), 1u);
  EXPECT_TRUE(GetWindowLongPtrW(tips[0], GWL_STYLE) & TTS_ALWAYSTIP);
  EXPECT_EQ(SendMessageW(tips[0], TTM_GETTOOLCOUNT, 0, 0), 1);
  std::vector<wchar_t> shown(1024, L'\0');
  TTTOOLINFOW tool = {};
  // cbSize gives the V2 layout of the structure.
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  tool.lpszText = shown.data();
  ASSERT_TRUE(SendMessageW(tips[0], TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&tool)));
  // The tool is the button's own window, which the tooltip subclasses to watch.
  EXPECT_EQ(tool.uFlags & (TTF_IDISHWND | TTF_SUBCLASS), static_cast<UINT>(TTF_IDISHWND | TTF_SUBCLASS));
  EXPECT_EQ(tool.uId, reinterpret_cast<UINT_PTR>(Button(kIdNormal)));
  EXPECT_EQ(lstrlenW(shown.data()), 249);
  // The 1252 byte at index 3 arrives as é, so the text was converted from code page 1252.
  EXPECT_EQ(shown[3], L'\u00E9');
  // A second call makes a second tooltip window.
  AddTooltip(dialog_, kIdHeld, "More");
  EXPECT_EQ(TooltipsOf(dialog_).size(), 2u);
}

// Returns an empty vector if the bitmap cannot be read; otherwise the pixels with alpha masked
// off.
std::vector<std::uint32_t> PixelsOf(HBITMAP bitmap) {
  DibPixels pixels;
  if (!ReadDibPixels(bitmap, pixels)) return {};
  for (std::uint32_t& p : pixels.pixels) p &= 0x00FFFFFFu;
  return pixels.pixels;
}

TEST(SkinDrawingTest, TransparentBitmapCopiesAllButTheKeyColour) {
  constexpr std::uint32_t kKey = 0xFF00FF;  // magenta, as a pixel
  constexpr std::uint32_t kA = 0x102030, kB = 0x405060, kC = 0x708090;
  // Row by row, 3 wide and 2 high: the key sits at (0, 0), (0, 1) and (2, 1).
  const ScopedBitmap source = MakeDibSection({3, 2, {kKey, kA, kB, kKey, kC, kKey}});
  ASSERT_TRUE(source);
  // No target: a new bitmap of the source's size in the fill colour; the
  // key is the top-left pixel.
  const ScopedBitmap made(DrawBitmapTransparent(nullptr, source.Get(), 0, 0, CLR_INVALID, RGB(1, 2, 3)));
  constexpr std::uint32_t kFill = 0x010203;
  EXPECT_EQ(PixelsOf(made.Get()), (std::vector<std::uint32_t>{kFill, kA, kB, kFill, kC, kFill}));
  // Into a target, moved and clipped at its edges.
  const ScopedBitmap target = MakeDibSection({4, 3, std::vector<std::uint32_t>(12, 0x111111)});
  // Drawing into a target returns that same target bitmap.
  EXPECT_EQ(DrawBitmapTransparent(target.Get(), source.Get(), 2, -1, RGB(255, 0, 255), 0), target.Get());
  std::vector<std::uint32_t> expected(12, 0x111111);
  expected[3] = kC;  // source (1, 1) lands at (3, 0); (2, 1) is the key; row 0 is above the target
  EXPECT_EQ(PixelsOf(target.Get()), expected);
}

TEST(SkinDrawingTest, DialogFontsAreSizedForNinetySixPixelsPerInch) {
  const ScopedFont font(MakeDialogFont(11, true));
  LOGFONTW description = {};
  ASSERT_EQ(GetObjectW(font.Get(), sizeof(description), &description), static_cast<int>(sizeof(description)));
  // An 11-point request gives a 14-pixel character height (negative lfHeight), heavy weight when
  // the flag is true, and the Tahoma face.
  EXPECT_EQ(description.lfHeight, -14);
  EXPECT_EQ(description.lfWeight, FW_HEAVY);
  EXPECT_EQ(std::wstring(description.lfFaceName), L"Tahoma");
}

// Writes the screen around the dialog as a 32-bit BMP file.
bool SaveScreenArea(const RECT& area, const std::string& path) {
  const int w = area.right - area.left;
  const int h = area.bottom - area.top;
  const ScopedWindowDc screen = ScopedWindowDc::ClientOf(nullptr);
  const ScopedMemoryDc memory(CreateCompatibleDC(screen.Get()));
  const ScopedBitmap bitmap(CreateCompatibleBitmap(screen.Get(), w, h));
  {
    // The selection ends with this scope, before the bitmap's pixels are read.
    const ScopedSelection selected(memory.Get(), bitmap.Get());
    if (!selected || !BitBlt(memory.Get(), 0, 0, w, h, screen.Get(), area.left, area.top, SRCCOPY)) return false;
  }
  DibPixels pixels;
  if (!ReadDibPixels(bitmap.Get(), pixels)) return false;
  for (std::uint32_t& pixel : pixels.pixels) pixel &= 0x00FFFFFFu;  // no alpha: an opaque picture
  BITMAPINFOHEADER info = {};
  info.biSize = sizeof(info);
  info.biWidth = w;
  // A negative height declares the rows top-down.
  info.biHeight = -h;
  info.biPlanes = 1;
  info.biBitCount = 32;
  info.biCompression = BI_RGB;
  const DWORD bytes = static_cast<DWORD>(pixels.pixels.size() * 4);
  BITMAPFILEHEADER file = {};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof(file) + sizeof(info);
  file.bfSize = file.bfOffBits + bytes;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof(file));
  out.write(reinterpret_cast<const char*>(&info), sizeof(info));
  out.write(reinterpret_cast<const char*>(pixels.pixels.data()), bytes);
  return out.good();
}

// Another window takes the foreground: the dialog's frame turns inactive.
class OtherWindow {
 public:
  // Topmost at (600, 420), 200 x 120, and brought forward so the dialog's frame goes inactive. The
  // window is destroyed at scope end; copying is deleted so it is destroyed only once.
  OtherWindow() : window_(MakeDialog(L"Other")) {
    SetWindowPos(window_, HWND_TOPMOST, 600, 420, 200, 120, SWP_SHOWWINDOW);
    BringToForeground(window_);
  }
  ~OtherWindow() { DestroyWindow(window_); }
  OtherWindow(const OtherWindow&) = delete;
  OtherWindow& operator=(const OtherWindow&) = delete;
  HWND Get() const { return window_; }

 private:
  HWND window_;
};

// A pixel of the caption band's middle row (the title piece is stretched
// only along the band).
COLORREF TitlePixel(bool active) {
  const BrandingSettings& b = Branding();
  const ColourShift shift = SkinColourShift(b.hsv_offset_h, b.hsv_offset_s, b.hsv_offset_v);
  // The unshifted title bitmap's pixel at (10, 12). An inactive frame gets an extra {0, 40, 40}
  // shift before the branding shift.
  std::uint32_t pixel = ColourRefToPixel(BitmapPixel(L"BMP_TITLE", false, 10, 12));
  if (!active) pixel = ShiftColour(pixel, {0, 40, 40});
  return PixelToColourRef(ShiftColour(pixel, shift));
}

TEST_F(SkinnedDialogTest, InactiveFrameIsTheLightenedSet) {
  // 40 px right of the caption's middle on row 12.
  const POINT title = Window(kDialogWidth / 2 + 40, 12);
  ASSERT_NE(TitlePixel(true), TitlePixel(false));
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(title.x, title.y) == TitlePixel(true); }))
      << Hex(ScreenPixel(title.x, title.y));
  {
    // The frame must turn inactive while the other window lives and active again once it is gone.
    const OtherWindow other;
    EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(title.x, title.y) == TitlePixel(false); }))
        << Hex(ScreenPixel(title.x, title.y));
  }
  BringToForeground(dialog_);
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(title.x, title.y) == TitlePixel(true); }))
      << Hex(ScreenPixel(title.x, title.y));
}

TEST_F(SkinnedDialogTest, Screenshot) {
  const char* dir = std::getenv("ORV_SHOT_DIR");
  const char* name = std::getenv("ORV_SHOT_NAME");
  // Writes name.bmp, then name_inactive.bmp, each covering the window plus 12 px on every side.
  if (!dir || !name) GTEST_SKIP() << "no screenshot asked for";
  // One button hot under the pointer, one held pressed, one idle; the
  // dialog active, then inactive.
  SendMessageW(Button(kIdHeld), kSkinButtonShowPressed, 1, 0);
  MoveTo(ButtonCentre(kIdNormal));
  EXPECT_TRUE(LooksLike(kIdNormal, LookPixel(L"BMP_BUTTON_UP_HOT")));
  EXPECT_TRUE(LooksLike(kIdHeld, LookPixel(L"BMP_BUTTON_UP_PRESSED")));
  RECT area = WindowRect();
  InflateRect(&area, 12, 12);
  EXPECT_TRUE(SaveScreenArea(area, std::string(dir) + "\\" + name + ".bmp"));
  const OtherWindow other;
  // The pointer leaves so no button is hot in the inactive shot.
  MoveTo({2, 2});
  const POINT title = Window(kDialogWidth / 2 + 40, 12);
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(title.x, title.y) == TitlePixel(false); }));
  EXPECT_TRUE(SaveScreenArea(area, std::string(dir) + "\\" + name + "_inactive.bmp"));
}

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Branding is reset to its defaults and only the hue is taken from ORV_SKIN_HUE; atoi turns text
  // that is not a number into 0.
  orv::ResetBrandingDefaults(orv::Branding());
  if (const char* hue = std::getenv("ORV_SKIN_HUE")) orv::Branding().hsv_offset_h = std::atoi(hue);
  // The language table is parsed before any LookupText call, and InitSkin runs after the hue is
  // set. The tests work out their expected colours from the same Branding().
  orv::ParseLanguageTable();
  orv::InitSkin();
  return RUN_ALL_TESTS();
}
