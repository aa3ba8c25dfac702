#include "collab/clipboard_window_win.h"

#include <objbase.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/event.h"
#include "base/scoped_handle_win.h"
#include "base/trace.h"

namespace orv {

namespace {

constexpr wchar_t kCaption[] = L"Orvalo Clipboard Window";
constexpr short kDialogUnits = 100;
// Asks the window to end (from the thread that stops sharing).
constexpr UINT kStopMessage = 5030;
// A received text waits for the window's thread.
constexpr UINT kReceivedMessage = 5031;
constexpr std::uint32_t kStopWaitMs = 5000;
// Another program (or the system's own clipboard service) may hold the
// clipboard for a moment right after a change.
constexpr int kOpenAttempts = 20;
constexpr DWORD kOpenRetryMs = 10;

// The clipboard opened for this thread, closed on every path.
class OpenedClipboard {
 public:
  explicit OpenedClipboard(HWND owner) {
    for (int attempt = 0; attempt < kOpenAttempts && !open_; ++attempt) {
      if (attempt > 0) Sleep(kOpenRetryMs);
      open_ = OpenClipboard(owner) != FALSE;
    }
  }
  ~OpenedClipboard() {
    if (open_) CloseClipboard();
  }
  OpenedClipboard(const OpenedClipboard&) = delete;
  OpenedClipboard& operator=(const OpenedClipboard&) = delete;
  explicit operator bool() const { return open_; }

 private:
  bool open_ = false;
};

// The clipboard's single-byte text, read no further than its memory block
// reaches; a text longer than `longest` is measured, not copied.
ClipboardContent ReadClipboardText(HWND owner, std::size_t longest) {
  ClipboardContent content;
  const OpenedClipboard clipboard(owner);
  if (!clipboard) return content;
  HANDLE data = GetClipboardData(CF_TEXT);
  if (!data) return content;
  const SIZE_T block = GlobalSize(data);
  const char* text = static_cast<const char*>(GlobalLock(data));
  if (!text) return content;
  const std::size_t length = strnlen(text, block);
  if (length > longest) {
    content.kind = ClipboardContent::Kind::kTooLarge;
    content.size = length;
  } else {
    content.kind = ClipboardContent::Kind::kText;
    content.text.assign(text, length);
  }
  GlobalUnlock(data);
  return content;
}

// The in-memory template of a hidden dialog without controls.
std::vector<WORD> HiddenDialogTemplate() {
  std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
  DLGTEMPLATE dialog = {};
  dialog.style = WS_POPUP | WS_CAPTION;
  dialog.cx = kDialogUnits;
  dialog.cy = kDialogUnits;
  std::memcpy(words.data(), &dialog, sizeof(dialog));
  words.push_back(0);  // no menu
  words.push_back(0);  // the standard dialog class
  for (const wchar_t* c = kCaption; *c; ++c) words.push_back(static_cast<WORD>(*c));
  words.push_back(0);
  return words;
}

class WindowsClipboardWindow final : public ClipboardWindow {
 public:
  explicit WindowsClipboardWindow(ClipboardSetup setup) : share_(std::move(setup)) {}
  ~WindowsClipboardWindow() override { Stop(); }

  bool Start() {
    thread_ = std::thread(&WindowsClipboardWindow::Run, this);
    up_.Wait();
    if (window_.load()) return true;
    thread_.join();
    return false;
  }

  void Stop() override {
    if (!thread_.joinable()) return;
    if (HWND window = window_.load()) PostMessageW(window, kStopMessage, 0, 0);
    // The thread may be sending a long text; it ends when that is queued.
    if (!ended_.Wait(kStopWaitMs)) Trace("clipboard: the window's thread did not end within 5 s");
    thread_.join();
    {
      std::lock_guard<std::mutex> lock(pending_lock_);
      pending_.reset();
    }
    share_.Clear();
  }

  std::int32_t OnClipboardMessage(ByteView message) override {
    std::string_view text;
    if (!DecodeClipboardText(message, text)) {
      Trace("clipboard: malformed message of " + std::to_string(message.size()) + " bytes ignored");
      return -1;
    }
    HWND window = window_.load();
    if (!window) return -1;
    {
      // Only the newest text waits: an older one would be overwritten at once.
      std::lock_guard<std::mutex> lock(pending_lock_);
      pending_.emplace(text);
    }
    PostMessageW(window, kReceivedMessage, 0, 0);
    return -1;
  }

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void Run();
  INT_PTR Handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void OnClipboardChanged(HWND window);
  void WriteReceived(HWND window);

