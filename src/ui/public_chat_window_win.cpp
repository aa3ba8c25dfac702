/*
 * Runs the public chat window on its own thread: Start launches Run, which registers the class,
 * creates the window with a State on the thread's stack, publishes the handle before setting up_,
 * then pumps messages through IsDialogMessageW until the window is destroyed. Other threads only
 * queue entries under entries_lock_ and post private messages to the published handle; the window
 * thread drains the queue in TakeEntries and appends each entry to the history box. Stop posts the
 * close message and waits on ended_, which Run sets last, before joining.
 */
#include "ui/public_chat_window_win.h"

#include <objbase.h>

#include "base/local_time.h"
#include "base/trace.h"
#include "ui/chat_page_win.h"
#include "ui/dialog_kit_win.h"
#include "ui/skin_win.h"

namespace orv {
namespace {

constexpr wchar_t kWindowClass[] = L"OrvPublicChat";
constexpr int kClientWidth = 400, kClientHeight = 300;
// How long Stop waits for the window's thread before leaving it.
constexpr std::uint32_t kStopWaitMs = 5000;
// The history keeps the newest entries within what every edit control
// holds; older lines are dropped from its front.
constexpr std::size_t kHistoryCapacity = 60000;

}  // namespace

// Everything the window thread owns; it exists only inside Run and is reached from the window
// procedure through GWLP_USERDATA.
class PublicChatWindow::State {
 public:
  State(PublicChatWindow& owner, const PublicChatSetup& setup) : owner_(owner), setup_(setup) {}

  void Create(HWND window);
  LRESULT Handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

 private:
  void SetShown(bool shown);
  void TakeEntries();
  void ShowEntry(const ChatEntry& entry, const ParticipantList& list);
  void OnSend();
  ParticipantList Participants() const { return setup_.participants ? setup_.participants() : ParticipantList{}; }

  PublicChatWindow& owner_;
  // Bound to the owner's setup_, which Start fills before starting the thread.
  const PublicChatSetup& setup_;
  HWND window_ = nullptr;
  HWND history_box_ = nullptr;
  HWND input_ = nullptr;
  ScopedFont font_;
  ScopedIcon icon_, small_icon_;
  // Mirrors the box so cuts and the end position are counted without reading the control back.
  std::string history_;  // what the history box holds, character for character
};

void PublicChatWindow::State::Create(HWND window) {
  window_ = window;
  font_.Reset(MakeDialogFont(8, false));
  icon_ = LoadNamedIcon(L"ICO_CHAT", 32);
  small_icon_ = LoadNamedIcon(L"ICO_CHAT", 16);
  if (icon_) SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_.Get()));
  if (small_icon_) SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon_.Get()));
  history_box_ = AddControl(window,
                            {L"Edit", WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
                             0, 0, 400, 250, kPublicChatHistory},
                            "");
  // Raises the box's limit to the capacity the history is trimmed to.
  SendMessageW(history_box_, EM_SETLIMITTEXT, kHistoryCapacity, 0);
  input_ = AddControl(window, {L"Edit", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0, 255, 335, 40, kPublicChatInput},
                      "Enter a message and press SEND");
  // The sunken edge is added after creation; SWP_FRAMECHANGED makes the changed extended style
  // take effect.
  SetWindowLongW(input_, GWL_EXSTYLE, GetWindowLongW(input_, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
  SetWindowPos(input_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  SendMessageW(input_, EM_LIMITTEXT, kChatInputMax, 0);
  HWND send = AddControl(
      window, {L"Button", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 336, 255, 58, 40, kPublicChatSend}, "Send");
  if (font_) {
    for (HWND control : {history_box_, input_, send}) {
      SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), FALSE);
    }
  }
  SetWindowText1252(window, setup_.caption);
  // The window was created with 400 x 300 as its outer size; this makes the client area that size.
  SetClientSize(window, kClientWidth, kClientHeight, true);
}

