#pragma once
// The showing side's screen capture on Windows: builds the capture of the
// whole virtual screen (ScreenContext), the encoder side (ScreenHost) and
// the capture worker, and feeds the worker's change detection from the
// sampling scan, the system's window events and the injected input.
//
// Threads and lifetime:
// - StartCapture, StopCapture, StartWindowEvents and StopWindowEvents are
//   called by the session loop's thread. Window events are started after
//   StartCapture and stopped before StopCapture (StopCapture also stops
//   them).
// - RequestCaptureState (session bar), OnControlCommand (control-command
//   workers), InvalidateWindowAt, InvalidateFocusArea, IsPixelChanged
//   (input thread), RefreshAllScreens and SignalScreenChanges may come from
//   any thread; without a running capture they do nothing (and answer
//   false).
// - The sink, the two functions and the desktop queries must outlive the
//   capture; the sink is called from the worker, from control-command
//   workers (ScreenInfo on a refresh) and from StopCapture.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>

#include "base/event.h"
#include "screen/capture_worker.h"
#include "screen/desktop_queries_win.h"
#include "screen/screen_encoder.h"
#include "screen/window_events_win.h"

namespace orv {

class CaptureSession;

struct ScreenCaptureOptions {
  // BrandingSettings::captureBltFlag; used only off the NT family.
  std::uint32_t capture_blt_flag = 0;
  // Null: the system's answers.
  DesktopQueries* desktop = nullptr;
};

class ScreenCapture {
 public:
  // throughput: the delivery window's estimate in bytes per second.
  // throttle: the delivery window's pacing wait on the worker's
  // ChangesEvent; true when the event was set meanwhile.
  ScreenCapture(ScreenMessageSink& sink, std::uint8_t own_id, bool is_master,
                std::function<std::int64_t()> throughput, std::function<bool(Event&)> throttle,
                const ScreenCaptureOptions& options = {});
  ~ScreenCapture();
  ScreenCapture(const ScreenCapture&) = delete;
  ScreenCapture& operator=(const ScreenCapture&) = delete;

  // Builds everything for the whole virtual screen and starts the worker,
  // which sends ScreenInfo and then the whole screen. False (nothing left
  // running) when the screen cannot be captured. True at once when a
  // capture already runs.
  bool StartCapture();
  // Stops the worker (also when it has already ended by itself), sends
  // ScreenClosed and frees everything.
  void StopCapture();
  // kRunning, kPaused or kStopped; waits up to 30 s for the worker and
  // answers whether its state now is the one asked for.
  bool RequestCaptureState(CaptureState state);
  CaptureState State() const;
  bool WorkstationLocked() const;
  // Manual-reset: set once the first ScreenInfo went out, reset when the
  // worker leaves.
  Event& WorkerStartedEvent() { return worker_started_; }

  void StartWindowEvents();
  void StopWindowEvents();

  // Control commands 9 (refresh: ResyncScreens) and 10, 12, 13, 14 (colour
  // depth: toggle, 16, 256, 65K colours). False for any other command or
  // without a running capture.
  bool OnControlCommand(std::int32_t code);

  // Marks the top-level window under a screen point; false (and the whole
  // screen marked) when there is no window there.
  bool InvalidateWindowAt(int screen_x, int screen_y);
  // Marks the caret's surroundings or the active window, then signals.
  void InvalidateFocusArea();
  // False when the screen point lies in a rectangle waiting to be encoded;
  // otherwise whether the screen and the last captured frame differ there
  // (unreadable pixels never differ). Takes the capture lock itself.
  bool IsPixelChanged(int screen_x, int screen_y);
  // Marks the whole screen (the worker picks it up on its next pass).
  void RefreshAllScreens();
  // Wakes the worker to encode what was marked.
  void SignalScreenChanges();

  // One window event, as the event thread delivers it: a visible window
  // with a non-empty visible region is marked while the worker runs.
  // Public so that tests can deliver events Wine does not send.
  void OnWindowEvent(HWND window);

 private:
  ScreenMessageSink& sink_;
  const std::uint8_t own_id_;
  const bool is_master_;
  const std::function<std::int64_t()> throughput_;
  const std::function<bool(Event&)> throttle_;
  const ScreenCaptureOptions options_;
  Event worker_started_{ResetMode::kManual};
  // Shared by every user of session_; exclusive only to replace it.
  mutable std::shared_mutex session_lock_;
  std::unique_ptr<CaptureSession> session_;
  // The worker's last state once its session is gone.
  std::atomic<CaptureState> last_state_{CaptureState::kNotStarted};
  WindowEventThread window_events_;
};

}  // namespace orv