  ClipboardShare share_;
  std::thread thread_;
  Event up_;
  Event ended_{ResetMode::kManual};
  std::atomic<HWND> window_{nullptr};
  HWND next_viewer_ = nullptr;  // the window's thread only
  std::mutex pending_lock_;
  std::optional<std::string> pending_;
};

INT_PTR CALLBACK WindowsClipboardWindow::DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) SetWindowLongPtrW(window, DWLP_USER, lparam);
  auto* self = reinterpret_cast<WindowsClipboardWindow*>(GetWindowLongPtrW(window, DWLP_USER));
  return self ? self->Handle(window, message, wparam, lparam) : FALSE;
}

INT_PTR WindowsClipboardWindow::Handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      // Joining the chain reports the clipboard as it is, so a text already
      // there is sent at once.
      next_viewer_ = SetClipboardViewer(window);
      return TRUE;
    case WM_CHANGECBCHAIN:
      if (reinterpret_cast<HWND>(wparam) == next_viewer_) next_viewer_ = reinterpret_cast<HWND>(lparam);
      if (next_viewer_) SendMessageW(next_viewer_, message, wparam, lparam);
      return TRUE;
    case WM_DRAWCLIPBOARD:
      OnClipboardChanged(window);
      if (next_viewer_) SendMessageW(next_viewer_, message, wparam, lparam);
      return TRUE;
    case kReceivedMessage:
      WriteReceived(window);
      return TRUE;
    case kStopMessage:
      DestroyWindow(window);
      return TRUE;
    case WM_DESTROY:
      ChangeClipboardChain(window, next_viewer_);
      next_viewer_ = nullptr;
      PostQuitMessage(0);
      return TRUE;
    default:
      return FALSE;
  }
}

void WindowsClipboardWindow::Run() {
  const HRESULT com = CoInitialize(nullptr);
  const std::vector<WORD> dialog = HiddenDialogTemplate();
  HWND window =
      CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(dialog.data()), nullptr,
                                 &WindowsClipboardWindow::DialogProc, reinterpret_cast<LPARAM>(this));
  window_ = window;
  up_.Set();
  if (window) {
    Trace("clipboard: sharing started");
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (!IsDialogMessageW(window, &msg)) DispatchMessageW(&msg);
    }
    window_ = nullptr;
  } else {
    Trace("clipboard: the window could not be made, nothing is shared");
  }
  if (SUCCEEDED(com)) CoUninitialize();
  ended_.Set();
}

void WindowsClipboardWindow::OnClipboardChanged(HWND window) {
  ClipboardContent content = ReadClipboardText(window, share_.Limits().longest_text);
  const std::uint64_t size = content.kind == ClipboardContent::Kind::kTooLarge ? content.size : content.text.size();
  const ClipboardOutcome outcome = share_.OnClipboardChanged(std::move(content));
  if (outcome == ClipboardOutcome::kNoText) return;
  Trace(std::string("clipboard: ") + ClipboardOutcomeName(outcome) + " (" + std::to_string(size) + " bytes)");
}

// The window opens the clipboard as its owner, which lets the emptying and
// setting succeed; the text becomes the last one first, so the change this
// causes is not sent back.
void WindowsClipboardWindow::WriteReceived(HWND window) {
  std::optional<std::string> text;
  {
    std::lock_guard<std::mutex> lock(pending_lock_);
    text.swap(pending_);
  }
  if (!text) return;
  const OpenedClipboard clipboard(window);
  if (!clipboard) {
    Trace("clipboard: busy, a received text of " + std::to_string(text->size()) + " bytes was dropped");
    return;
  }
  share_.NoteReceived(*text);
  ScopedGlobalMemory memory(GlobalAlloc(GMEM_MOVEABLE, text->size() + 1));
  void* bytes = memory ? GlobalLock(memory.Get()) : nullptr;
  if (!bytes) {
    Trace("clipboard: no memory for a received text of " + std::to_string(text->size()) + " bytes");
    return;
  }
  std::memcpy(bytes, text->data(), text->size());
  static_cast<char*>(bytes)[text->size()] = '\0';
  GlobalUnlock(memory.Get());
  EmptyClipboard();
  if (SetClipboardData(CF_TEXT, memory.Get())) {
    memory.Release();  // the clipboard owns it now
    Trace("clipboard: received " + std::to_string(text->size()) + " bytes, put into the clipboard");
  } else {
    Trace("clipboard: the clipboard did not take a received text");
  }
}

}  // namespace

std::unique_ptr<ClipboardWindow> StartClipboardWindow(ClipboardSetup setup) {
  auto window = std::make_unique<WindowsClipboardWindow>(std::move(setup));
  if (!window->Start()) return nullptr;
  return window;
}

}  // namespace orv
