#pragma once
// Process-wide session state owned by the session driver; other parts read
// it and set the flags named here.

#include <atomic>
#include <cstdint>

#include "base/event.h"
#include "base/sharing_gate.h"

namespace orv {

enum class Role : std::int32_t { kUndecided = 0, kShowing = 1, kViewing = 2 };

struct SessionState {
  std::atomic<std::int32_t> role{0};          // 0, 1 showing, 2 viewing (playback runs as 2)
  std::atomic<std::int32_t> role_to_take{0};  // announced by the session's role command
  std::atomic<bool> restart_requested{false};
  std::atomic<bool> start_cancelled{false};
  std::atomic<bool> error_shown{false};
  std::atomic<bool> is_master{false};  // the own master flag
  // The session bar names no partner for the session's owner: the master
  // here, from the master right's arrival until it is handed on.
  std::atomic<bool> session_owner{false};
  std::atomic<bool> view_only{false};          // set by the view-only role command
  std::atomic<bool> sharing_confirmed{false};  // the user agreed to share once in this run
  std::atomic<std::int32_t> controller_id{0};  // 0 locked, -1 everyone, > 0 that participant
  // The showing side's remote input lock, as viewers set it; only stored.
  std::atomic<bool> input_locked{false};
  SharingGate sharing;  // held while the share-desktop question is unanswered
  bool is_nt = false;
  bool is_nt4 = false;

  Event role_known{ResetMode::kAuto};
  Event viewer_ready{ResetMode::kAuto};
  Event session_closed{ResetMode::kAuto};

  // Back to the state at process start (the driver's tests run many sessions
  // in one process).
  void Reset();
};

// The process's one instance.
SessionState& Session();

}  // namespace orv