void PublicChatWindow::State::SetShown(bool shown) {
  // Already in the wanted state: showing only brings it forward, with no trace and no
  // shown_changed call.
  if ((IsWindowVisible(window_) != FALSE) == shown) {
    if (shown) BringToForeground(window_);
    return;
  }
  // A minimised window is restored rather than only shown.
  ShowWindow(window_, shown ? (IsIconic(window_) ? SW_RESTORE : SW_SHOW) : SW_HIDE);
  if (shown) {
    BringToForeground(window_);
    SetFocus(input_);
  }
  Trace(shown ? "public chat: shown" : "public chat: hidden");
  if (setup_.shown_changed) setup_.shown_changed(shown);
}

// The queue is swapped out under the lock and shown after it is released, so posting threads never
// wait on the edit control.
void PublicChatWindow::State::TakeEntries() {
  std::deque<ChatEntry> entries;
  {
    std::lock_guard<std::mutex> lock(owner_.entries_lock_);
    entries.swap(owner_.entries_);
  }
  if (entries.empty()) return;
  // One participant list for the whole batch, fetched only when there is something to show.
  const ParticipantList list = Participants();
  for (const ChatEntry& entry : entries) ShowEntry(entry, list);
}

// The line goes at the end of the history, which drops whole lines from its
// front when it would grow past its capacity.
void PublicChatWindow::State::ShowEntry(const ChatEntry& entry, const ParticipantList& list) {
  const std::string name = ChatAuthorName(list, entry.author);
  const std::string line = PublicChatLine(LocalNow(), name, ShownChatText(entry.text));
  // The count of characters to take from the front of history_ so the new line fits within
  // kHistoryCapacity; 0 when it already fits.
  const std::size_t cut = PublicHistoryCut(history_, line.size(), kHistoryCapacity);
  if (cut > 0) {
    // Box and history_ are cut by the same count, so offsets in history_ stay valid as positions
    // in the box.
    SendMessageA(history_box_, EM_SETSEL, 0, static_cast<LPARAM>(cut));
    SendMessageA(history_box_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(""));
    history_.erase(0, cut);
  }
  // The caret moves to the end, history_'s length, so the line is appended whatever the user had
  // selected.
  const auto end = static_cast<WPARAM>(history_.size());
  SendMessageA(history_box_, EM_SETSEL, end, static_cast<LPARAM>(end));
  SendMessageA(history_box_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
  SendMessageA(history_box_, EM_SCROLLCARET, 0, 0);
  history_ += line;
  Trace("public chat: entry by " + std::to_string(entry.author) + " " + name + ", " +
        std::to_string(entry.text.size()) + " bytes");
}

// Blanks around the text are not sent; blanks alone send nothing.
void PublicChatWindow::State::OnSend() {
  const std::string text = PublicChatText(ReadChatInput(input_));
  if (!text.empty()) {
    if (setup_.send_chat) setup_.send_chat(text);
    Trace("public chat: sent " + std::to_string(text.size()) + " bytes");
    // The sent text is shown at once under this participant's id, or kChatNoAuthor when there is
    // no own_id.
    ShowEntry({setup_.own_id ? setup_.own_id() : kChatNoAuthor, text}, Participants());
  } else {
    Trace("public chat: nothing to send");
  }
  // The input is cleared even when nothing was sent.
  SetWindowTextA(input_, "");
  SetFocus(input_);
}

LRESULT PublicChatWindow::State::Handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      // IDOK comes from Enter through IsDialogMessageW and the default id below.
      if ((LOWORD(wparam) == kPublicChatSend && HIWORD(wparam) == BN_CLICKED) || LOWORD(wparam) == IDOK) OnSend();
      // Escape hides the window instead of destroying it.
      if (LOWORD(wparam) == IDCANCEL) SetShown(false);
      return 0;
    // Enter in the input line presses Send.
    case DM_GETDEFID:
      return MAKELRESULT(kPublicChatSend, DC_HASDEFID);
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE && IsWindowVisible(window)) SetFocus(input_);
      return 0;
    // The close box only hides; the window lives until kPublicChatClose.
    case WM_CLOSE:
      SetShown(false);
      return 0;
    case kPublicChatShow:
      SetShown(true);
      return 0;
    case kPublicChatHide:
      SetShown(false);
      return 0;
    case kPublicChatEntry:
      TakeEntries();
      return 0;
    case kPublicChatClose:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      // Ends Run's message loop, whose only window is now gone.
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

