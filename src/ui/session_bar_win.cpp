/*
 * Runs the showing side's session bar on a thread of its own. SessionBar::Start holds the consent
 * when the warning is due, starts Run and waits a limited time for the ready signal; Run registers
 * the window classes, creates the bar, lets BarWindow::Build add its labels, buttons, background,
 * region, F11 hot key and slide timer, shows the share question when due, then pumps messages
 * until the bar is destroyed. BarWindow is the per-thread state that both window procedures reach
 * through GWLP_USERDATA; it asks session_bar_rules for each decision and calls the host for
 * session work, handing some host calls to helper threads through RunOffBar. Other threads reach
 * the bar only by posting to window_, and Stop closes it, joins the bar thread, then joins every
 * helper.
 */
#include "ui/session_bar_win.h"

#include <objbase.h>
#include <windows.h>

#include <memory>

#include "base/program_version.h"
#include "base/scoped_handle_win.h"
#include "base/trace.h"
#include "text/text_catalog.h"
#include "ui/rr_button_state.h"
#include "ui/rr_button_win.h"
#include "ui/session_bar_rules.h"
#include "ui/skin_win.h"

namespace orv {

namespace {

constexpr wchar_t kBarClass[] = L"OrvSessionBar";
constexpr wchar_t kWarningClass[] = L"OrvShareWarning";
constexpr UINT_PTR kSlideTimer = 1001;
constexpr int kVersionLabel = 1001, kControlLabel = 1003, kSessionLabel = 1011;
constexpr int kWarningText = 1001, kWarningYes = 1002, kWarningFilter = 1003, kWarningNo = 1004;
constexpr int kWarningWidth = 500, kWarningHeight = 150;

// Converts Windows-1252 bytes to UTF-16 in two passes, first for the length, then to fill; an
// empty or unconvertible text gives an empty string.
std::wstring Wide(const std::string& text) {
  std::wstring wide;
  const int length = MultiByteToWideChar(1252, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return wide;
  wide.resize(static_cast<std::size_t>(length));
  MultiByteToWideChar(1252, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

// One skinned bar button: command id, x and width in bar pixels, icon resource name, and the
// text-catalog key of its tooltip.
struct ButtonPlace {
  BarButton id;
  int x, width;
  const wchar_t* icon;
  const char* tip;
};
// The row runs left to right from x 320, each x being the previous x plus its width, e.g. lock at
// 480 with width 70 puts pause at 550; the record button is made apart as a round button.
constexpr ButtonPlace kButtons[] = {
    {BarButton::kParticipants, 320, 40, L"ICO_USER", "BUTUSERTIP"},
    {BarButton::kChangeDirection, 360, 40, L"ICO_CHANGEDIR", "BUTCHANGEDIRTIP"},
    {BarButton::kViewerPosition, 400, 40, L"ICO_EYE", "BUTSCROLLTIP"},
    {BarButton::kApplicationFilter, 440, 40, L"ICO_APPFILTER", "BUTAPPTIP"},
    {BarButton::kLock, 480, 70, L"ICO_LOCK", "F11TIP"},
    {BarButton::kPause, 550, 40, L"ICO_PAUSE", "PAUSETIP"},
    {BarButton::kExit, 590, 40, L"ICO_TERM", "EXITTIP"},
};

HICON NamedIcon(const wchar_t* name, int size) {
  // With LR_SHARED the icon is shared and never destroyed here, so the pause toggle can load the
  // same names again.
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), name, IMAGE_ICON, size, size, LR_SHARED));
}

HWND Child(HWND parent, const wchar_t* kind, const std::wstring& text, DWORD style, int x, int y, int w, int h,
           int id) {
  // A child's control id travels in the HMENU argument.
  return CreateWindowExW(0, kind, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

// The bar's window state; lives on the bar thread.
struct BarWindow {
  explicit BarWindow(SessionBar& bar_owner) : owner(bar_owner) {}
  SessionBar& owner;
  HWND bar = nullptr;
  HWND warning = nullptr;
  Consent consent = Consent::kNotAsked;
  bool paused = false;
  bool ended_by_user = false;
  bool direction_allowed = false;  // the own rights, as last asked
  int member_count = -1;
  ATOM hot_key = 0;
  ScopedBitmap background;
  HDC memory_dc = nullptr;
  HGDIOBJ previous_bitmap = nullptr;
  HFONT label_font = nullptr, small_font = nullptr, lock_font = nullptr, warning_font = nullptr;
  std::unique_ptr<RemoteViewDialog> remote_view;

  const SessionBarSetup& setup() const { return owner.setup_; }
  SessionBarHost& host() const { return *owner.host_; }
  std::int32_t Controller() const { return setup().controller ? setup().controller->load() : 0; }

  void Build();
  void BuildWarning();
  void ShowLockState();
  void ShowDirectionButton();
  void Slide();
  void OnLock();
  void OnCommand(int id);
  void OnWarningCommand(int id);
  void Release();
  void SetConsent(ConsentEvent event);
};

namespace {

// Null until WM_NCCREATE has stored the BarWindow pointer.
BarWindow* BarOf(HWND window) { return reinterpret_cast<BarWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA)); }

LRESULT CALLBACK BarProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  BarWindow* bar = BarOf(window);
  if (message == WM_NCCREATE) {
    // WM_NCCREATE carries the BarWindow passed as the last argument of CreateWindowExW; storing it
    // here makes it reachable for every later message, including WM_CREATE.
    bar = static_cast<BarWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(bar));
  }
  // Messages that come before WM_NCCREATE get default handling.
  if (!bar) return DefWindowProcW(window, message, wparam, lparam);
  // The terminate message is a runtime id from setup, so it is checked before the switch, whose
  // case labels must be constants; 0 means none is set. It counts as ended by the user.
  if (message != 0 && message == bar->setup().terminate_message) {
    Trace("session bar: ORVTERM received");
    bar->ended_by_user = true;
    DestroyWindow(window);
    return 0;
  }
  switch (message) {
    // Posted by Stop from another thread; destroying here runs WM_DESTROY, which ends the message
    // loop.
    case SessionBar::kCloseMessage:
      DestroyWindow(window);
      return 0;
    case SessionBar::kParticipantsChanged:
      bar->host().RenewNameTags();
      return 0;
    case SessionBar::kOwnRightsChanged:
      bar->ShowDirectionButton();
      return 0;
    case WM_TIMER:
      if (wparam == kSlideTimer) bar->Slide();
      return 0;
    case WM_HOTKEY:
      // F11 through the registered hot key does the same as the lock button.
      TraceStub("file transfer cancel by F11");  // no transfer runs yet: act as the lock button
      bar->OnLock();
      return 0;
    case WM_COMMAND:
      bar->OnCommand(LOWORD(wparam));
      return 0;
    case WM_DISPLAYCHANGE:
      Trace("session bar: the display changed to " + std::to_string(LOWORD(lparam)) + "x" +
            std::to_string(HIWORD(lparam)));
      bar->host().DisplayChanged();
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of wParam are used by the system, so they are masked off before
      // comparing.
      if ((wparam & 0xFFF0) == SC_SCREENSAVE) return 0;  // no screen saver while the bar exists
      break;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      // Owner-drawn children draw themselves: the item message goes back to the control it names.
      if (item && item->hwndItem) return SendMessageW(item->hwndItem, WM_DRAWITEM, wparam, lparam);
      break;
    }
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wparam);
      const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lparam));
      // Labels paint transparently over the background: the session label red, the version label
      // black, others in the skin colour; the null brush leaves the painted background alone.
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, id == kSessionLabel ? RGB(200, 0, 0) : id == kVersionLabel ? RGB(0, 0, 0) : SkinTextColour());
      return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
    }
    case WM_ERASEBKGND:
      // Erasing is skipped because WM_PAINT copies the whole 640 x 35 background bitmap over the
      // window.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      if (bar->memory_dc) BitBlt(dc, 0, 0, kBarWidth, kBarHeight, bar->memory_dc, 0, 0, SRCCOPY);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_DESTROY:
      // Release frees the bar's resources, then the quit message ends the GetMessage loop in Run.
      bar->Release();
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK WarningProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  BarWindow* bar = BarOf(window);
  if (message == WM_NCCREATE) {
    bar = static_cast<BarWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(bar));
  }
  if (!bar) return DefWindowProcW(window, message, wparam, lparam);
  switch (message) {
    case WM_COMMAND:
      bar->OnWarningCommand(LOWORD(wparam));
      return 0;
    case WM_CLOSE:
      // The close box does not agree: sharing stays held and the bar asks to end.
      bar->OnWarningCommand(kWarningNo);
      return 0;
    case WM_CTLCOLORSTATIC:
      SetBkMode(reinterpret_cast<HDC>(wparam), TRANSPARENT);
      SetTextColor(reinterpret_cast<HDC>(wparam), SkinTextColour());
      return reinterpret_cast<LRESULT>(SkinBackgroundBrush());
    case WM_DESTROY:
      // The pointer is cleared only if it still names this window, so later checks of warning see
      // no window.
      if (bar->warning == window) bar->warning = nullptr;
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

bool RegisterClasses() {
  // The warning class copies the bar settings but for its procedure, name and skin background
  // brush; a class already registered by an earlier bar in this process counts as success.
  WNDCLASSW bar_class = {};
  bar_class.lpfnWndProc = BarProc;
  bar_class.hInstance = GetModuleHandleW(nullptr);
  bar_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
  bar_class.lpszClassName = kBarClass;
  WNDCLASSW warning_class = bar_class;
  warning_class.lpfnWndProc = WarningProc;
  warning_class.hbrBackground = SkinBackgroundBrush();
  warning_class.lpszClassName = kWarningClass;
  const bool bar_ok = RegisterClassW(&bar_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  const bool warning_ok = RegisterClassW(&warning_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  return bar_ok && warning_ok;
}

}  // namespace

void BarWindow::Build() {
  const SessionBarSetup& s = setup();
  // A negative height asks for that character height in logical units; all fonts made here are
  // deleted in Release.
  label_font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, L"Arial");
  small_font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, L"Arial");
  lock_font = CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, L"Arial");
  if (s.show_version) {
    HWND version =
        Child(bar, L"STATIC", Wide(std::string("Version ") + kProgramVersion), 0, 55, 17, 70, 15, kVersionLabel);
    SendMessageW(version, WM_SETFONT, reinterpret_cast<WPARAM>(small_font), FALSE);
  }
  HWND control = Child(bar, L"STATIC", L"", SS_RIGHT, 180, 2, 100, 14, kControlLabel);
  // Until the member count is known the label shows only the blank and the session number.
  HWND session = Child(bar, L"STATIC", Wide(SessionLabel(0, true, "", s.session_number)), SS_RIGHT, 180, 17, 100, 14,
                       kSessionLabel);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(label_font), FALSE);
  SendMessageW(session, WM_SETFONT, reinterpret_cast<WPARAM>(label_font), FALSE);

  InitRRButtonClass();
  HWND record =
      CreateRRButton(bar, static_cast<int>(BarButton::kRecord), "", 295, 7, 21, 21, WS_VISIBLE, 0, FALSE, FALSE);
  // The image is named by a narrow string, as the round button takes Windows-1252 names.
  if (record) SendMessageW(record, kRrSetNormalImage, IMAGE_ICON, reinterpret_cast<LPARAM>("ICO_RECORD"));
  AddTooltip(bar, static_cast<int>(BarButton::kRecord), LookupText("SWITCHREC"));
  // The rights are read once here; ShowDirectionButton acts only when a later answer differs from
  // this one.
  direction_allowed = host().MayChangeDirection();
  if (!BarButtonShown(BarButton::kRecord, s.view_only, direction_allowed) && record) {
    ShowWindow(record, SW_HIDE);
  }
  for (const ButtonPlace& place : kButtons) {
    const int id = static_cast<int>(place.id);
    const bool lock = place.id == BarButton::kLock;
    // Each bar button is 33 pixels high; only the lock button carries the text F11 in its own font
    // with a 16-pixel icon, the others 32-pixel icons.
    HWND button = Child(bar, L"BUTTON", lock ? L"F11" : L"", BS_PUSHBUTTON, place.x, 0, place.width, 33, id);
    if (lock) SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(lock_font), FALSE);
    MakeSkinnedButton(bar, id);
    SendMessageW(button, kSkinButtonNoFocusLook, 1, 0);
    if (lock) SendMessageW(button, kSkinButtonSmallIcon, 1, 0);
    SendMessageW(button, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(NamedIcon(place.icon, lock ? 16 : 32)));
    AddTooltip(bar, id, LookupText(place.tip));
    // Buttons are created for everyone and hidden by the rules, so GetDlgItem still finds them
    // when rights change.
    if (!BarButtonShown(place.id, s.view_only, direction_allowed)) ShowWindow(button, SW_HIDE);
  }

  background = LoadShiftedBitmap(L"BMP_BACKGROUND_SERVER");
  HDC screen = GetDC(nullptr);
  memory_dc = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  // The previous bitmap is kept so that Release can select it back before the DC is deleted.
  if (memory_dc && background) previous_bitmap = SelectObject(memory_dc, background.Get());

  // A 17-pixel straight strip combined with a round rectangle gives a straight top and rounded
  // bottom corners.
  HRGN region = CreateRectRgn(0, 0, kBarWidth, kBarRegionRectHeight);
  HRGN round =
      CreateRoundRectRgn(0, 0, kBarRegionRoundRight, kBarRegionRoundBottom, kBarRegionCorner, kBarRegionCorner);
  CombineRgn(region, region, round, RGN_OR);
  DeleteObject(round);
  if (!SetWindowRgn(bar, region, TRUE)) DeleteObject(region);  // the window owns it once set

  // The tick count makes the atom name differ between bars, giving each hot key an id of its own.
  const std::string atom_name = "ORV Hotkey" + std::to_string(GetTickCount());
  hot_key = GlobalAddAtomA(atom_name.c_str());
  // When the key cannot be registered, only the lock button changes control.
  if (hot_key && !RegisterHotKey(bar, hot_key, 0, VK_F11)) Trace("session bar: F11 is taken by another program");
  SetTimer(bar, kSlideTimer, kBarTimerMs, nullptr);
  ShowLockState();
}

