#pragma once
// The remote view window: shows the viewing side's shown screen
// (view_screens.h) one to one with scrolling or stretched by the zoom
// scaler, framed or full screen, with a toolbar panel at its left edge (pin,
// zoom, full screen, colour depth, end, and the status line) that slides
// out of the way unless pinned. It reports its view state every 500 ms when
// it changed, obeys ForceViewMode, and watches the link: 13 s without
// incoming data show CONNBROKEN and make the pin blink. It marks the shown
// participant's pointer with an inverting cross and, while this viewer may
// control, takes that participant's pointer shape as its own over the
// client area.
//
// Threads: Start and Stop on the session loop's thread; the window lives on
// a thread of its own with its own message loop. NotifyScreens,
// NotifyDataArrived, OwnRightsChanged, ForceMode and OnCursorMessage only store and post to
// the window, from any thread (the receive thread among them), and never
// wait; cursors are made, set and destroyed on the window's thread only. Every callback of the
// setup runs on the window's thread.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/byte_io.h"
#include "base/event.h"
#include "screen/cursor_messages.h"
#include "view/status_line.h"
#include "view/view_control_win.h"
#include "view/view_screens.h"

namespace orv {

struct ViewWindowSetup {
  std::string caption;
  bool start_zoomed = false;   // the setting "startzoom"
  std::int32_t own_id = 0;     // the participant id in view-state reports
  UINT terminate_message = 0;  // the registered "ORVTERM" message: destroys the window at once
  std::function<StatusInputs()> status;
  // Both send without waiting for an acknowledgement.
  std::function<void(ByteView view_state)> send_view_state;
  std::function<void(std::int32_t command)> send_depth_command;  // 12, 13 or 14 to every other participant
  // Called once, as the window first paints: in a session of more than two
  // the showing side may have sent its screen before this viewer listened,
  // so every other participant is asked for it again (without waiting).
  std::function<void()> first_paint;
  // The round pin button, child `id` of `panel`; and its alert colours on or off.
  std::function<HWND(HWND panel, int id, const char* caption)> make_pin;
  std::function<void(HWND pin, bool alert)> colour_pin;
  // The Users button: brings up the collaboration window (posts only).
  std::function<void()> open_collaboration;
  // The system menu's "Public Chat": brings up the public chat window (posts only).
  std::function<void()> open_public_chat;
  // Files dropped on the window (their full paths): copied to the shown
  // side's desktop when file transfer is allowed and the session has two
  // participants (posts only).
  std::function<void(std::vector<std::string> paths)> files_dropped;
  // Asked before the user's close ends viewing; true: close.
  std::function<bool(HWND window)> confirm_end;
  // The window ended by itself (the user, "ORVTERM"), not by Stop.
  std::function<void()> on_user_end;
  // Remote control: the input sent to the shown participant, the tools menu.
  ViewControlSetup control;
  // Whether this viewer may control the shown participant (a showing
  // participant whose controller is this one or everyone); asked on the
  // status timer and when a shape arrives.
  std::function<bool()> may_control;
  // The name of a participant from the session's participant list; "" when
  // it is not known (its screen then gets no selection button).
  std::function<std::string(std::int32_t id)> participant_name;
  // Whether the change-direction button is in the toolbar's set: the own
  // rights allow a change of direction and the participant does not only
  // watch. Asked when the window is made and after OwnRightsChanged; must
  // not wait.
  std::function<bool()> may_change_direction;
  // The change-direction button was pressed; hands the change over to
  // another thread and returns at once (the change closes this window).
  std::function<void()> change_direction;
};

// What the receive thread hands to the window about the shown
// participant's pointer: the latest position and the latest shape not yet
// taken.
struct RemotePointerInbox {
  std::mutex lock;
  std::optional<ViewPoint> position;
  std::optional<CursorMessage> shape;
};

// Private messages of the view window.
inline constexpr UINT kViewScreensChanged = 15030;
inline constexpr UINT kViewCursorShape = 15031;
inline constexpr UINT kViewForceMode = 15032;  // wParam 1: zoom, 0: scroll
inline constexpr UINT kViewDataArrived = 15033;
inline constexpr UINT kViewCursorMoved = 15034;
inline constexpr UINT kViewOwnRights = 15035;
inline constexpr UINT kViewToolsEnabled = 15036;  // wParam 1: enabled, 0: disabled
inline constexpr UINT kViewEndSession = 5027;

class ViewWindow {
 public:
  // `screens` outlives the window.
  explicit ViewWindow(ViewScreens& screens);
  ~ViewWindow();
  ViewWindow(const ViewWindow&) = delete;
  ViewWindow& operator=(const ViewWindow&) = delete;

  // Shows the window; returns once it is up (false when it could not be made).
  bool Start(ViewWindowSetup setup);
  // Closes the window (without on_user_end) and joins its thread.
  void Stop();

  void NotifyScreens() { Post(kViewScreensChanged, 0); }
  void NotifyDataArrived() { Post(kViewDataArrived, 0); }
  // The own rights changed: the window asks may_change_direction again.
  void OwnRightsChanged() { Post(kViewOwnRights, 0); }
  // The toolbar's tools button (remote control's menu) is usable or not.
  void EnableTools(bool enabled) { Post(kViewToolsEnabled, enabled ? 1 : 0); }
  // A ForceViewMode from `sender`: obeyed only when it comes from the
  // participant whose screen is shown (the one whose dialog forces it).
  void ForceMode(bool zoom, std::int32_t sender);
  // A cursor message (type 128) from `sender`; anything but the shown
  // participant's, and anything that fails its checks, is dropped.
  void OnCursorMessage(ByteView message, std::int32_t sender);
  HWND Window() const { return static_cast<HWND>(window_.load()); }

  class State;

 private:
  void Post(UINT message, WPARAM wparam);
  void Run();

  ViewScreens& screens_;
  RemotePointerInbox pointer_;
  ViewWindowSetup setup_;
  std::thread thread_;
  Event up_{ResetMode::kManual};
  std::atomic<void*> window_{nullptr};
  std::atomic<bool> closing_by_owner_{false};
};

}  // namespace orv
