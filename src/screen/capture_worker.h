#pragma once
// The host's capture worker: one thread that paces change detection and
// encoder passes, follows run/pause/stop requests and watches the input
// desktop for a locked workstation. What it acts on (screen reads, scans,
// encoder passes, ScreenInfo sends) sits behind CaptureHost, so the state
// machine and its timing run natively on an injected clock.
//
// Threads: Start, RequestState and Stop are called from session threads
// (RequestState callers are serialised by the request lock); CaptureHost
// calls come only from the worker thread. The host, the clock and the
// started event must outlive the worker.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "base/clock.h"
#include "base/event.h"
#include "base/sharing_gate.h"

namespace orv {

enum class CaptureState : std::int32_t { kNotStarted = 0, kStarting = 1, kRunning = 2, kPaused = 3, kStopped = 4 };

// The platform and session side of the worker (called on its thread only).
class CaptureHost {
 public:
  virtual ~CaptureHost() = default;
  // Sends ScreenInfo for every screen; false when a send failed.
  virtual bool SendScreenInfo() = 0;
  virtual void MarkWholeScreen() = 0;
  // Desktop composition; a host without it answers false.
  virtual bool CompositionEnabled() = 0;
  // Opens and at once closes the input desktop; the handle value, 0 when it
  // could not be opened.
  virtual std::uintptr_t ProbeInputDesktop() = 0;
  virtual void RefreshAllScreens() = 0;
  // Fetches the screen DC again when it no longer answers.
  virtual void CheckScreenDc() = 0;
  // True when a screen has pending rectangles; otherwise scans for changes.
  virtual bool CheckScreens() = 0;
  // One encoder pass at the current depth; true when it sent anything.
  virtual bool EncodePass() = 0;
  // The delivery window's pacing: waits on `changes` in proportion to the
  // send queue's fill; true when it was set meanwhile.
  virtual bool Throttle(Event& changes) = 0;
};

inline constexpr std::int64_t kChangeWaitMs = 15;
inline constexpr std::int64_t kCompositionWaitMs = 250;
inline constexpr std::int64_t kPausedWaitMs = 100;
inline constexpr std::int64_t kRequestTimeoutMs = 30'000;
inline constexpr std::int64_t kStopRetryMs = 100;

class CaptureWorker {
 public:
  // `started` is the process's manual-reset WorkerStartedEvent. While
  // `consent` (optional) is held the worker sends ScreenInfo, marks the
  // whole screen and then neither scans nor encodes; it follows requests as
  // in a pause and takes up the marked screen once the gate is released.
  CaptureWorker(Clock& clock, CaptureHost& host, Event& started, const SharingGate* consent = nullptr);
  ~CaptureWorker();
  CaptureWorker(const CaptureWorker&) = delete;
  CaptureWorker& operator=(const CaptureWorker&) = delete;

  void Start();
  // Posts kRunning, kPaused or kStopped and waits up to 30 s for the
  // worker; true when its state now equals the request.
  bool RequestState(CaptureState state);
  // Asks for kStopped every 100 ms until it is granted or the worker has
  // ended by itself, then joins the thread.
  void Stop();

  // Set whenever something was marked dirty; wakes the worker.
  void SignalChanges() { changes_.Set(); }
  CaptureState State() const { return state_.load(); }
  bool WorkstationLocked() const { return locked_.load(); }

 private:
  void Run();
  bool HandleRequest();  // false when the worker must leave
  void WatchInputDesktop();
  void RunningPass(bool& check, bool& work);
  void Leave();

  Clock& clock_;
  CaptureHost& host_;
  Event& started_;
  const SharingGate* consent_;
  Event changes_;
  Event acknowledged_;
  Event wake_;  // a request is waiting
  std::mutex request_lock_;
  std::atomic<std::int32_t> request_{0};
  std::atomic<CaptureState> state_{CaptureState::kNotStarted};
  std::atomic<bool> locked_{false};
  std::atomic<bool> ended_{false};
  std::uintptr_t last_desktop_ = 0;
  std::thread thread_;
};

// The depth SetCaptureDepth gives: 4, 8 or 16 as asked; 0 toggles between
// 16 and 8 (16 becomes 8, anything else 16); any other value keeps it.
int NextCaptureDepth(int current, int requested);
// Control commands 10, 12, 13 and 14 as SetCaptureDepth arguments; -1 for
// any other command.
int CaptureDepthForCommand(int command);
// The other way: the control command (12, 13, 14) that sets depth 4, 8 or
// 16; -1 for any other depth.
int CommandForCaptureDepth(int depth);

}  // namespace orv