// Creates the share question as a topmost top-level window centred on the primary screen, passing
// this BarWindow so that WarningProc finds it.
void BarWindow::BuildWarning() {
  const SessionBarSetup& s = setup();
  const int x = (GetSystemMetrics(SM_CXSCREEN) - kWarningWidth) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - kWarningHeight) / 2;
  warning = CreateWindowExW(WS_EX_TOPMOST, kWarningClass, Wide(LookupText("SHAREDESK")).c_str(),
                            WS_POPUP | WS_CAPTION | WS_SYSMENU, x, y, kWarningWidth, kWarningHeight, nullptr, nullptr,
                            GetModuleHandleW(nullptr), this);
  // Without the window the consent stays asking, so sharing stays held until the bar ends.
  if (!warning) {
    Trace("share-desktop warning: could not be created; sharing stays held");
    return;
  }
  warning_font = MakeDialogFont(9, false);
  // A text from setup replaces the catalog's default warning.
  const std::string text = s.warning_text.empty() ? LookupText("SHAREWARNING") : s.warning_text;
  struct Item {
    int id;
    const wchar_t* kind;
    std::string text;
    int x, y, w, h;
  } const items[] = {
      {kWarningText, L"STATIC", text, 5, 5, 490, 90},
      {kWarningYes, L"BUTTON", LookupText("BUTYES"), 160, 100, 90, 30},
      {kWarningFilter, L"BUTTON", LookupText("APPFILTER"), 260, 100, 130, 30},
      {kWarningNo, L"BUTTON", LookupText("BUTNO"), 400, 100, 90, 30},
  };
  // Client coordinates: the frame is added around the 500 x 150 client area.
  RECT outer = {0, 0, kWarningWidth, kWarningHeight};
  AdjustWindowRectEx(&outer, WS_POPUP | WS_CAPTION | WS_SYSMENU, FALSE, WS_EX_TOPMOST);
  SetWindowPos(warning, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (const Item& item : items) {
    // The static text takes no tab stop and the three buttons do, so IsDialogMessageW in Run can
    // move between them.
    HWND control = Child(warning, item.kind, Wide(item.text), item.id == kWarningText ? 0 : BS_PUSHBUTTON | WS_TABSTOP,
                         item.x, item.y, item.w, item.h, item.id);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(warning_font), FALSE);
  }
  ApplySkinnedFrame(warning);
  for (int id : {kWarningYes, kWarningFilter, kWarningNo}) MakeSkinnedButton(warning, id);
  AddTooltip(warning, kWarningYes, LookupText("BUTYESTIP"));
  AddTooltip(warning, kWarningFilter, LookupText("APPFILTERTIP"));
  AddTooltip(warning, kWarningNo, LookupText("BUTNOTIP"));
  ShowWindow(warning, SW_SHOW);
  BringToForeground(warning);
}

