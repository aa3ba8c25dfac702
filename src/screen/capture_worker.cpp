/*
 * Runs the capture loop on its own thread. Run sends ScreenInfo and marks the whole screen; each
 * iteration then watches the input desktop, takes any posted request, and either does one
 * RunningPass or, while paused or while consent is held, sleeps on the wake event. Requests travel
 * through the atomic request slot plus wake_, and the worker answers on acknowledged_; ended_ lets
 * callers stop waiting once the thread has left. RunningPass carries two flags between iterations,
 * `check` (scan before encoding) and `work` (encode now), which the waits and the pass results
 * set. The depth helpers map control commands to capture depths and back.
 */
#include "screen/capture_worker.h"

namespace orv {

CaptureWorker::CaptureWorker(Clock& clock, CaptureHost& host, Event& started, const SharingGate* consent)
    : clock_(clock), host_(host), started_(started), consent_(consent) {}

CaptureWorker::~CaptureWorker() { Stop(); }

void CaptureWorker::Start() {
  if (thread_.joinable()) return;
  thread_ = std::thread([this] { Run(); });
}

bool CaptureWorker::RequestState(CaptureState state) {
  std::lock_guard hold(request_lock_);
  // A worker that has already left can no longer change state, so the answer is just a comparison.
  if (ended_.load()) return state_.load() == state;
  // Cleared before posting, so an acknowledgement left over from an earlier request cannot satisfy
  // this one.
  acknowledged_.Reset();
  // Checked again after the reset: a worker that left in between has set
  // the event before it was cleared.
  if (ended_.load()) return state_.load() == state;
  request_.store(static_cast<std::int32_t>(state));
  wake_.Set();
  // On timeout the state comparison decides the result, and the request stays posted for the
  // worker to take later.
  clock_.WaitFor(acknowledged_, kRequestTimeoutMs);
  return state_.load() == state;
}

void CaptureWorker::Stop() {
  if (!thread_.joinable()) return;
  // A worker that ended by itself (its first ScreenInfo failed) will never
  // acknowledge, so the loop also ends on that.
  while (!ended_.load() && !RequestState(CaptureState::kStopped)) {
    if (!ended_.load()) clock_.SleepFor(kStopRetryMs);
  }
  // Joined only after ended_ is set or a stop was granted, so the thread is past its loop.
  thread_.join();
}

void CaptureWorker::Run() {
  state_.store(CaptureState::kStarting);
  // On failure the worker leaves without calling Leave: the state stays kStarting and started_ is
  // never set.
  if (!host_.SendScreenInfo()) {
    ended_.store(true);
    acknowledged_.Set();  // releases a request that raced with the failure
    return;
  }
  started_.Set();
  host_.MarkWholeScreen();
  state_.store(CaptureState::kRunning);
  bool check = false, work = false;
  for (;;) {
    WatchInputDesktop();
    if (!HandleRequest()) break;
    // Held consent behaves like a pause but keeps the state at kRunning; nothing is scanned or
    // encoded until the gate is released.
    const bool held = consent_ && consent_->Held();
    if (state_.load() == CaptureState::kRunning && !held) {
      RunningPass(check, work);
    } else {
      clock_.WaitFor(wake_, kPausedWaitMs);
    }
  }
  Leave();
}

void CaptureWorker::WatchInputDesktop() {
  const std::uintptr_t desktop = host_.ProbeInputDesktop();
  // Only a change from an open desktop to none counts as locking, so a desktop that is already
  // unopenable at start (last_desktop_ begins at 0) is not flagged. A switch between two open
  // handles changes nothing.
  if (desktop == 0 && last_desktop_ != 0) {
    locked_.store(true);
    host_.RefreshAllScreens();
  } else if (locked_.load() && desktop != 0) {
    locked_.store(false);
    host_.RefreshAllScreens();
  }
  last_desktop_ = desktop;
}

bool CaptureWorker::HandleRequest() {
  // exchange takes the request and clears the slot in one step, so each request is handled once.
  const std::int32_t request = request_.exchange(0);
  if (request == 0) return true;
  // A stop is not acknowledged here; Leave sets the event once the state reads kStopped.
  if (request == static_cast<std::int32_t>(CaptureState::kStopped)) return false;
  if (request == static_cast<std::int32_t>(CaptureState::kRunning) ||
      request == static_cast<std::int32_t>(CaptureState::kPaused)) {
    state_.store(static_cast<CaptureState>(request));
  }
  // Other values are acknowledged without changing the state.
  acknowledged_.Set();
  return true;
}

void CaptureWorker::RunningPass(bool& check, bool& work) {
  const bool composition = host_.CompositionEnabled();
  host_.CheckScreenDc();
  // Under composition, a scan is replaced by marking the whole screen.
  if (check) {
    if (composition) {
      host_.MarkWholeScreen();
      work = true;
    } else {
      work = host_.CheckScreens();
    }
  }
  if (work) work = host_.EncodePass();
  // After a pass that sent something, the next pass scans at once when there is no composition;
  // with composition, the worker returns to its 250 ms wait.
  if (work) {
    check = !composition;
    if (composition) work = false;
    return;
  }
  // When Throttle returns true, changes arrived while it waited, so the next pass encodes without
  // scanning.
  if (host_.Throttle(changes_)) {
    check = false;
    work = true;
    return;
  }
  const int woken = clock_.WaitFirstFor(changes_, wake_, composition ? kCompositionWaitMs : kChangeWaitMs);
  // 0 means changes were signalled, so the next pass encodes without scanning; a negative value
  // means the wait timed out, so the next pass scans. Without composition, a quiet screen is
  // therefore scanned every 15 ms.
  if (woken == 0) {
    check = false;
    work = true;
  } else if (woken < 0) {
    check = true;
    work = false;
  }
  // Woken by a request: the next pass handles it and carries on as before.
}

void CaptureWorker::Leave() {
  // The acknowledgement is set last, so a RequestState woken by it already reads kStopped and sees
  // ended_ set.
  state_.store(CaptureState::kStopped);
  request_.store(0);
  started_.Reset();
  ended_.store(true);
  acknowledged_.Set();
}

int NextCaptureDepth(int current, int requested) {
  if (requested == 4 || requested == 8 || requested == 16) return requested;
  if (requested == 0) return current == 16 ? 8 : 16;
  return current;
}

int CaptureDepthForCommand(int command) {
  switch (command) {
    case 10:
      return 0;
    case 12:
      return 4;
    case 13:
      return 8;
    case 14:
      return 16;
    default:
      return -1;
  }
}

int CommandForCaptureDepth(int depth) {
  // Searched through the forward mapping so the two directions stay consistent. Command 10 (depth
  // 0) is not in the list, so depth 0 maps to -1.
  for (int command : {12, 13, 14}) {
    if (CaptureDepthForCommand(command) == depth) return command;
  }
  return -1;
}

}  // namespace orv
