// A window with known content for the screen-sharing test under Wine:
// colour bars, a colour ramp, text, and a box that moves when asked.
//
//   screen_fixture [DIR]      DIR defaults to C:\fixture
//
// The window covers the top-left 640 x 480 pixels of the screen (windows
// opened later may lie over it: the test compares whatever the screen
// shows). It prints "shown" once it has been painted. Every 50 ms it looks
// for the file DIR\move-N, N being 1 more than the moves so far; each one
// moves the box along and prints "moved N" once the box is drawn there. It
// ends when DIR\quit exists, after ten minutes, or when its prefix is ended.
#include <windows.h>

#include <cstdio>
#include <string>

#include "base/scoped_handle_win.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr UINT_PTR kPollTimer = 1;
constexpr UINT kPollMs = 50;
constexpr ULONGLONG kLifetimeMs = 10 * 60 * 1000;
constexpr COLORREF kBoxColour = RGB(30, 60, 150);

struct Fixture {
  std::string dir = "C:\\fixture";
  int moves = 0;
  ULONGLONG started = 0;
};

void FillBox(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
  const orv::ScopedBrush brush(CreateSolidBrush(colour));
  const RECT r = {left, top, right, bottom};
  FillRect(dc, &r, brush.Get());
}

int BoxLeft(int moves) { return 40 + (moves * 110) % 480; }

void Paint(HDC dc, int moves) {
  constexpr COLORREF kBars[] = {RGB(255, 255, 255), RGB(255, 255, 0), RGB(0, 255, 255), RGB(0, 255, 0),
                                RGB(255, 0, 255),   RGB(255, 0, 0),   RGB(0, 0, 255),   RGB(0, 0, 0)};
  const int bar = kWidth / 8;
  for (int i = 0; i < 8; ++i) FillBox(dc, i * bar, 0, (i + 1) * bar, 160, kBars[i]);
  for (int x = 0; x < kWidth; ++x) FillBox(dc, x, 160, x + 1, 220, RGB(x * 255 / kWidth, 96, 255 - x * 255 / kWidth));
  FillBox(dc, 0, 220, kWidth, kHeight, RGB(200, 200, 190));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(20, 20, 20));
  const char kText[] = "Orvalo screen sharing test 0123456789";
  TextOutA(dc, 20, 240, kText, sizeof(kText) - 1);
  FillBox(dc, BoxLeft(moves), 320, BoxLeft(moves) + 90, 390, kBoxColour);
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void Say(const char* text, int number = -1) {
  if (number < 0)
    std::printf("%s\n", text);
  else
    std::printf("%s %d\n", text, number);
  std::fflush(stdout);
}

void Poll(HWND window, Fixture& fixture) {
  if (Exists(fixture.dir + "\\quit") || GetTickCount64() - fixture.started > kLifetimeMs) {
    DestroyWindow(window);
    return;
  }
  if (!Exists(fixture.dir + "\\move-" + std::to_string(fixture.moves + 1))) return;
  ++fixture.moves;
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
  GdiFlush();
  Say("moved", fixture.moves);
}

// The window's state lives in main; the window holds a pointer to it.
LRESULT CALLBACK FixtureProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* fixture = reinterpret_cast<Fixture*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (fixture == nullptr) return DefWindowProcA(window, message, wparam, lparam);
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      const HDC dc = BeginPaint(window, &paint);
      Paint(dc, fixture->moves);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_TIMER:
      Poll(window, *fixture);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wparam, lparam);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Fixture fixture;
  if (argc > 1) fixture.dir = argv[1];
  fixture.started = GetTickCount64();
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = FixtureProc;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
  window_class.lpszClassName = "OrvScreenFixture";
  if (!RegisterClassA(&window_class)) return 1;
  const HWND window = CreateWindowExA(0, "OrvScreenFixture", "screen fixture", WS_POPUP, 0, 0, kWidth, kHeight, nullptr,
                                      nullptr, window_class.hInstance, nullptr);
  if (!window) return 1;
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&fixture));
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  GdiFlush();
  Say("shown");
  SetTimer(window, kPollTimer, kPollMs, nullptr);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}
