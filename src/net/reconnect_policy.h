#pragma once
// When a failed relay connection may be tried again. A session survives up
// to 16 consecutive failures, 2.75 seconds apart (11 waits of 250 ms); from
// the second attempt on the user sees the reconnect status text and may
// cancel. The 17th failure, or a cancel, ends the session with "Connection
// failed.".
//
// Threads: any thread; attempts are counted under one lock, the waits run
// outside it.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "base/clock.h"
#include "base/event.h"
#include "net/session_link.h"
#include "net/transfer_log.h"

namespace orv {

// The reconnect status window (the status window with the text CONNLOST
// and its cancel button, which sets `cancel`).
class ReconnectStatus {
 public:
  virtual ~ReconnectStatus() = default;
  virtual void ShowReconnecting(Event& cancel) = 0;
  virtual void HideReconnecting() = 0;
};

class ReconnectPolicy {
 public:
  static constexpr int kMaxAttempts = 16;
  static constexpr int kWaitSteps = 11;
  static constexpr std::int64_t kWaitStepMs = 250;
  static constexpr std::int32_t kConnectionFailedReason = 2;
  static constexpr char kConnectionFailedText[] = "Connection failed.";

  ReconnectPolicy(SessionLink& session, ReconnectStatus& status, TransferLog& log, Clock& clock);

  // After a failure: true when the caller may try again (after the wait).
  bool ReconnectAllowed();
  // After a success.
  void ReconnectSucceeded();
  // Set by the first successful connect or exchange.
  void NoteConnected() { ever_connected_ = true; }
  bool EverConnected() const { return ever_connected_; }

  int Attempts() const;
  int Reconnections() const;

 private:
  // The pause before an attempt on the cancel event: true when cancelled.
  bool WaitBeforeAttempt();

  SessionLink& session_;
  ReconnectStatus& status_;
  TransferLog& log_;
  Clock& clock_;
  mutable std::mutex lock_;
  int attempts_ = 0;
  int reconnections_ = 0;
  std::atomic<bool> ever_connected_{false};
  Event cancel_{ResetMode::kManual};
};

}  // namespace orv
