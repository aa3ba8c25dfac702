#pragma once
// The view window's remote control: it turns the window's pointer, button,
// wheel and key messages into input for the shown participant
// (input_sender.h), runs the pointer thread, repairs stuck keys once a
// second, sends every held key up when the window is deactivated, and owns
// the tools menu (special actions), the F12 button and the input-lock
// button of the toolbar.
//
// Threads: everything on the view window's thread, except the pointer
// thread that ViewInput runs (COM initialised on it). The setup's send
// functions are called from both; the rest from the window's thread only.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "base/byte_io.h"
#include "view/input_sender.h"

namespace orv {

struct ViewControlSetup {
  bool playback = false;
  bool service_client = false;  // started as a service's client
  bool input_locked_at_start = false;
  std::function<bool()> view_only;  // the participant may only watch
  std::function<bool()> is_master;  // the own master flag, as it is now
  std::function<bool()> file_transfer_allowed;
  std::function<void(ByteView event, std::uint8_t participant)> send_input;
  std::function<void(ByteView action)> send_action;  // to every participant
  std::function<void()> throttle;                    // the send queue's pacing
  // Control command 15 (lock on) or 16 (off) to every other participant.
  std::function<void(std::int32_t command)> send_lock_command;
  std::function<void()> open_file_transfer;
};

// Toolbar buttons and menu items of the view's remote control.
inline constexpr int kToolsButton = 1006;
inline constexpr int kSecureKeyButton = 1016;
inline constexpr int kInputLockButton = 1017;
inline constexpr UINT_PTR kKeyRepairTimer = 3007;
inline constexpr UINT_PTR kPointerLeaveTimer = 9999;

class ViewControl {
 public:
  // `shown` answers the participant whose screen is shown (-1 none);
  // `map` a client point's remote pixel ((-1, -1) off the screen). Both
  // outlive this object; `shown` is asked on the pointer thread too.
  ViewControl(const ViewControlSetup& setup, std::function<std::int32_t()> shown, std::function<ViewPoint(POINT)> map);
  ~ViewControl();
  ViewControl(const ViewControl&) = delete;
  ViewControl& operator=(const ViewControl&) = delete;

  void Start(HWND window);
  void Stop();

  // One message of the view window: true when it was consumed here (its
  // result in `result`); key messages are sent and still passed on.
  bool Handle(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);

  void ShowToolsMenu(HWND button);
  void ToggleInputLock(HWND button);
  void SendSecureKey() { input_.SendKey(F12DownEvent()); }
  bool MenuOpen() const { return menu_open_; }

 private:
  bool Foreground() const { return GetForegroundWindow() == window_; }
  ViewPoint MapMessagePoint(LPARAM lparam) const;
  void OnButton(UINT message, LPARAM lparam);
  void OnPointerLeaveTimer();
  void OnMenuChoice(int id);

  const ViewControlSetup& setup_;
  std::function<std::int32_t()> shown_;
  std::function<ViewPoint(POINT)> map_;
  ViewInput input_;
  HWND window_ = nullptr;
  ViewPoint last_button_point_;
  bool menu_open_ = false;
  bool hide_desktop_ = false;
  // The shown side's input lock, as this view last set it (by the tools
  // menu's action 4 or the toolbar's commands 15 and 16).
  bool input_locked_ = false;
};

}  // namespace orv
