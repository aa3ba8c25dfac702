#include "ui/status_window_win.h"

#include <objbase.h>

#include <vector>

#include "base/scoped_handle_win.h"
#include "base/trace.h"
#include "settings/branding_settings.h"
#include "text/text_catalog.h"
#include "ui/dialog_kit_win.h"
#include "ui/skin_win.h"

namespace orv {

namespace {

constexpr int kTextPoints = 9;
constexpr int kButtonPoints = 9;

// What one window owns; it lives on the window thread's stack while the
// window does.
struct WindowParts {
  StatusWindow* owner = nullptr;
  ScopedBrush background;
  std::vector<ScopedFont> fonts;
  std::vector<ScopedIcon> icons;
};

void BuildWindow(HWND dialog, WindowParts& parts) {
  SetWindowText1252(dialog, AppTitle() + " - " + LookupText("PLEASEWAIT"));
  ApplySkinnedFrame(dialog);
  parts.background.Reset(CreateSolidBrush(SkinBackgroundColour()));
  // The skinned caption shows the large icon, the task bar the small one.
  const struct {
    WPARAM which;
    int size;
  } window_icons[] = {{ICON_BIG, GetSystemMetrics(SM_CXICON)}, {ICON_SMALL, GetSystemMetrics(SM_CXSMICON)}};
  for (const auto& window_icon : window_icons) {
    if (ScopedIcon icon = LoadNamedIcon(L"ICO_ORVALO", window_icon.size)) {
      SendMessageW(dialog, WM_SETICON, window_icon.which, reinterpret_cast<LPARAM>(icon.Get()));
      parts.icons.push_back(std::move(icon));
    }
  }
  HWND text = AddControl(dialog, {L"Static", SS_LEFT | SS_NOPREFIX | WS_VISIBLE, 10, 10, 280, 50, kStatusTextId}, "");
  HWND cancel = AddControl(dialog, {L"Button", BS_PUSHBUTTON | WS_TABSTOP, 220, 60, 100, 30, kStatusCancelId},
                           LookupText("BUTCANCEL"));
  const struct {
    HWND control;
    int points;
  } fonted[] = {{text, kTextPoints}, {cancel, kButtonPoints}};
  for (const auto& item : fonted) {
    ScopedFont font(MakeDialogFont(item.points, true));
    SendMessageW(item.control, WM_SETFONT, reinterpret_cast<WPARAM>(font.Get()), FALSE);
    parts.fonts.push_back(std::move(font));
  }
  MakeSkinnedButton(dialog, kStatusCancelId);
  SendMessageW(cancel, kSkinButtonSmallIcon, 1, 0);
  if (ScopedIcon icon = LoadNamedIcon(L"ICO_CANCEL24", 16)) {
    SendMessageW(cancel, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon.Get()));
    parts.icons.push_back(std::move(icon));
  }
  SetClientSize(dialog, kStatusWindowWidth, kStatusWindowHeight, true);
  // On top of everything, but without taking the focus from what the user
  // is typing into.
  ShowWindow(dialog, SW_SHOWNA);
}

}  // namespace

StatusWindow::~StatusWindow() { HideStatusText(); }

bool StatusWindow::OnStatusThread() const {
  const DWORD id = thread_id_.load();
  return id != 0 && id == GetCurrentThreadId();
}

void StatusWindow::ShowStatusText(const std::string& text, StatusCancel cancel) {
  if (OnStatusThread()) {
    ShowFromOwnThread(text, std::move(cancel));
    return;
  }
  std::lock_guard<std::mutex> status(lock_);
  // A window cancelled at this very moment is replaced by a new one: two
  // rounds at most, as the new one cannot have been cancelled yet.
  for (int round = 0; round < 2; ++round) {
    if (!EnsureWindow()) {
      Trace("status window: could not be created; not shown: " + text);
      return;
    }
    {
      // Waits while the old callback runs, so that it is not called after
      // this returns.
      std::lock_guard<std::mutex> call(call_lock_);
      std::lock_guard<std::mutex> state(state_lock_);
      if (ended_) continue;
      text_ = text;
      cancel_ = std::move(cancel);
    }
    PostToWindow(kStatusShowText);
    return;
  }
}

void StatusWindow::HideStatusText() {
  if (OnStatusThread()) {
    HideFromOwnThread();
    return;
  }
  std::lock_guard<std::mutex> status(lock_);
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> state(state_lock_);
    ended_ = true;
  }
  PostToWindow(kStatusClose);
  JoinThread();
}

// Inside the cancel callback: the window's thread cannot wait for itself, so
// the text goes to the window as it is, and a window that is going stays
// gone (the next text from another thread makes a new one).
void StatusWindow::ShowFromOwnThread(const std::string& text, StatusCancel cancel) {
  {
    std::lock_guard<std::mutex> state(state_lock_);
    if (ended_) {
      Trace("status window: closing; not shown: " + text);
      return;
    }
    text_ = text;
    cancel_ = std::move(cancel);
  }
  PostToWindow(kStatusShowText);
}

