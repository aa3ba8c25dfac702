#include "app/session_state.h"

namespace orv {

void SessionState::Reset() {
  role = 0;
  roleToTake = 0;
  restartRequested = false;
  startCancelled = false;
  errorShown = false;
  isMaster = false;
  viewOnly = false;
  isNt = isNt4 = false;
  roleKnown.Reset();
  viewerReady.Reset();
  sessionClosed.Reset();
}

SessionState& Session() {
  static SessionState state;
  return state;
}

}  // namespace orv
