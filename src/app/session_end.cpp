/*
 * Records a process-wide session end as a flag plus the OR of every reason given so far, then asks
 * the running session loop matching the session's role to shut down.
 */
#include "app/session_end.h"

#include <atomic>
#include <string>

#include "app/session_loops.h"
#include "app/session_state.h"
#include "base/trace.h"

namespace orv {

namespace {

std::atomic<bool> g_ended{false};
std::atomic<std::int32_t> g_reasons{0};

}  // namespace

void EndSession(std::int32_t reason_bits, std::string_view text) {
  g_ended = true;
  // Reasons accumulate: calls with 1, then 2, leave 3.
  g_reasons.fetch_or(reason_bits);
  Trace("session end requested (reasons " + std::to_string(reason_bits) + "): " + std::string(text));
  const std::int32_t role = Session().role;
  // A loop still starting is not asked; it finds the flag through SessionEnded itself.
  if (role == 1 && ShowingLoop().State() == LoopState::kRunning) {
    RequestShowingLoopEnd(kRequestShutDown);
  } else if (role == 2 && ViewingLoop().State() == LoopState::kRunning) {
    RequestViewingLoopEnd(kRequestShutDown);
  }
}

bool SessionEnded() { return g_ended; }

std::int32_t EndReasons() { return g_reasons; }

void ResetSessionEnd() {
  g_ended = false;
  g_reasons = 0;
}

}  // namespace orv