// Moves the consent by one event, sets the run's confirmed flag on entering a confirming state,
// and releases the hold that Start took once the new state no longer holds.
void BarWindow::SetConsent(ConsentEvent event) {
  consent = NextConsent(consent, event);
  if (ConsentConfirms(consent) && setup().sharing_confirmed) setup().sharing_confirmed->store(true);
  if (setup().consent && !ConsentHolds(consent)) setup().consent->Release();
}

void BarWindow::OnWarningCommand(int id) {
  // Yes confirms, closes the question and tells the host on a helper thread so the bar keeps
  // pumping messages.
  if (id == kWarningYes) {
    Trace("share-desktop warning: Yes");
    TraceStub("application filter reset to share everything");
    SetConsent(ConsentEvent::kYes);
    if (warning) DestroyWindow(warning);
    owner.RunOffBar([this] { host().SharingAgreed(); });
  } else if (id == kWarningFilter) {
    Trace("share-desktop warning: application filter");
    SetConsent(ConsentEvent::kApplicationFilter);
    if (warning) DestroyWindow(warning);
    // The filter dialog comes later; its stand-in closes at once, which is
    // when sharing starts.
    TraceStub("application filter dialog");
    SetConsent(ConsentEvent::kFilterClosed);
    owner.RunOffBar([this] { host().SharingAgreed(); });
  } else if (id == kWarningNo) {
    Trace("share-desktop warning: No");
    SetConsent(ConsentEvent::kNo);
    if (warning) DestroyWindow(warning);
    PostMessageW(bar, WM_COMMAND, static_cast<WPARAM>(BarButton::kExit), 0);
  }
}

