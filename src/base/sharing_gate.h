#pragma once
// The user's consent to share the screen. While the gate is held nothing of
// the shown screen leaves (the capture worker sends ScreenInfo and then
// waits) and no remote input or special action is injected. The session bar
// holds it before it reports ready when the share-desktop question is due,
// and releases it only on the user's consent.
//
// Threads: any; every call is lock-free. The process keeps one instance that
// outlives every reader.
#include <atomic>

namespace orv {

class SharingGate {
 public:
  void Hold() { held_.store(true); }
  void Release() { held_.store(false); }
  bool Held() const { return held_.load(); }
  // The opposite of Held, for the readers that ask "may this leave?".
  bool Allows() const { return !held_.load(); }

 private:
  std::atomic<bool> held_{false};
};

}  // namespace orv
