// A window that records the input it gets, for the remote-control tests
// under Wine: an edit box, a button, and a zone with a custom colour pointer.
//
//   input_fixture [DIR]      DIR defaults to C:\fixture
//
// Every line goes to standard output and to DIR\input.log (flushed at once):
//   edit L T R B / button L T R B / zone L T R B hotspot X Y   screen rectangles, once shown
//   shown                                                 the window is up, the edit box has the focus
//   key down|up vk=0xNN scan=0xNN ext=0|1                 a key message in the edit box
//   text TEXT                                             the edit box's text after a change
//   click button                                          the button was pressed
//   numlock on|off                                        at start and on every change
//   held shift|ctrl|alt / released shift|ctrl|alt         the system's key state changed
// It ends when DIR\quit exists, after ten minutes, or when its prefix ends.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 320;
constexpr int kEditId = 101;
constexpr int kButtonId = 102;
constexpr UINT_PTR kPollTimer = 1;
constexpr UINT kPollMs = 50;
constexpr ULONGLONG kLifetimeMs = 10 * 60 * 1000;
constexpr int kHotSpotX = 5;
constexpr int kHotSpotY = 7;

struct Fixture {
  std::string dir = "C:\\fixture";
  FILE* log = nullptr;
  HWND edit = nullptr;
  HWND button = nullptr;
  HWND zone = nullptr;
  WNDPROC edit_proc = nullptr;
  int numlock = -1;
  bool held[3] = {};
  ULONGLONG started = 0;
};

Fixture g_fixture;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  if (g_fixture.log) {
    std::fprintf(g_fixture.log, "%s\n", line.c_str());
    std::fflush(g_fixture.log);
  }
}

void SayRect(const char* name, HWND window, const std::string& tail = "") {
  RECT r;
  GetWindowRect(window, &r);
  char line[160];
  std::snprintf(line, sizeof line, "%s %ld %ld %ld %ld", name, r.left, r.top, r.right, r.bottom);
  Say(line + tail);
}

void SayKey(const char* what, WPARAM key, LPARAM data) {
  char line[96];
  std::snprintf(line, sizeof line, "key %s vk=0x%02x scan=0x%02x ext=%d", what, static_cast<unsigned>(key),
                static_cast<unsigned>((data >> 16) & 0xFF), static_cast<int>((data >> 24) & 1));
  Say(line);
}

// Num Lock and the modifiers as the system sees them, logged on change.
void PollKeyState() {
  const int numlock = GetKeyState(VK_NUMLOCK) & 1;
  if (numlock != g_fixture.numlock) {
    g_fixture.numlock = numlock;
    Say(numlock ? "numlock on" : "numlock off");
  }
  static constexpr int kKeys[3] = {VK_SHIFT, VK_CONTROL, VK_MENU};
  static constexpr const char* kNames[3] = {"shift", "ctrl", "alt"};
  for (int i = 0; i < 3; ++i) {
    // The thread's state follows the key messages this window got; the
    // asynchronous one catches keys pressed while it had no focus.
    const bool held = ((GetKeyState(kKeys[i]) | GetAsyncKeyState(kKeys[i])) & 0x8000) != 0;
    if (held == g_fixture.held[i]) continue;
    g_fixture.held[i] = held;
    Say(std::string(held ? "held " : "released ") + kNames[i]);
  }
}

LRESULT CALLBACK EditProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      SayKey("down", w, l);
      PollKeyState();
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      SayKey("up", w, l);
      PollKeyState();
      break;
    default:
      break;
  }
  return CallWindowProcA(g_fixture.edit_proc, window, message, w, l);
}