void BarWindow::ShowLockState() {
  const std::int32_t controller = Controller();
  // The lock button shows pressed only while control is locked (id 0).
  SendDlgItemMessageW(bar, static_cast<int>(BarButton::kLock), kSkinButtonShowPressed, controller == 0 ? 1 : 0, 0);
  SetDlgItemTextW(bar, kControlLabel, Wide(LookupText(ControlLabelKey(controller))).c_str());
  InvalidateRect(bar, nullptr, TRUE);
}

void BarWindow::ShowDirectionButton() {
  // Runs on the posted rights change; an unchanged answer does nothing.
  const bool allowed = host().MayChangeDirection();
  if (allowed == direction_allowed) return;
  direction_allowed = allowed;
  const bool shown = BarButtonShown(BarButton::kChangeDirection, setup().view_only, allowed);
  // SW_SHOWNA shows the button without activating it.
  ShowWindow(GetDlgItem(bar, static_cast<int>(BarButton::kChangeDirection)), shown ? SW_SHOWNA : SW_HIDE);
  InvalidateRect(bar, nullptr, TRUE);
  Trace(std::string("session bar: change-direction button ") + (shown ? "shown" : "hidden"));
}

// Called on each slide tick: moves the bar by NextBarTop and refreshes the session label when the
// member count changed.
void BarWindow::Slide() {
  POINT pointer = {};
  GetCursorPos(&pointer);
  HWND under = WindowFromPoint(pointer);
  // The pointer counts as on the bar over the bar itself or any of its children, such as its
  // buttons.
  const bool on_bar = under == bar || (under && IsChild(bar, under));
  RECT place = {};
  GetWindowRect(bar, &place);
  const int top = NextBarTop(place.top, on_bar);
  if (top != place.top) {
    // Each move also places the bar at the top of the topmost windows.
    SetWindowPos(bar, HWND_TOPMOST, place.left, top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  }
  const int members = host().MemberCount();
  // member_count starts at -1, so the first tick always fills the label.
  if (members != member_count) {
    const std::vector<BarParticipant> others = host().OtherParticipants();
    // The partner's name is that of the first other participant, used only with exactly two
    // members.
    const std::string name = members == 2 && !others.empty() ? others[0].name : std::string();
    SetDlgItemTextW(bar, kSessionLabel,
                    Wide(SessionLabel(members, setup().session_owner && setup().session_owner->load(), name,
                                      setup().session_number))
                        .c_str());
    InvalidateRect(bar, nullptr, TRUE);
    member_count = members;
  }
}

// Turns the lock button or F11 into a new controller id, from the rules directly or through a
// popup menu of the other participants, then stores it, updates the bar and reports it to the
// host.
void BarWindow::OnLock() {
  // A copy: the participant lock is never held while the menu is open.
  const std::vector<BarParticipant> others = host().OtherParticipants();
  std::vector<std::int32_t> ids;
  for (const BarParticipant& p : others) ids.push_back(p.id);
  LockStep step = LockButtonStep(setup().view_only, Controller(), ids);
  if (step.open_menu) {
    HMENU menu = CreatePopupMenu();
    for (const BarParticipant& p : others) {
      // Each item's command is 4000 plus the id, which LockMenuStep decodes and checks against the
      // same id list.
      AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(kMenuControlFor + p.id),
                  Wide(LookupText("ALLOWCTLFOR", p.name)).c_str());
    }
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kMenuControlEveryone, Wide(LookupText("ALLOWCTLALL")).c_str());
    AppendMenuW(menu, MF_STRING, kMenuControlLocked, Wide(LookupText("LOCKCTLALL")).c_str());
    RECT button = {};
    GetWindowRect(GetDlgItem(bar, static_cast<int>(BarButton::kLock)), &button);
    // The slide timer stops while the menu tracks, and the bar is made foreground so the menu
    // closes on a click elsewhere.
    KillTimer(bar, kSlideTimer);
    SetForegroundWindow(bar);
    // TPM_RETURNCMD returns the chosen command instead of posting WM_COMMAND, and 0 when the menu
    // is dismissed.
    const int command =
        static_cast<int>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, (button.left + button.right) / 2,
                                        (button.top + button.bottom) / 2, 0, bar, nullptr));
    SetTimer(bar, kSlideTimer, kBarTimerMs, nullptr);
    DestroyMenu(menu);
    step = LockMenuStep(command, ids);
  }
  // The id is stored even for no choice, so dismissing the menu leaves control locked.
  if (setup().controller) setup().controller->store(step.controller_id);
  if (step.recreate_name_tags) host().RenewNameTags();
  Trace("session bar: controller id " + std::to_string(step.controller_id));
  ShowLockState();
  host().ReportController(step.controller_id);
}

