#pragma once
// The showing side's screen capture: captures the whole virtual screen,
// encodes it for the viewers (ScreenHost) and runs the capture worker, whose
// change detection is fed by the sampling scan, the system's window events
// and the injected input. Portable code and tests see only this interface;
// each platform defines Create in its own file (screen_capture_win.cpp on
// Windows; the native build has none).
//
// Threads and lifetime:
// - StartCapture, StopCapture, StartWindowEvents and StopWindowEvents are
//   called by the session loop's thread. Window events are started after
//   StartCapture and stopped before StopCapture (StopCapture also stops
//   them).
// - RequestCaptureState (session bar), OnControlCommand (control-command
//   workers), InvalidateWindowAt, InvalidateFocusArea, IsPixelChanged
//   (input thread), RefreshAllScreens, SignalScreenChanges, CurrentDepth and
//   CopyCurrentImage (the host's Remote View dialog) may come from
//   any thread; without a running capture they do nothing (and answer
//   false).
// - The sink, the two functions and the desktop queries must outlive the
//   capture; the sink is called from the worker, from control-command
//   workers (ScreenInfo on a refresh) and from StopCapture. Destroying the
//   capture stops it.
#include <cstdint>
#include <functional>
#include <memory>

#include "base/event.h"
#include "base/sharing_gate.h"
#include "screen/capture_worker.h"
#include "screen/desktop_queries.h"
#include "screen/screen_encoder.h"

namespace orv {

struct ScreenCaptureOptions {
  // BrandingSettings::capture_blt_flag; used only off the NT family.
  std::uint32_t capture_blt_flag = 0;
  // Null: the system's answers.
  DesktopQueries* desktop = nullptr;
  // The user's consent to share (see CaptureWorker); null: always shared.
  const SharingGate* consent = nullptr;
};

class ScreenCapture {
 public:
  // throughput: the delivery window's estimate in bytes per second.
  // throttle: the delivery window's pacing wait on the worker's
  // ChangesEvent; true when the event was set meanwhile. Nothing runs until
  // StartCapture.
  static std::unique_ptr<ScreenCapture> Create(ScreenMessageSink& sink, std::uint8_t own_id, bool is_master,
                                               std::function<std::int64_t()> throughput,
                                               std::function<bool(Event&)> throttle,
                                               const ScreenCaptureOptions& options = {});

  virtual ~ScreenCapture() = default;

  // Builds everything for the whole virtual screen and starts the worker,
  // which sends ScreenInfo and then the whole screen. False (nothing left
  // running) when the screen cannot be captured. True at once when a
  // capture already runs.
  virtual bool StartCapture() = 0;
  // Stops the worker (also when it has already ended by itself), sends
  // ScreenClosed and frees everything.
  virtual void StopCapture() = 0;
  // kRunning, kPaused or kStopped; waits up to 30 s for the worker and
  // answers whether its state now is the one asked for.
  virtual bool RequestCaptureState(CaptureState state) = 0;
  virtual CaptureState State() const = 0;
  virtual bool WorkstationLocked() const = 0;
  // Manual-reset: set once the first ScreenInfo went out, reset when the
  // worker leaves.
  virtual Event& WorkerStartedEvent() = 0;

  virtual void StartWindowEvents() = 0;
  virtual void StopWindowEvents() = 0;

  // Control commands 9 (refresh: ResyncScreens) and 10, 12, 13, 14 (colour
  // depth: toggle, 16, 256, 65K colours). False for any other command or
  // without a running capture.
  virtual bool OnControlCommand(std::int32_t code) = 0;

  // Marks the top-level window under a screen point; false (and the whole
  // screen marked) when there is no window there.
  virtual bool InvalidateWindowAt(int screen_x, int screen_y) = 0;
  // Marks the caret's surroundings or the active window, then signals.
  virtual void InvalidateFocusArea() = 0;
  // False when the screen point lies in a rectangle waiting to be encoded;
  // otherwise whether the screen and the last captured frame differ there
  // (unreadable pixels never differ). Takes the capture lock itself.
  virtual bool IsPixelChanged(int screen_x, int screen_y) = 0;
  // The capture's depth (4, 8 or 16); 0 without a running capture.
  virtual int CurrentDepth() const = 0;
  // Under the encoder lock, the current-depth image as the viewers get it
  // (ScreenHost::CopyCurrentImage); false without a running capture.
  virtual bool CopyCurrentImage(DibImage& out32) = 0;

  // Marks the whole screen (the worker picks it up on its next pass).
  virtual void RefreshAllScreens() = 0;
  // Wakes the worker to encode what was marked.
  virtual void SignalScreenChanges() = 0;

  // One window event, as the event thread delivers it, for the window with
  // this native handle (an HWND on Windows): a visible window with a
  // non-empty visible region is marked while the worker runs. Public so
  // that tests can deliver events the system does not send.
  virtual void OnWindowEvent(void* window) = 0;
};

}  // namespace orv
