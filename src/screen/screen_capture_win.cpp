// The screen capture on Windows (screen_capture.h): builds the capture of
// the whole virtual screen (ScreenContext), the encoder side (ScreenHost)
// and the capture worker for each run, and feeds the worker's change
// detection from the sampling scan, the system's window events and the
// injected input.
#include "screen/screen_capture.h"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>

#include "base/trace.h"
#include "screen/capture_session_win.h"
#include "screen/desktop_queries_win.h"
#include "screen/screen_context_win.h"
#include "screen/window_events_win.h"

namespace orv {
namespace {

// The one control command that OnControlCommand accepts without a colour depth from
// CaptureDepthForCommand; it resyncs the screens instead of changing the depth.
constexpr std::int32_t kRefreshCommand = 9;

// Every query and notification takes session_lock_ shared and, when no session exists, does
// nothing and answers false, 0 or the last recorded state. Only StartCapture and StopCapture take
// the lock exclusively, to install or remove the session, so other threads never reach a session
// that is half built or being freed.
class WinScreenCapture final : public ScreenCapture {
 public:
  WinScreenCapture(ScreenMessageSink& sink, std::uint8_t own_id, bool is_master,
                   std::function<std::int64_t()> throughput, std::function<bool(Event&)> throttle,
                   const ScreenCaptureOptions& options)
      : sink_(sink),
        own_id_(own_id),
        is_master_(is_master),
        throughput_(std::move(throughput)),
        throttle_(std::move(throttle)),
        options_(options) {}
  // Destruction stops window events, then the worker, and sends ScreenClosed only if a session was
  // still running; after an explicit StopCapture this finds no session and only stops window
  // events again.
  ~WinScreenCapture() override { StopCapture(); }
  WinScreenCapture(const WinScreenCapture&) = delete;
  WinScreenCapture& operator=(const WinScreenCapture&) = delete;

  bool StartCapture() override;
  void StopCapture() override;
  bool RequestCaptureState(CaptureState state) override;
  CaptureState State() const override;
  bool WorkstationLocked() const override;
  Event& WorkerStartedEvent() override { return worker_started_; }
  void StartWindowEvents() override;
  void StopWindowEvents() override;
  bool OnControlCommand(std::int32_t code) override;
  bool InvalidateWindowAt(int screen_x, int screen_y) override;
  void InvalidateFocusArea() override;
  bool IsPixelChanged(int screen_x, int screen_y) override;
  int CurrentDepth() const override;
  bool CopyCurrentImage(DibImage& out32) override;
  void RefreshAllScreens() override;
  void SignalScreenChanges() override;
  void OnWindowEvent(void* window) override { OnWindow(static_cast<HWND>(window)); }

 private:
  // The window-event thread's entry point: forwarded to the session under the shared lock, so
  // events arriving without a running capture are dropped.
  void OnWindow(HWND window);

