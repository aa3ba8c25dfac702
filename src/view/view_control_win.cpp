/*
 * Turns the view window's mouse and keyboard messages into input for the shown machine through
 * input_, which has a thread of its own between Start and Stop. map_ maps points to remote pixels,
 * and a negative x means outside the remote screen. The window procedure calls Handle, which
 * reports whether it consumed a message. Two timers repair held keys and detect the pointer
 * leaving the view. The tools menu and the input-lock button send actions through input_ or
 * commands through setup_.
 */
#include "view/view_control_win.h"

#include <objbase.h>
#include <windowsx.h>

#include <string>

#include "base/clock.h"
#include "base/trace.h"
#include "text/text_catalog.h"

namespace orv {

namespace {

// How often held keys are checked against the keyboard.
constexpr UINT kKeyRepairMs = 1'000;
// The poll period, while the pointer is over the view, for finding when it leaves.
constexpr UINT kPointerLeaveMs = 50;

// Tools menu items.
constexpr int kMenuFileTransfer = 2101;
constexpr int kMenuHideDesktop = 2102;
constexpr int kMenuAltTab = 2103;
constexpr int kMenuCtrlEsc = 2104;
constexpr int kMenuSecureAttention = 2105;
constexpr int kMenuTaskManager = 2106;
constexpr int kMenuInputLock = 2107;

constexpr std::int32_t kLockOnCommand = 15;
constexpr std::int32_t kLockOffCommand = 16;

// On flags are sent as -1, off flags as 0.
std::int32_t FlagValue(bool on) { return on ? -1 : 0; }

}  // namespace

ViewControl::ViewControl(const ViewControlSetup& setup, std::function<std::int32_t()> shown,
                         std::function<ViewPoint(POINT)> map)
    : setup_(setup),
      shown_(std::move(shown)),
      map_(std::move(map)),
      input_(SystemClock(), {[this] {
                               // The target is read at each call, so the shown value, playback and
                               // view-only state are current. An empty view_only counts as not
                               // view-only.
                               InputTarget target;
                               target.shown = shown_();
                               target.playback = setup_.playback;
                               target.view_only = setup_.view_only && setup_.view_only();
                               return target;
                             },
                             setup.send_input, setup.send_action, setup.throttle}),
      input_locked_(setup.input_locked_at_start) {}

ViewControl::~ViewControl() { Stop(); }

void ViewControl::Start(HWND window) {
  window_ = window;
  // The input thread initialises COM at its start and releases it at its end.
  input_.Start([] { CoInitialize(nullptr); }, [] { CoUninitialize(); });
  SetTimer(window, kKeyRepairTimer, kKeyRepairMs, nullptr);
}

void ViewControl::Stop() {
  // With a window started, both timers are killed and every held key and button is sent up before
  // the input thread stops.
  if (window_) {
    KillTimer(window_, kKeyRepairTimer);
    KillTimer(window_, kPointerLeaveTimer);
    input_.ReleaseAll();
  }
  input_.Stop();
  window_ = nullptr;
}

ViewPoint ViewControl::MapMessagePoint(LPARAM lparam) const {
  return map_(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
}

// A button goes at its own position; an up outside the remote screen (the
// pointer was captured there) goes at the last button's position, so that
// no button stays down on the shown machine.
void ViewControl::OnButton(UINT message, LPARAM lparam) {
  // The button defaults to left and the action to down. Up and double-click messages set the
  // action; right and middle messages set the button.
  PointerButton button = PointerButton::kLeft;
  ButtonAction action = ButtonAction::kDown;
  switch (message) {
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      action = ButtonAction::kUp;
      break;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
      action = ButtonAction::kDoubleClick;
      break;
    default:
      break;
  }
  if (message == WM_RBUTTONDOWN || message == WM_RBUTTONUP || message == WM_RBUTTONDBLCLK) {
    button = PointerButton::kRight;
  } else if (message == WM_MBUTTONDOWN || message == WM_MBUTTONUP || message == WM_MBUTTONDBLCLK) {
    button = PointerButton::kMiddle;
  }
  ViewPoint point = MapMessagePoint(lparam);
  if (action == ButtonAction::kUp) {
    // An up outside the remote screen uses the last button's point.
    if (point.x < 0) point = last_button_point_;
    // Capture is released only once no mouse button is down (the high bit of GetKeyState), so the
    // ups of other buttons still reach the view.
    if ((GetKeyState(VK_LBUTTON) & 0x8000) == 0 && (GetKeyState(VK_RBUTTON) & 0x8000) == 0 &&
        (GetKeyState(VK_MBUTTON) & 0x8000) == 0) {
      ReleaseCapture();
    }
  } else {
    // Downs and double clicks capture the pointer, so their up arrives even outside the window.
    SetCapture(window_);
  }
  // A down outside the remote screen is not sent and leaves last_button_point_ unchanged.
  if (point.x < 0) return;
  last_button_point_ = point;
  input_.Button(point, button, action);
}

void ViewControl::OnPointerLeaveTimer() {
  POINT pointer{};
  GetCursorPos(&pointer);
  HWND under = WindowFromPoint(pointer);
  // The pointer over the view or its parent counts as still inside. Anywhere else, the timer stops
  // and a WM_MOUSELEAVE is posted.
  if (under == window_ || (under && GetParent(window_) == under)) return;
  KillTimer(window_, kPointerLeaveTimer);
  PostMessageA(window_, WM_MOUSELEAVE, 0, 0);
}

bool ViewControl::Handle(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  result = 0;
  switch (message) {
    case WM_MOUSEMOVE:
      // Moves made while the view is not in front are swallowed and not sent.
      if (!Foreground()) return true;
      // Each move restarts the 50 ms leave timer.
      SetTimer(window_, kPointerLeaveTimer, kPointerLeaveMs, nullptr);
      input_.Move(MapMessagePoint(lparam));
      return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
      OnButton(message, lparam);
      return true;
    case WM_MOUSEWHEEL: {
      // Uses the current cursor position, made client-relative and not taken from lparam. The
      // 16-bit cast keeps the delta's sign, so -120 passes as -120.
      POINT pointer{};
      GetCursorPos(&pointer);
      ScreenToClient(window_, &pointer);
      input_.Wheel(map_(pointer), static_cast<std::int16_t>(GET_WHEEL_DELTA_WPARAM(wparam)));
      return true;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // A key pressed while another window is in front is not ours.
      if (Foreground()) input_.Key(static_cast<std::uint16_t>(wparam), static_cast<std::uint32_t>(lparam), false);
      // Key messages return false, so default processing still runs.
      return false;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      // Ups are always sent, in front or not, so a key pressed here never stays down on the shown
      // machine.
      input_.Key(static_cast<std::uint16_t>(wparam), static_cast<std::uint32_t>(lparam), true);
      return false;
    case WM_ACTIVATE:
      // Whatever is held now is let go on the shown machine: its ups will
      // reach another window.
      if (LOWORD(wparam) == WA_INACTIVE) {
        const std::size_t released = input_.ReleaseAll();
        if (released > 0) Trace("view: deactivated, " + std::to_string(released) + " held keys sent up");
      }
      return false;
    case WM_TIMER:
      if (wparam == kKeyRepairTimer) {
        // The callback tells whether a key is down on the keyboard right now (the high bit of
        // GetAsyncKeyState).
        input_.ReleaseReleased([](std::uint16_t key) { return (GetAsyncKeyState(key) & 0x8000) != 0; });
        return true;
      }
      if (wparam == kPointerLeaveTimer) {
        OnPointerLeaveTimer();
        return true;
      }
      return false;
    case WM_MOUSELEAVE:
      // Consumed, with nothing sent.
      return true;
    case WM_SETCURSOR:
      // The menu is the user's, not the shown machine's: the plain arrow.
      if (!menu_open_) return false;
      SetCursor(LoadCursor(nullptr, IDC_ARROW));
      result = TRUE;
      return true;
    default:
      return false;
  }
}

void ViewControl::ShowToolsMenu(HWND button) {
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  // An empty is_master counts as not master; privileged means master or a service client.
  const bool master = setup_.is_master && setup_.is_master();
  const bool privileged = master || setup_.service_client;
  if (setup_.file_transfer_allowed && setup_.file_transfer_allowed()) {
    AppendMenuA(menu, MF_STRING, kMenuFileTransfer, (LookupText("FTRANSTIP") + " ...").c_str());
  }
  AppendMenuA(menu, MF_STRING | (hide_desktop_ ? MF_CHECKED : 0), kMenuHideDesktop, LookupText("HIDEDESKTOP").c_str());
  // The keys submenu exists only when privileged, and its secure attention item only for a service
  // client.
  HMENU keys = privileged ? CreatePopupMenu() : nullptr;
  if (keys) {
    AppendMenuA(keys, MF_STRING, kMenuAltTab, LookupText("ALTTAB").c_str());
    AppendMenuA(keys, MF_STRING, kMenuCtrlEsc, LookupText("CTRLESC").c_str());
    if (setup_.service_client) AppendMenuA(keys, MF_STRING, kMenuSecureAttention, LookupText("CTRLALTDEL").c_str());
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(keys), LookupText("SENDKEYBKEYS").c_str());
  }
  if (privileged) AppendMenuA(menu, MF_STRING, kMenuTaskManager, LookupText("STARTTASKMAN").c_str());
  if (setup_.service_client) {
    AppendMenuA(menu, MF_STRING | (input_locked_ ? MF_CHECKED : 0), kMenuInputLock,
                LookupText("LOCKREMOTESCREEN").c_str());
  }
  RECT place{};
  // The menu opens at the button's bottom-left corner, or at (0, 0) without a button.
  if (button) GetWindowRect(button, &place);
  // menu_open_ makes WM_SETCURSOR show the arrow while TrackPopupMenu runs its own loop.
  menu_open_ = true;
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
  Trace("view: tools menu open");
  // With TPM_RETURNCMD the chosen id comes back and no WM_COMMAND is sent. A menu closed without a
  // choice returns 0, which OnMenuChoice ignores.
  const int chosen = static_cast<int>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_TOPALIGN,
                                                     place.left, place.bottom, 0, window_, nullptr));
  menu_open_ = false;
  DestroyMenu(menu);  // the submenu with it
  Trace("view: tools menu closed, item " + std::to_string(chosen));
  OnMenuChoice(chosen);
}

