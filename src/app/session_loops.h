#pragma once
// The showing loop (role 1) and the viewing loop (role 2). Each brings up its
// side of the session, waits until it is asked to end, and tears it down in a
// fixed order. Everything they start belongs to other parts of the program,
// reached through the two interfaces below. Main thread only.

#include <cstdint>
#include <string>

#include "app/session_loop.h"

namespace orv {

// Steps both loops share.
class LoopParts {
 public:
  virtual ~LoopParts() = default;
  virtual void ReleaseHeldKeys() = 0;
  virtual void ShowStatusText(const std::string& text) = 0;
};

class ShowingParts : public virtual LoopParts {
 public:
  virtual void SetRemoteControlFlag() = 0;
  virtual void ReportAliasAndRole() = 0;
  virtual void StartCursorThread() = 0;
  virtual void StartHostBar() = 0;  // returns once the bar is up
  virtual void SendShowingStarted() = 0;
  virtual bool StartCapture() = 0;
  virtual void StartWindowEvents() = 0;
  virtual void StopWindowEvents() = 0;
  virtual void StopCapture() = 0;
  // Builds the running capture again for the screen as it is now (after a
  // change of resolution), keeping who controls; false when it cannot.
  virtual bool RestartCapture() = 0;
  virtual void StopHostBar() = 0;
  virtual void StopCursorThread() = 0;
};

class ViewingParts : public virtual LoopParts {
 public:
  virtual void PrepareCrossCursor() = 0;
  virtual void StartViewerWindow() = 0;
  virtual void SignalViewerReady() = 0;
  virtual void StopViewerWindow() = 0;
  virtual void ReleaseCursorResources() = 0;
};

std::int32_t RunShowingLoop(ShowingParts& parts, SessionLoop& loop);
std::int32_t RunViewingLoop(ViewingParts& parts, SessionLoop& loop);

// The process's two loops, and the requests other threads use to end them
// (code 3 shut down, 4 change direction). Both wait until the loop took it.
SessionLoop& ShowingLoop();
SessionLoop& ViewingLoop();
void RequestShowingLoopEnd(std::int32_t code);
void RequestViewingLoopEnd(std::int32_t code);

}  // namespace orv