  ScreenMessageSink& sink_;
  const std::uint8_t own_id_;
  const bool is_master_;
  const std::function<std::int64_t()> throughput_;
  const std::function<bool(Event&)> throttle_;
  const ScreenCaptureOptions options_;
  // Manual-reset, and owned here rather than by a session, so callers can keep waiting on the same
  // event across restarts; each session gets its address through setup.started.
  Event worker_started_{ResetMode::kManual};
  // Shared by every user of session_; exclusive only to replace it.
  mutable std::shared_mutex session_lock_;
  // Null whenever no capture runs: set by StartCapture and moved out by StopCapture.
  std::unique_ptr<CaptureSession> session_;
  // The worker's last state once its session is gone.
  std::atomic<CaptureState> last_state_{CaptureState::kNotStarted};
  WindowEventThread window_events_;
};

bool WinScreenCapture::StartCapture() {
  // The exclusive lock is held through Build and Start, so a concurrent StartCapture waits and
  // then returns true on the session this one installed.
  std::unique_lock hold(session_lock_);
  if (session_) return true;
  CaptureSetup setup;
  setup.sink = &sink_;
  setup.owner = own_id_;
  setup.is_master = is_master_;
  setup.throughput = throughput_;
  setup.throttle = throttle_;
  setup.desktop = options_.desktop ? options_.desktop : &SystemDesktopQueries();
  setup.started = &worker_started_;
  setup.consent = options_.consent;
  // The raster operation is chosen anew on each start; CaptureRasterOp looks at the OS family.
  setup.raster_op = CaptureRasterOp(options_.capture_blt_flag);
  session_ = CaptureSession::Build(setup);
  if (!session_) {
    Trace("screen capture: the screen cannot be captured");
    return false;
  }
  // Started while still exclusively locked, so no shared-lock caller ever sees a session whose
  // worker has not been started.
  session_->Worker().Start();
  return true;
}

void WinScreenCapture::StopCapture() {
  // Runs even without a session, so window events are always stopped before the session is taken.
  StopWindowEvents();
  std::unique_ptr<CaptureSession> session;
  {
    std::unique_lock hold(session_lock_);
    // The session is taken under the lock but stopped outside it, so other threads find no session
    // and return at once instead of waiting for the worker to end.
    session = std::move(session_);
  }
  if (!session) return;
  session->Worker().Stop();
  // Recorded after Stop, so State reports the worker's final state once the session is gone.
  last_state_.store(session->Worker().State());
  // ScreenClosed names the session's owner; the session itself is freed when this function
  // returns, after the message went out.
  sink_.SendScreenMessage(SerializeScreenClosed(session->Owner()));
}

bool WinScreenCapture::RequestCaptureState(CaptureState state) {
  std::shared_lock hold(session_lock_);
  return session_ && session_->Worker().RequestState(state);
}

CaptureState WinScreenCapture::State() const {
  std::shared_lock hold(session_lock_);
  // kNotStarted until a first capture has been stopped.
  return session_ ? session_->Worker().State() : last_state_.load();
}

bool WinScreenCapture::WorkstationLocked() const {
  std::shared_lock hold(session_lock_);
  return session_ && session_->Worker().WorkstationLocked();
}

void WinScreenCapture::StartWindowEvents() {
  window_events_.Start([this](HWND window) { OnWindow(window); });
}

void WinScreenCapture::StopWindowEvents() { window_events_.Stop(); }

bool WinScreenCapture::OnControlCommand(std::int32_t code) {
  const int depth = CaptureDepthForCommand(code);
  // Decided before locking: any code other than refresh needs a non-negative depth, so unknown
  // codes never touch the lock.
  if (code != kRefreshCommand && depth < 0) return false;
  std::shared_lock hold(session_lock_);
  if (!session_) return false;
  // The worker's state, read once under the shared lock, goes to the host with either command; a
  // refresh may send ScreenInfo through the sink from this thread.
  const CaptureState state = session_->Worker().State();
  if (code == kRefreshCommand) {
    session_->Host().ResyncScreens(state);
  } else {
    session_->Host().SetCaptureDepth(depth, state);
  }
  return true;
}

bool WinScreenCapture::InvalidateWindowAt(int screen_x, int screen_y) {
  std::shared_lock hold(session_lock_);
  return session_ && session_->InvalidateWindowAt(POINT{screen_x, screen_y});
}

void WinScreenCapture::InvalidateFocusArea() {
  std::shared_lock hold(session_lock_);
  if (session_) session_->InvalidateFocusArea();
}

bool WinScreenCapture::IsPixelChanged(int screen_x, int screen_y) {
  std::shared_lock hold(session_lock_);
  return session_ && session_->IsPixelChanged(screen_x, screen_y);
}

int WinScreenCapture::CurrentDepth() const {
  std::shared_lock hold(session_lock_);
  // 0 without a session, as the interface promises.
  return session_ ? session_->Host().Depth() : 0;
}

bool WinScreenCapture::CopyCurrentImage(DibImage& out32) {
  std::shared_lock hold(session_lock_);
  return session_ && session_->Host().CopyCurrentImage(out32);
}

void WinScreenCapture::RefreshAllScreens() {
  std::shared_lock hold(session_lock_);
  if (session_) session_->RefreshAllScreens();
}

void WinScreenCapture::SignalScreenChanges() {
  std::shared_lock hold(session_lock_);
  if (session_) session_->Worker().SignalChanges();
}

void WinScreenCapture::OnWindow(HWND window) {
  std::shared_lock hold(session_lock_);
  if (session_) session_->OnWindowEvent(window);
}

}  // namespace

std::unique_ptr<ScreenCapture> ScreenCapture::Create(ScreenMessageSink& sink, std::uint8_t own_id, bool is_master,
                                                     std::function<std::int64_t()> throughput,
                                                     std::function<bool(Event&)> throttle,
                                                     const ScreenCaptureOptions& options) {
  // The Windows definition of the portable factory; the object does nothing until StartCapture.
  return std::make_unique<WinScreenCapture>(sink, own_id, is_master, std::move(throughput), std::move(throttle),
                                            options);
}

}  // namespace orv