void BarWindow::OnCommand(int id) {
  switch (static_cast<BarButton>(id)) {
    case BarButton::kExit:
      // Exit ends the bar only if the host confirms; a refused exit after No sets the consent back
      // to asking and shows the question again.
      if (host().ConfirmTermination()) {
        ended_by_user = true;
        DestroyWindow(bar);
      } else if (consent == Consent::kDeclined) {
        SetConsent(ConsentEvent::kTerminationDeclined);
        BuildWarning();
      }
      return;
    case BarButton::kLock:
      OnLock();
      return;
    case BarButton::kPause: {
      paused = !paused;
      // The toggled value is copied so the helper thread never reads the member.
      const bool pause = paused;
      HWND button = GetDlgItem(bar, id);
      SendMessageW(button, WM_SETICON, ICON_BIG,
                   reinterpret_cast<LPARAM>(NamedIcon(pause ? L"ICO_PLAY" : L"ICO_PAUSE", 32)));
      SendMessageW(button, kSkinButtonShowPressed, pause ? 1 : 0, 0);
      owner.RunOffBar([this, pause] { host().PauseCapture(pause); });
      return;
    }
    case BarButton::kChangeDirection:
      owner.RunOffBar([this] { host().ChangeDirection(); });
      return;
    case BarButton::kRecord:
      TraceStub("session recording from the bar");
      return;
    case BarButton::kParticipants:
      host().OpenCollaboration();
      return;
    case BarButton::kViewerPosition:
      // The remote view dialog is made once and reused; its work also runs on helper threads.
      if (!remote_view) {
        remote_view = std::make_unique<RemoteViewDialog>(
            host().RemoteView(), [this](std::function<void()> work) { owner.RunOffBar(std::move(work)); });
      }
      remote_view->Show();
      return;
    case BarButton::kApplicationFilter:
      TraceStub("application filter dialog");
      return;
  }
}