void ViewControl::OnMenuChoice(int id) {
  switch (id) {
    case kMenuFileTransfer:
      if (setup_.open_file_transfer) setup_.open_file_transfer();
      break;
    case kMenuHideDesktop:
      // The toggles flip the local state first and then send its new value, so the next menu's
      // check mark matches what was sent.
      hide_desktop_ = !hide_desktop_;
      input_.SendAction({kActionHideDesktop, FlagValue(hide_desktop_)});
      break;
    case kMenuAltTab:
      input_.SendAction({kActionPressKeys, kPressAltTab});
      break;
    case kMenuCtrlEsc:
      input_.SendAction({kActionPressKeys, kPressCtrlEsc});
      break;
    case kMenuSecureAttention:
      input_.SendAction({kActionPressKeys, kPressSecureAttention});
      break;
    case kMenuTaskManager:
      input_.SendAction({kActionTaskManager, 0});
      break;
    case kMenuInputLock:
      input_locked_ = !input_locked_;
      input_.SendAction({kActionInputLock, FlagValue(input_locked_)});
      break;
    default:
      break;
  }
}

// Shares input_locked_ with the menu item but goes through send_lock_command, using command 15 or
// 16, and sets the button's check to match.
void ViewControl::ToggleInputLock(HWND button) {
  input_locked_ = !input_locked_;
  if (button) SendMessageA(button, BM_SETCHECK, input_locked_ ? BST_CHECKED : BST_UNCHECKED, 0);
  Trace(std::string("view: input lock ") + (input_locked_ ? "on" : "off"));
  if (setup_.send_lock_command) setup_.send_lock_command(input_locked_ ? kLockOnCommand : kLockOffCommand);
}

}  // namespace orv
