/*
 * Runs a placeholder window on a thread of its own, with its own message loop. Start resets the
 * ready event, starts Run and blocks until Run has either created the window or failed. Stop posts
 * WM_CLOSE and joins the thread. closing_by_owner_ tells the end of Run whether the owner ended
 * the window, in which case on_user_end is skipped, or the user or the terminate message did.
 */
#include "app/session_window_win.h"

#include <windows.h>

#include "app/terminate_win.h"
#include "base/trace.h"
#include "maint/call_trace.h"

namespace orv {

namespace {

constexpr char kClassName[] = "OrvSessionPlaceholder";
constexpr int kTextId = 100;

LRESULT CALLBACK PlaceholderProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The id is 0 while the message is unregistered; testing message against 0 keeps that
  // unregistered id from matching anything. The terminate message destroys the window just as
  // WM_CLOSE does.
  if (message != 0 && message == TerminateMessageId()) {
    Trace("session window: ORVTERM received");
    DestroyWindow(window);
    return 0;
  }
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      // Quitting the thread's message loop lets Run go on to its end-of-window handling.
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wparam, lparam);
  }
}

bool RegisterPlaceholderClass(HINSTANCE instance) {
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = PlaceholderProc;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = kClassName;
  // A class still registered by an earlier Start in this process counts as success.
  return RegisterClassA(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

PlaceholderSessionWindow::~PlaceholderSessionWindow() { Stop(); }

void PlaceholderSessionWindow::Start(const std::string& caption, const std::string& text,
                                     std::function<void()> on_user_end) {
  // A second Start first stops and joins any window that is still running.
  Stop();
  up_.Reset();
  closing_by_owner_ = false;
  on_user_end_ = std::move(on_user_end);
  thread_ = std::thread(&PlaceholderSessionWindow::Run, this, caption, text);
  up_.Wait();
}

void PlaceholderSessionWindow::Stop() {
  if (!thread_.joinable()) return;
  closing_by_owner_ = true;
  if (void* window = window_.load()) PostMessageA(static_cast<HWND>(window), WM_CLOSE, 0, 0);
  thread_.join();
  window_ = nullptr;
}

void PlaceholderSessionWindow::Run(std::string caption, std::string text) {
  CallTraceMarker trace_marker("SessionWindowThread");
  HINSTANCE instance = GetModuleHandleA(nullptr);
  HWND window = nullptr;
  if (RegisterPlaceholderClass(instance)) {
    window = CreateWindowExA(WS_EX_APPWINDOW, kClassName, caption.c_str(),
                             WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 40, 40, 460, 170, nullptr,
                             nullptr, instance, nullptr);
  }
  if (window) {
    HWND label = CreateWindowExA(0, "STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT, 14, 12, 420, 110, window,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTextId)), instance, nullptr);
    SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    // Shown only once complete, so that nobody sees (or reads) it without its text.
    ShowWindow(window, SW_SHOWNORMAL);
  } else {
    Trace("session window: could not be created");
  }
  // Set even when the window is null, so that Start's wait always ends; Run then returns without a
  // message loop.
  window_ = window;
  up_.Set();
  if (!window) return;

  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  if (!closing_by_owner_ && on_user_end_) on_user_end_();
}

}  // namespace orv