void BarWindow::Release() {
  if (warning) {
    // Ending the bar never agrees to share: the question's No without the
    // Exit it would post.
    SetConsent(ConsentEvent::kBarEnded);
    DestroyWindow(warning);
  }
  // Timer, hot key and atom, memory DC, background and fonts are undone in that order, each handle
  // zeroed after.
  if (remote_view) remote_view->Close();
  KillTimer(bar, kSlideTimer);
  if (hot_key) {
    UnregisterHotKey(bar, hot_key);
    GlobalDeleteAtom(hot_key);
    hot_key = 0;
  }
  if (memory_dc) {
    if (previous_bitmap) SelectObject(memory_dc, previous_bitmap);
    DeleteDC(memory_dc);
    memory_dc = nullptr;
  }
  // Assigning an empty ScopedBitmap lets the background go only after it was selected out of the
  // memory DC.
  background = ScopedBitmap();
  for (HFONT* font : {&label_font, &small_font, &lock_font, &warning_font}) {
    if (*font) DeleteObject(*font);
    *font = nullptr;
  }
}

// The bar thread and helpers use this object, so they are stopped before it goes.
SessionBar::~SessionBar() { Stop(); }

void SessionBar::Start(const SessionBarSetup& setup, SessionBarHost& host) {
  // A running bar is closed and joined before the new setup is copied.
  Stop();
  setup_ = setup;
  host_ = &host;
  // Decided before the bar reports ready, so that capture, which starts
  // after the bar, finds the hold in place.
  if (setup_.warning_due && setup_.consent) setup_.consent->Hold();
  ready_.Reset();
  // Run sets ready_ after the window is built or has failed; Start returns after the wait whether
  // or not it was set.
  thread_ = std::thread([this] { Run(); });
  if (!ready_.Wait(kReadyWaitMs)) Trace("session bar: not ready within 15 s, the showing loop goes on");
}

