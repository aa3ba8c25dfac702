#pragma once
// A thread that listens to the system's window events: an out-of-context
// WinEvent hook for every event of every process and thread, and a message
// loop that delivers them. Each event's window goes to a callback, on this
// thread. Without SetWinEventHook (old systems) the thread ends at once and
// nothing is delivered.
//
// Threads: Start and Stop are called by one owner thread; the callback runs
// on the event thread and must stay valid until Stop returns. Stop posts
// WM_QUIT, the thread unhooks itself and is joined (it is never killed).
#include <windows.h>

#include <atomic>
#include <functional>
#include <thread>

#include "base/event.h"

namespace orv {

class WindowEventThread {
 public:
  using Callback = std::function<void(HWND window)>;

  WindowEventThread() = default;
  ~WindowEventThread() { Stop(); }
  WindowEventThread(const WindowEventThread&) = delete;
  WindowEventThread& operator=(const WindowEventThread&) = delete;

  // Returns once the thread has its message queue (and its hook, if any);
  // a second Start while running does nothing.
  void Start(Callback on_event);
  void Stop();
  bool Running() const { return thread_.joinable(); }
  // Whether the hook was installed (false while stopped).
  bool Hooked() const { return hooked_.load(); }

 private:
  void Run();
  static void CALLBACK OnEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child, DWORD thread,
                               DWORD time);

  Callback on_event_;
  std::thread thread_;
  std::atomic<DWORD> thread_id_{0};
  std::atomic<bool> hooked_{false};
  Event ready_{ResetMode::kManual};
};

}  // namespace orv
