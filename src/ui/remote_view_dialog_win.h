#pragma once
// The showing side's "Remote View" dialog, opened by the session bar's eye
// button: a thumbnail of the shared screen with a frame in each viewer's
// colour around what that viewer sees (none for a zooming viewer), a legend
// line per viewer, and, for the master only, the buttons that force every
// viewer into zoom or scroll mode and choose the capture depth.
//
// Threads: everything runs on the thread that calls Show (the bar's), which
// must run a message loop and hand messages to PreTranslate. The host's
// quick questions are asked on that thread every second; the two actions
// that send (ForceViewMode, a depth change with its resync) go to
// `run_slow`, which runs them off the dialog's thread.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/scoped_handle_win.h"
#include "screen/screen_image.h"
#include "view/monitor_table.h"

namespace orv {

class RemoteViewHost {
 public:
  virtual ~RemoteViewHost() = default;
  // Dialog thread; each answer is a copy, so no lock is held afterwards.
  virtual bool IsMaster() = 0;
  virtual std::int32_t OwnId() = 0;
  // The session list with names, copied under its lock.
  virtual std::vector<MonitorPerson> Participants() = 0;
  virtual MonitorTable Monitors() = 0;
  // The shared screen's current-depth image, copied under the encoder lock;
  // false while nothing is captured.
  virtual bool CopyScreenImage(DibImage& out32) = 0;
  // 4, 8 or 16; 0 while nothing is captured.
  virtual int CaptureDepth() = 0;
  // Off the dialog's thread (run_slow): ForceViewMode with `zoom` to every
  // participant; the capture depth set to 4, 8 or 16 for everybody.
  virtual void SendForceViewMode(bool zoom) = 0;
  virtual void SetCaptureDepth(int depth) = 0;
};

inline constexpr int kRemoteViewPreview = 1001;
inline constexpr int kRemoteViewForce = 1002;
inline constexpr int kRemoteViewDepth = 1003;
inline constexpr UINT_PTR kRemoteViewTimer = 1;
inline constexpr UINT kRemoteViewTimerMs = 1'000;

class RemoteViewDialog {
 public:
  // `host` outlives the dialog.
  RemoteViewDialog(RemoteViewHost& host, std::function<void(std::function<void()>)> run_slow);
  ~RemoteViewDialog();
  RemoteViewDialog(const RemoteViewDialog&) = delete;
  RemoteViewDialog& operator=(const RemoteViewDialog&) = delete;

  // Opens the dialog, or brings it to the front when it is open.
  void Show();
  // Destroys the window when it is open.
  void Close();
  // Keyboard navigation of the open dialog: true when the message was its.
  bool PreTranslate(MSG& message);

  class Window;

 private:
  RemoteViewHost& host_;
  std::function<void(std::function<void()>)> run_slow_;
  std::unique_ptr<Window> window_;
};

}  // namespace orv
