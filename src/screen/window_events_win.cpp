#include "screen/window_events_win.h"

#include "base/scoped_handle_win.h"

namespace orv {
namespace {

using SetWinEventHookFn = HWINEVENTHOOK(WINAPI*)(DWORD, DWORD, HMODULE, WINEVENTPROC, DWORD, DWORD, DWORD);
using UnhookWinEventFn = BOOL(WINAPI*)(HWINEVENTHOOK);

constexpr DWORD kFirstEvent = 1;
constexpr DWORD kLastEvent = 0x7FFFFFFF;

// Out-of-context events arrive on the thread that set the hook, inside its
// message loop; this is how the static hook procedure finds its owner.
thread_local WindowEventThread::Callback* tls_callback = nullptr;

}  // namespace

void WindowEventThread::Start(Callback on_event) {
  if (thread_.joinable()) return;
  on_event_ = std::move(on_event);
  ready_.Reset();
  thread_ = std::thread([this] { Run(); });
  ready_.Wait();
}

void WindowEventThread::Stop() {
  if (!thread_.joinable()) return;
  // The queue exists before ready_ is set, so the post cannot get lost.
  PostThreadMessageA(thread_id_.load(), WM_QUIT, 0, 0);
  thread_.join();
  thread_id_.store(0);
  hooked_.store(false);
}

void WindowEventThread::Run() {
  MSG message;
  PeekMessageA(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // makes the queue
  thread_id_.store(GetCurrentThreadId());
  const HMODULE user32 = SystemLibrary("user32.dll");
  const auto set_hook = SystemFunction<SetWinEventHookFn>(user32, "SetWinEventHook");
  const auto unhook = SystemFunction<UnhookWinEventFn>(user32, "UnhookWinEvent");
  const HWINEVENTHOOK hook =
      set_hook && unhook ? set_hook(kFirstEvent, kLastEvent, nullptr, &OnEvent, 0, 0, WINEVENT_OUTOFCONTEXT) : nullptr;
  hooked_.store(hook != nullptr);
  tls_callback = &on_event_;
  ready_.Set();
  if (!hook) return;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  unhook(hook);
  tls_callback = nullptr;
}

void CALLBACK WindowEventThread::OnEvent(HWINEVENTHOOK, DWORD, HWND window, LONG, LONG, DWORD, DWORD) {
  if (window && tls_callback && *tls_callback) (*tls_callback)(window);
}

}  // namespace orv
