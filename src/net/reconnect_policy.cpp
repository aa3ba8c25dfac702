/*
 * Decides reconnects for one session. ReconnectAllowed counts each failure under lock_, pauses on
 * cancel_ through the clock, and ends the session when the attempts run out or the user cancels.
 * ReconnectSucceeded clears the count and, only after real attempts, logs, resets cancel_ and
 * hides the status window.
 */
#include "net/reconnect_policy.h"

namespace orv {

ReconnectPolicy::ReconnectPolicy(SessionLink& session, ReconnectStatus& status, TransferLog& log, Clock& clock)
    : session_(session), status_(status), log_(log), clock_(clock) {}

bool ReconnectPolicy::ReconnectAllowed() {
  log_.Line("Reconnect signalled.");
  if (session_.Ending()) return false;
  if (!ever_connected_) {
    log_.Line("Failed. Never connected.");
    return false;
  }
  int attempt = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Taking the number under the lock gives concurrent callers distinct attempt numbers. A value
    // of 0 means the limit was already reached.
    if (attempts_ < kMaxAttempts) attempt = ++attempts_;
  }
  if (attempt == 0) {
    log_.Line("Reconnect failed. Already too many attempts.");
    session_.EndSession(kConnectionFailedReason, kConnectionFailedText);
    return false;
  }
  log_.Line("Sleeping ...");
  if (attempt >= 2) status_.ShowReconnecting(cancel_);
  const bool cancelled = WaitBeforeAttempt();
  log_.Line("Sleeped.");
  if (cancelled) {
    session_.EndSession(kConnectionFailedReason, kConnectionFailedText);
    return false;
  }
  return true;
}

bool ReconnectPolicy::WaitBeforeAttempt() {
  // A session that ends between steps stops the pause after at most one more step, and returns
  // false as if the wait had not been cancelled.
  for (int step = 0; step < kWaitSteps && !session_.Ending(); ++step) {
    if (clock_.WaitFor(cancel_, kWaitStepMs)) return true;
  }
  return false;
}

void ReconnectPolicy::ReconnectSucceeded() {
  ever_connected_ = true;  // a success is a connection, too
  const bool ending = session_.Ending();
  {
    std::lock_guard<std::mutex> hold(lock_);
    const bool had_attempts = attempts_ > 0;
    attempts_ = 0;
    if (!had_attempts || ending) return;
    ++reconnections_;
  }
  log_.Line("Successfully reconnected.");
  // Reset clears any set cancel so the waits of the next round do not end at once.
  cancel_.Reset();
  status_.HideReconnecting();
}

int ReconnectPolicy::Attempts() const {
  std::lock_guard<std::mutex> hold(lock_);
  return attempts_;
}

int ReconnectPolicy::Reconnections() const {
  std::lock_guard<std::mutex> hold(lock_);
  return reconnections_;
}

}  // namespace orv
