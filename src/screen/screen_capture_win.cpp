#include "screen/screen_capture_win.h"

#include <mutex>

#include "base/trace.h"
#include "screen/capture_session_win.h"
#include "screen/screen_context_win.h"

namespace orv {
namespace {

constexpr std::int32_t kRefreshCommand = 9;

}  // namespace

ScreenCapture::ScreenCapture(ScreenMessageSink& sink, std::uint8_t own_id, bool is_master,
                             std::function<std::int64_t()> throughput, std::function<bool(Event&)> throttle,
                             const ScreenCaptureOptions& options)
    : sink_(sink), own_id_(own_id), is_master_(is_master), throughput_(std::move(throughput)),
      throttle_(std::move(throttle)), options_(options) {}

ScreenCapture::~ScreenCapture() { StopCapture(); }

bool ScreenCapture::StartCapture() {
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
  setup.raster_op = CaptureRasterOp(options_.capture_blt_flag);
  session_ = CaptureSession::Build(setup);
  if (!session_) {
    Trace("screen capture: the screen cannot be captured");
    return false;
  }
  session_->Worker().Start();
  return true;
}

void ScreenCapture::StopCapture() {
  StopWindowEvents();
  std::unique_ptr<CaptureSession> session;
  {
    std::unique_lock hold(session_lock_);
    session = std::move(session_);
  }
  if (!session) return;
  session->Worker().Stop();
  last_state_.store(session->Worker().State());
  sink_.SendScreenMessage(SerializeScreenClosed(session->Owner()));
}

bool ScreenCapture::RequestCaptureState(CaptureState state) {
  std::shared_lock hold(session_lock_);
  return session_ && session_->Worker().RequestState(state);
}

CaptureState ScreenCapture::State() const {
  std::shared_lock hold(session_lock_);
  return session_ ? session_->Worker().State() : last_state_.load();
}

bool ScreenCapture::WorkstationLocked() const {
  std::shared_lock hold(session_lock_);
  return session_ && session_->Worker().WorkstationLocked();
}

void ScreenCapture::StartWindowEvents() {
  window_events_.Start([this](HWND window) { OnWindowEvent(window); });
}

void ScreenCapture::StopWindowEvents() { window_events_.Stop(); }

bool ScreenCapture::OnControlCommand(std::int32_t code) {
  const int depth = CaptureDepthForCommand(code);
  if (code != kRefreshCommand && depth < 0) return false;
  std::shared_lock hold(session_lock_);
  if (!session_) return false;
  const CaptureState state = session_->Worker().State();
  if (code == kRefreshCommand) {
    session_->Host().ResyncScreens(state);
  } else {
    session_->Host().SetCaptureDepth(depth, state);
  }
  return true;
}

bool ScreenCapture::InvalidateWindowAt(int screen_x, int screen_y) {
  std::shared_lock hold(session_lock_);
  return session_ && session_->InvalidateWindowAt(POINT{screen_x, screen_y});
}

void ScreenCapture::InvalidateFocusArea() {
  std::shared_lock hold(session_lock_);
  if (session_) session_->InvalidateFocusArea();
}

bool ScreenCapture::IsPixelChanged(int screen_x, int screen_y) {
  std::shared_lock hold(session_lock_);
  return session_ && session_->IsPixelChanged(screen_x, screen_y);
}

void ScreenCapture::RefreshAllScreens() {
  std::shared_lock hold(session_lock_);
  if (session_) session_->RefreshAllScreens();
}

void ScreenCapture::SignalScreenChanges() {
  std::shared_lock hold(session_lock_);
  if (session_) session_->Worker().SignalChanges();
}

void ScreenCapture::OnWindowEvent(HWND window) {
  std::shared_lock hold(session_lock_);
  if (session_) session_->OnWindowEvent(window);
}

}  // namespace orv