// A 32 x 32 pointer in red and blue with its hot spot off the corner, so a
// viewer can tell it from every standard shape.
HCURSOR MakeZoneCursor() {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 32;
  info.bmiHeader.biHeight = 32;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!colour || !bits) return LoadCursor(nullptr, IDC_CROSS);
  auto* pixels = static_cast<DWORD*>(bits);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) pixels[y * 32 + x] = (x < 16) ? 0x00D02020 : 0x002040D0;
  BYTE and_mask[32 * 4] = {};  // all opaque
  HBITMAP mask = CreateBitmap(32, 32, 1, 1, and_mask);
  ICONINFO icon = {};
  icon.fIcon = FALSE;
  icon.xHotspot = kHotSpotX;
  icon.yHotspot = kHotSpotY;
  icon.hbmMask = mask;
  icon.hbmColor = colour;
  HCURSOR cursor = CreateIconIndirect(&icon);
  DeleteObject(mask);
  DeleteObject(colour);
  return cursor ? cursor : LoadCursor(nullptr, IDC_CROSS);
}

LRESULT CALLBACK FixtureProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(w) == kButtonId && HIWORD(w) == BN_CLICKED) {
        Say("click button");
      } else if (LOWORD(w) == kEditId && HIWORD(w) == EN_CHANGE) {
        char text[256] = {};
        GetWindowTextA(g_fixture.edit, text, sizeof text);
        Say(std::string("text ") + text);
      }
      return 0;
    case WM_TIMER: {
      PollKeyState();
      const bool quit = GetFileAttributesA((g_fixture.dir + "\\quit").c_str()) != INVALID_FILE_ATTRIBUTES;
      if (quit || GetTickCount64() - g_fixture.started > kLifetimeMs) DestroyWindow(window);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, w, l);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) g_fixture.dir = argv[1];
  CreateDirectoryA(g_fixture.dir.c_str(), nullptr);
  g_fixture.log = std::fopen((g_fixture.dir + "\\input.log").c_str(), "a");
  g_fixture.started = GetTickCount64();
  HINSTANCE instance = GetModuleHandleA(nullptr);

  WNDCLASSA fixture_class = {};
  fixture_class.lpfnWndProc = FixtureProc;
  fixture_class.hInstance = instance;
  fixture_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
  fixture_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  fixture_class.lpszClassName = "OrvaloInputFixture";
  RegisterClassA(&fixture_class);

  // The zone's class pointer is the custom shape: the system shows it there
  // without any WM_SETCURSOR handling.
  WNDCLASSA zone_class = {};
  zone_class.lpfnWndProc = DefWindowProcA;
  zone_class.hInstance = instance;
  zone_class.hCursor = MakeZoneCursor();
  zone_class.hbrBackground = CreateSolidBrush(RGB(250, 220, 120));
  zone_class.lpszClassName = "OrvaloInputFixtureZone";
  RegisterClassA(&zone_class);

  HWND window =
      CreateWindowExA(WS_EX_TOPMOST, fixture_class.lpszClassName, "Orvalo input fixture",
                      WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  g_fixture.edit = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 20, 20, 300,
                                   28, window, reinterpret_cast<HMENU>(kEditId), instance, nullptr);
  g_fixture.button = CreateWindowExA(0, "BUTTON", "Press", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 340, 20, 100, 28,
                                     window, reinterpret_cast<HMENU>(kButtonId), instance, nullptr);
  g_fixture.zone = CreateWindowExA(0, zone_class.lpszClassName, "", WS_CHILD | WS_VISIBLE, 20, 80, 200, 150, window,
                                   nullptr, instance, nullptr);
  g_fixture.edit_proc =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrA(g_fixture.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditProc)));

  UpdateWindow(window);
  SetForegroundWindow(window);
  SetFocus(g_fixture.edit);
  SayRect("edit", g_fixture.edit);
  SayRect("button", g_fixture.button);
  char hot[32];
  std::snprintf(hot, sizeof hot, " hotspot %d %d", kHotSpotX, kHotSpotY);
  SayRect("zone", g_fixture.zone, hot);
  PollKeyState();
  Say("shown");
  SetTimer(window, kPollTimer, kPollMs, nullptr);

  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  if (g_fixture.log) std::fclose(g_fixture.log);
  return 0;
}