void SessionBar::Stop() {
  if (thread_.joinable()) {
    // Posting the close message ends the bar's loop, which lets join return.
    if (void* window = window_.load()) PostMessageW(static_cast<HWND>(window), kCloseMessage, 0, 0);
    thread_.join();
    window_ = nullptr;
  }
  // Helpers are taken out under the lock and joined outside it, so joining never waits while
  // holding helpers_lock_.
  std::vector<std::thread> helpers;
  {
    std::lock_guard<std::mutex> lock(helpers_lock_);
    helpers.swap(helpers_);
  }
  for (std::thread& helper : helpers) helper.join();
}

void SessionBar::PostParticipantsChanged() {
  // Posts from other threads are dropped while no bar window is published.
  if (void* window = window_.load()) PostMessageW(static_cast<HWND>(window), kParticipantsChanged, 0, 0);
}

void SessionBar::PostOwnRightsChanged() {
  if (void* window = window_.load()) PostMessageW(static_cast<HWND>(window), kOwnRightsChanged, 0, 0);
}

// Each piece of work gets a thread of its own, joined only in Stop.
void SessionBar::RunOffBar(std::function<void()> work) {
  std::lock_guard<std::mutex> lock(helpers_lock_);
  helpers_.emplace_back(std::move(work));
}

void SessionBar::Run() {
  // COM is initialised for the bar thread and uninitialised at its end.
  CoInitialize(nullptr);
  BarWindow state(*this);
  // The first consent state follows warning_due, matching the hold that Start took.
  state.consent = setup_.warning_due ? Consent::kAsking : Consent::kNotAsked;
  if (!setup_.warning_due) TraceStub("application filter reset to share everything");
  HWND bar = nullptr;
  if (RegisterClasses()) {
    bar = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kBarClass, Wide(setup_.title).c_str(), WS_POPUP,
                          BarLeft(GetSystemMetrics(SM_CXSCREEN)), 0, kBarWidth, kBarHeight, nullptr, nullptr,
                          GetModuleHandleW(nullptr), &state);
  }
  state.bar = bar;
  if (bar) {
    // Posts are taken from here on: a change of the own rights while the
    // bar is built waits in the queue and is asked again after Build.
    window_ = bar;
    state.Build();
    ShowWindow(bar, SW_SHOWNOACTIVATE);
    Trace("session bar: shown");
  } else {
    Trace("session bar: could not be created");
  }
  ready_.Set();
  if (bar) {
    // The question is built after ready is signalled, so Start is not kept waiting for it.
    if (state.consent == Consent::kAsking) state.BuildWarning();
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      // IsDialogMessageW gives the question its keyboard navigation, such as Tab between its
      // buttons.
      if (state.warning && IsDialogMessageW(state.warning, &message)) continue;
      if (state.remote_view && state.remote_view->PreTranslate(message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  // The host hears of a bar ended by the user only after the loop ends, on the bar thread.
  if (state.ended_by_user) host_->BarEndedByUser();
  CoUninitialize();
}

}  // namespace orv