namespace {

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    // The State pointer passed to CreateWindowExW is stored on the first message; messages before
    // it, and WM_NCCREATE itself, get the default handling.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* state = reinterpret_cast<PublicChatWindow::State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!state || message == WM_NCCREATE) return DefWindowProcW(window, message, wparam, lparam);
  return state->Handle(window, message, wparam, lparam);
}

bool RegisterWindowClass(HINSTANCE instance) {
  WNDCLASSW window = {};
  window.lpfnWndProc = WindowProc;
  window.hInstance = instance;
  window.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  window.lpszClassName = kWindowClass;
  // An already registered class counts as success, so a Start after Stop works.
  return RegisterClassW(&window) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

PublicChatWindow::~PublicChatWindow() { Stop(); }

bool PublicChatWindow::Start(PublicChatSetup setup) {
  // Any previous thread is ended first; the events are reset so the wait below sees only this
  // run's signal.
  Stop();
  setup_ = std::move(setup);
  up_.Reset();
  ended_.Reset();
  thread_ = std::thread(&PublicChatWindow::Run, this);
  // Returns once Run has made the window or failed; window_ is set before up_.
  up_.Wait();
  return window_.load() != nullptr;
}

bool PublicChatWindow::Stop() {
  if (!thread_.joinable()) return true;
  Post(kPublicChatClose);
  if (!ended_.Wait(kStopWaitMs)) {
    // Joining would hang the program's end on a window that no longer
    // answers; the process's exit takes the thread.
    Trace("public chat: the window's thread did not end within 5 s, left to the end of the program");
    thread_.detach();
    return false;
  }
  thread_.join();
  window_ = nullptr;
  return true;
}

void PublicChatWindow::AddChatEntry(ChatEntry entry) {
  {
    std::lock_guard<std::mutex> lock(entries_lock_);
    // A full queue drops the new entry and posts nothing.
    if (entries_.size() >= kMostWaitingEntries) return;
    entries_.push_back(std::move(entry));
  }
  // Posted after the lock is released; extra posts are harmless, as TakeEntries returns on an
  // empty queue.
  Post(kPublicChatEntry);
}

void PublicChatWindow::Post(UINT message) {
  // Nothing is posted before the window exists or after Run has cleared window_.
  if (HWND window = window_.load()) PostMessageW(window, message, 0, 0);
}

// Tab and Enter work as in a dialog: the loop lets the window's dialog
// handling see each message first.
void PublicChatWindow::Run() {
  const HRESULT com = CoInitialize(nullptr);
  HINSTANCE instance = GetModuleHandleW(nullptr);
  State state(*this, setup_);
  HWND window = nullptr;
  if (RegisterWindowClass(instance)) {
    window =
        CreateWindowExW(0, kWindowClass, L"", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT,
                        CW_USEDEFAULT, kClientWidth, kClientHeight, nullptr, nullptr, instance, &state);
  }
  if (window) state.Create(window);
  // Published before up_ is set, so Start reads either the handle or null.
  window_ = window;
  Trace(window ? "public chat: window made" : "public chat: window could not be made");
  up_.Set();
  if (window) {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      // Gives Tab, Enter and Escape their dialog meaning before normal dispatch.
      if (IsDialogMessageW(window, &message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  // Cleared before ended_ so Posts from here on do nothing.
  window_ = nullptr;
  // CoUninitialize pairs only a successful CoInitialize.
  if (SUCCEEDED(com)) CoUninitialize();
  ended_.Set();
}

}  // namespace orv