// The thread stays recorded until another thread's Show or Hide joins it.
void StatusWindow::HideFromOwnThread() {
  {
    std::lock_guard<std::mutex> state(state_lock_);
    ended_ = true;
  }
  PostToWindow(kStatusClose);
}

// Never to no window: PostMessage would give a null window's message to the
// calling thread.
void StatusWindow::PostToWindow(UINT message) {
  if (HWND window = window_.load()) PostMessageW(window, message, 0, 0);
}

bool StatusWindow::EnsureWindow() {
  if (thread_.joinable()) {
    bool ended = false;
    {
      std::lock_guard<std::mutex> state(state_lock_);
      ended = ended_;
    }
    if (!ended) return true;
    JoinThread();
  }
  {
    std::lock_guard<std::mutex> state(state_lock_);
    ended_ = false;
    ready_ = false;
    created_ = false;
    text_.clear();
    cancel_ = nullptr;
  }
  thread_ = std::thread(&StatusWindow::Run, this);
  bool created = false;
  {
    std::unique_lock<std::mutex> state(state_lock_);
    ready_changed_.wait(state, [this] { return ready_; });
    created = created_;
  }
  if (!created) JoinThread();
  return created;
}

void StatusWindow::JoinThread() {
  thread_.join();
  thread_id_ = 0;
  window_ = nullptr;
  std::lock_guard<std::mutex> state(state_lock_);
  cancel_ = nullptr;
}

void StatusWindow::Run() {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  thread_id_ = GetCurrentThreadId();
  WindowParts parts;
  parts.owner = this;
  const EmptyDialogTemplate layout(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, WS_EX_TOPMOST);
  HWND dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), layout.Get(), nullptr, DialogProc,
                                           reinterpret_cast<LPARAM>(&parts));
  {
    // Signalled whether or not the window exists, so that no caller waits
    // for a window that will never come.
    std::lock_guard<std::mutex> state(state_lock_);
    created_ = dialog != nullptr;
    if (!created_) ended_ = true;
    ready_ = true;
  }
  ready_changed_.notify_all();
  if (dialog != nullptr) {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      HWND window = window_.load();
      if (window != nullptr && IsDialogMessageW(window, &message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  if (SUCCEEDED(com)) CoUninitialize();
}

void StatusWindow::OnShowText(HWND dialog) {
  std::string text;
  bool cancellable = false;
  {
    std::lock_guard<std::mutex> state(state_lock_);
    text = text_;
    cancellable = static_cast<bool>(cancel_);
  }
  SetWindowText1252(GetDlgItem(dialog, kStatusTextId), text);
  ShowWindow(GetDlgItem(dialog, kStatusCancelId), cancellable ? SW_SHOWNA : SW_HIDE);
  RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void StatusWindow::CallCancel() {
  std::lock_guard<std::mutex> call(call_lock_);
  StatusCancel cancel;
  {
    std::lock_guard<std::mutex> state(state_lock_);
    cancel = cancel_;  // a copy: the callback may replace the stored one
  }
  if (cancel) cancel();
}

void StatusWindow::OnCancelButton(HWND dialog) {
  {
    std::lock_guard<std::mutex> state(state_lock_);
    if (!cancel_) return;
    ended_ = true;
  }
  CallCancel();
  DestroyWindow(dialog);
}

void StatusWindow::OnCloseCommand() {
  bool cancellable = false;
  {
    std::lock_guard<std::mutex> state(state_lock_);
    cancellable = static_cast<bool>(cancel_) && !ended_;
  }
  if (cancellable) CallCancel();  // the window stays
}

INT_PTR CALLBACK StatusWindow::DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, DWLP_USER, lparam);
    auto* parts = reinterpret_cast<WindowParts*>(lparam);
    parts->owner->window_ = dialog;
    BuildWindow(dialog, *parts);
    return FALSE;  // no focus taken
  }
  auto* parts = reinterpret_cast<WindowParts*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (parts == nullptr) return FALSE;
  StatusWindow& owner = *parts->owner;
  switch (message) {
    case kStatusShowText:
      owner.OnShowText(dialog);
      return TRUE;
    case kStatusClose:
      DestroyWindow(dialog);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wparam) == kStatusCancelId && HIWORD(wparam) == BN_CLICKED) owner.OnCancelButton(dialog);
      return TRUE;  // Escape (IDCANCEL) does nothing
    case WM_SYSCOMMAND:
      if ((wparam & 0xFFF0) != SC_CLOSE) return FALSE;
      owner.OnCloseCommand();
      return TRUE;
    case WM_CTLCOLORDLG:
      return reinterpret_cast<INT_PTR>(parts->background.Get());
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      const auto dc = reinterpret_cast<HDC>(wparam);
      SetTextColor(dc, SkinTextColour());
      SetBkColor(dc, SkinBackgroundColour());
      return reinterpret_cast<INT_PTR>(parts->background.Get());
    }
    case WM_DESTROY: {
      {
        std::lock_guard<std::mutex> state(owner.state_lock_);
        owner.ended_ = true;
      }
      owner.window_ = nullptr;
      SetWindowLongPtrW(dialog, DWLP_USER, 0);
      PostQuitMessage(0);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace orv
