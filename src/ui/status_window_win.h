#pragma once
// The status window: a small top-most window that shows one line of what
// the program is doing (joining, reconnecting, shutting down), with a Cancel
// button while a cancel callback is given. It lives on a thread of its own,
// started by the first text and ended by Hide (or by Cancel).
//
// Threads: Show and Hide may be called from any thread, the status window's
// own included (from inside the cancel callback): there they act on the
// window directly and never wait. From other threads they are mutually
// exclusive; Show waits only for a new window to be created (or to fail),
// Hide for the window's thread to end. The window's thread waits on nobody
// but a caller that is replacing the callback while the old one runs.

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "session/session_ui.h"

namespace orv {

// Control ids and private messages, for the tests that drive the window.
inline constexpr int kStatusTextId = 1001;
inline constexpr int kStatusCancelId = 1002;
inline constexpr UINT kStatusShowText = 11039;
inline constexpr UINT kStatusClose = 11040;
// The client area's size: the controls' places are given inside it.
inline constexpr int kStatusWindowWidth = 340;
inline constexpr int kStatusWindowHeight = 100;

class StatusWindow final : public StatusTextUi {
 public:
  StatusWindow() = default;
  ~StatusWindow() override;
  StatusWindow(const StatusWindow&) = delete;
  StatusWindow& operator=(const StatusWindow&) = delete;

  // StatusTextUi. The callback, when given, runs on the status window's
  // thread when the user presses Cancel (the window then goes) or closes
  // the window from its system menu (the window stays).
  void ShowStatusText(const std::string& text, StatusCancel cancel) override;
  void HideStatusText() override;

  // The window while one is shown (null otherwise); for tests.
  HWND Window() const { return window_.load(); }

 private:
  static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

  bool OnStatusThread() const;
  // Under lock_: joins a thread whose window has gone and starts one when
  // none runs; false when no window could be made.
  bool EnsureWindow();
  void JoinThread();
  void PostToWindow(UINT message);
  void Run();
  void ShowFromOwnThread(const std::string& text, StatusCancel cancel);
  void HideFromOwnThread();
  void OnShowText(HWND dialog);
  void OnCancelButton(HWND dialog);
  void OnCloseCommand();
  void CallCancel();

  std::mutex lock_;        // the status lock: Show and Hide of other threads
  std::mutex call_lock_;   // held on the window's thread while the callback runs
  std::mutex state_lock_;  // the fields below, never held while calling out
  std::string text_;
  StatusCancel cancel_;
  bool ended_ = false;    // the window has gone or is going
  bool created_ = false;  // set before ready_ is signalled
  bool ready_ = false;    // the thread has made its window, or failed to
  std::condition_variable ready_changed_;

  std::thread thread_;
  std::atomic<DWORD> thread_id_{0};
  std::atomic<HWND> window_{nullptr};
};

}  // namespace orv
