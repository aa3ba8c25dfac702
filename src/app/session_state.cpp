/*
 * Returns every session field to its process-start value and hands out the single process-wide
 * SessionState.
 */
#include "app/session_state.h"

namespace orv {

void SessionState::Reset() {
  role = 0;
  role_to_take = 0;
  restart_requested = false;
  start_cancelled = false;
  error_shown = false;
  is_master = false;
  session_owner = false;
  view_only = false;
  sharing_confirmed = false;
  sharing.Release();
  controller_id = 0;
  input_locked = false;
  is_nt = is_nt4 = false;
  role_known.Reset();
  viewer_ready.Reset();
  session_closed.Reset();
}

SessionState& Session() {
  // A function-local static, so it is built on first use.
  static SessionState state;
  return state;
}

}  // namespace orv
