#include "app/session_loops.h"

#include "app/session_end.h"
#include "maint/call_trace.h"
#include "settings/branding_settings.h"
#include "text/text_catalog.h"

namespace orv {

namespace {

// Shows the status text of the request and moves the loop into its end state.
void TakeEndRequest(LoopParts& parts, SessionLoop& loop, std::int32_t code) {
  if (code == kRequestShutDown) {
    parts.ShowStatusText(LookupText("SHUTTINGDOWN", AppTitle()));
    loop.SetState(LoopState::kShuttingDown);
  } else {
    parts.ShowStatusText(LookupText("CHANGINGDIR"));
    loop.SetState(LoopState::kChangingDirection);
  }
}

// The loop's end request. An end of session that came while the loop was
// starting found no running loop to ask, so it is taken here; one that comes
// later finds the loop running (the state is set before this check).
std::int32_t AwaitEnd(SessionLoop& loop) {
  if (SessionEnded()) return kRequestShutDown;
  return loop.WaitForEndRequest();
}

std::int32_t ResultOf(std::int32_t code) { return code == kRequestShutDown ? kLoopShutDown : kLoopChangeDirection; }

}  // namespace

std::int32_t RunShowingLoop(ShowingParts& parts, SessionLoop& loop) {
  CallTraceMarker trace_marker("RunShowingLoop");
  loop.Begin();
  parts.ReleaseHeldKeys();
  parts.SetRemoteControlFlag();
  parts.ReportAliasAndRole();
  parts.StartCursorThread();
  loop.SetState(LoopState::kStarting);
  parts.StartHostBar();
  parts.SendShowingStarted();
  if (!parts.StartCapture()) {
    // What was started is stopped again, so that no bar or cursor thread
    // outlives the loop.
    parts.StopHostBar();
    loop.SetState(LoopState::kIdle);
    parts.StopCursorThread();
    parts.ReleaseHeldKeys();
    return kLoopCouldNotStart;
  }
  parts.StartWindowEvents();
  loop.SetState(LoopState::kRunning);

  std::int32_t code = AwaitEnd(loop);
  while (code == kRestartCapture) {
    // A screen that cannot be captured any more leaves nothing to show.
    if (!SessionEnded() && !parts.RestartCapture()) {
      code = kRequestShutDown;
      break;
    }
    code = AwaitEnd(loop);
  }
  TakeEndRequest(parts, loop, code);
  loop.ConfirmRequestTaken();
  parts.StopWindowEvents();
  parts.StopCapture();
  parts.StopHostBar();
  loop.SetState(LoopState::kIdle);
  parts.StopCursorThread();
  parts.ReleaseHeldKeys();
  return ResultOf(code);
}

std::int32_t RunViewingLoop(ViewingParts& parts, SessionLoop& loop) {
  CallTraceMarker trace_marker("RunViewingLoop");
  loop.Begin();
  parts.ReleaseHeldKeys();
  parts.PrepareCrossCursor();
  loop.SetState(LoopState::kStarting);
  parts.StartViewerWindow();
  parts.SignalViewerReady();
  loop.SetState(LoopState::kRunning);

  std::int32_t code = AwaitEnd(loop);
  while (code == kRestartCapture) code = AwaitEnd(loop);  // nothing is captured here
  TakeEndRequest(parts, loop, code);
  loop.ConfirmRequestTaken();
  parts.StopViewerWindow();
  loop.SetState(LoopState::kIdle);
  parts.ReleaseHeldKeys();
  parts.ReleaseCursorResources();
  return ResultOf(code);
}

SessionLoop& ShowingLoop() {
  static SessionLoop loop;
  return loop;
}

SessionLoop& ViewingLoop() {
  static SessionLoop loop;
  return loop;
}

void RequestShowingLoopEnd(std::int32_t code) { ShowingLoop().Request(code); }
void RequestViewingLoopEnd(std::int32_t code) { ViewingLoop().Request(code); }

}  // namespace orv
