#pragma once
// Process-wide session state owned by the session driver; other parts read
// it and set the flags named here.

#include <atomic>
#include <cstdint>

#include "base/event.h"

namespace orv {

enum class Role : std::int32_t { kUndecided = 0, kShowing = 1, kViewing = 2 };

struct SessionState {
  std::atomic<std::int32_t> role{0};        // 0, 1 showing, 2 viewing (playback runs as 2)
  std::atomic<std::int32_t> roleToTake{0};  // announced by the session's role command
  std::atomic<bool> restartRequested{false};
  std::atomic<bool> startCancelled{false};
  std::atomic<bool> errorShown{false};
  std::atomic<bool> isMaster{false};  // the own master flag
  std::atomic<bool> viewOnly{false};  // set by the view-only role command
  bool isNt = false;
  bool isNt4 = false;

  Event roleKnown{ResetMode::kAuto};
  Event viewerReady{ResetMode::kAuto};
  Event sessionClosed{ResetMode::kAuto};

  // Back to the state at process start (the driver's tests run many sessions
  // in one process).
  void Reset();
};

// The process's one instance.
SessionState& Session();

}  // namespace orv
