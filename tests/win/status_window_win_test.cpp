// The status window under Wine, driven the way its buttons and system menu
// would: texts replace each other in one window, Cancel shows only with a
// callback, Cancel calls it on the window's thread and ends the window (the
// next text makes a new one), the close command calls it and leaves the
// window, and Show and Hide called from inside the callback neither deadlock
// nor lose the window's thread.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

#include "base/event.h"
#include "text/text_catalog.h"
#include "ui/status_window_win.h"

namespace orv {
namespace {

// Bounds the waits for the window's thread, which answers at once when all
// is well; the bound only keeps a broken build from hanging the test run.
constexpr std::uint32_t kAnswerMs = 20'000;

bool Eventually(const std::function<bool()>& done) {
  for (std::uint32_t waited = 0; waited < kAnswerMs; waited += 10) {
    if (done()) return true;
    Sleep(10);
  }
  return done();
}

std::wstring TextOf(HWND control) {
  wchar_t text[256] = {};
  GetWindowTextW(control, text, 256);
  return text;
}

bool Shows(StatusWindow& status, const wchar_t* text) {
  return Eventually([&] {
    HWND window = status.Window();
    return window != nullptr && TextOf(GetDlgItem(window, kStatusTextId)) == text;
  });
}

bool CancelVisible(HWND window) { return IsWindowVisible(GetDlgItem(window, kStatusCancelId)) != 0; }

void PressCancel(HWND window) {
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(kStatusCancelId, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(window, kStatusCancelId)));
}

class StatusWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ParseLanguageTable(); }
};

TEST_F(StatusWindowTest, TextsShareOneWindowAndCancelShowsOnlyWithACallback) {
  StatusWindow status;
  status.ShowStatusText("first", nullptr);
  ASSERT_TRUE(Shows(status, L"first"));
  HWND window = status.Window();
  EXPECT_FALSE(CancelVisible(window));
  RECT client = {};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, kStatusWindowWidth);
  EXPECT_EQ(client.bottom, kStatusWindowHeight);
  EXPECT_NE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);

  status.ShowStatusText("second", [] {});
  ASSERT_TRUE(Shows(status, L"second"));
  EXPECT_EQ(status.Window(), window);
  EXPECT_TRUE(CancelVisible(window));
  status.ShowStatusText("third", nullptr);
  ASSERT_TRUE(Shows(status, L"third"));
  EXPECT_FALSE(CancelVisible(window));

  status.HideStatusText();
  EXPECT_EQ(status.Window(), nullptr);
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(StatusWindowTest, CancelCallsBackOnTheWindowThreadAndTheNextTextMakesANewWindow) {
  StatusWindow status;
  Event called;
  std::atomic<DWORD> caller{0};
  status.ShowStatusText("joining", [&] {
    caller = GetCurrentThreadId();
    called.Set();
  });
  ASSERT_TRUE(Shows(status, L"joining"));
  HWND window = status.Window();
  const DWORD window_thread = GetWindowThreadProcessId(window, nullptr);
  PressCancel(window);
  ASSERT_TRUE(called.Wait(kAnswerMs));
  EXPECT_EQ(caller.load(), window_thread);
  ASSERT_TRUE(Eventually([&] { return !IsWindow(window); }));

  // The ended window's thread is joined and a new one shows the text.
  status.ShowStatusText("shutting down", nullptr);
  ASSERT_TRUE(Shows(status, L"shutting down"));
  EXPECT_NE(status.Window(), window);
  EXPECT_NE(GetWindowThreadProcessId(status.Window(), nullptr), window_thread);
  status.HideStatusText();
}

TEST_F(StatusWindowTest, CloseCommandCallsBackAndKeepsTheWindowOrDoesNothing) {
  StatusWindow status;
  status.ShowStatusText("no callback", nullptr);
  ASSERT_TRUE(Shows(status, L"no callback"));
  HWND window = status.Window();
  // Sent: the command has been handled when it returns.
  SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(IsWindow(window));

  int calls = 0;
  status.ShowStatusText("with callback", [&] { ++calls; });
  ASSERT_TRUE(Shows(status, L"with callback"));
  SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_EQ(status.Window(), window);
  status.HideStatusText();
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(StatusWindowTest, ShowAndHideFromInsideTheCallbackDoNotDeadlock) {
  struct Case {
    const char* name;
    std::function<void(StatusWindow&)> inside;
  };
  for (const Case& c : {
           Case{"hide", [](StatusWindow& s) { s.HideStatusText(); }},
           Case{"show", [](StatusWindow& s) { s.ShowStatusText("again", nullptr); }},
           Case{"show then hide",
                [](StatusWindow& s) {
                  s.ShowStatusText("again", [] {});
                  s.HideStatusText();
                }},
       }) {
    StatusWindow status;
    Event returned;
    status.ShowStatusText("lost", [&] {
      c.inside(status);
      returned.Set();
    });
    ASSERT_TRUE(Shows(status, L"lost")) << c.name;
    HWND window = status.Window();
    PressCancel(window);
    ASSERT_TRUE(returned.Wait(kAnswerMs)) << c.name;
    ASSERT_TRUE(Eventually([&] { return !IsWindow(window); })) << c.name;
    // Another thread's calls still work, and the destructor joins the rest.
    status.ShowStatusText("later", nullptr);
    EXPECT_TRUE(Shows(status, L"later")) << c.name;
    EXPECT_NE(status.Window(), window) << c.name;
  }
}

TEST_F(StatusWindowTest, HideWithoutAWindowAndTwiceIsHarmless) {
  StatusWindow status;
  status.HideStatusText();
  status.ShowStatusText("one", nullptr);
  ASSERT_TRUE(Shows(status, L"one"));
  status.HideStatusText();
  status.HideStatusText();
  EXPECT_EQ(status.Window(), nullptr);
}

}  // namespace
}  // namespace orv
