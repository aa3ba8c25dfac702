#pragma once
// The host's screen: its dirty list, encoder and depth, and the steps that
// make every viewer start over (ResyncScreens, SetCaptureDepth). The screen
// itself is read through a FrameGrabber, so this runs natively.
//
// Threads: Dirty() may be used from any thread (the list has its own lock).
// EncodePass, ResyncScreens, SetCaptureDepth and CopyCurrentImage take the
// encoder lock, so a resync never splits a pass. The sink and grabber must outlive the host.
#include <cstdint>
#include <functional>
#include <mutex>

#include "screen/capture_worker.h"
#include "screen/dirty_list.h"
#include "screen/screen_encoder.h"
#include "screen/screen_messages.h"

namespace orv {

// Copies a band (inclusive, top-down pixels of the captured area) of the
// screen into the 32-bit frame. Called under the encoder lock.
class FrameGrabber {
 public:
  virtual ~FrameGrabber() = default;
  virtual void GrabBand(const ScreenRect& band, DibImage& frame32) = 0;
};

// The depth a host starts with: 65K colours for the session master.
inline int InitialCaptureDepth(bool is_master) { return is_master ? 16 : 8; }

class ScreenHost {
 public:
  // info: owner, size, origin, depth and palette of the whole screen.
  // signal_changes: sets the worker's ChangesEvent.
  ScreenHost(const ScreenInfo& info, ScreenMessageSink& sink, FrameGrabber& grabber,
             std::function<void()> signal_changes);

  DirtyList& Dirty() { return dirty_; }
  int Depth() const;
  bool SendScreenInfo();
  // One pass: bands from the dirty list, grabbed, encoded and sent.
  bool EncodePass(std::int64_t throughput, const BandOverlay& overlay = {});
  // With the worker running or paused: previous images black, ScreenInfo
  // sent, whole screen marked; then the worker is signalled.
  void ResyncScreens(CaptureState state);
  void SetCaptureDepth(int requested, CaptureState state);
  // Under the encoder lock: the current-depth image, as the viewers get it,
  // into `out32` (remade at the screen's size when it differs); false when
  // the memory cannot be had.
  bool CopyCurrentImage(DibImage& out32) const;

 private:
  bool SendInfoLocked();

  ScreenInfo info_;
  ScreenMessageSink& sink_;
  FrameGrabber& grabber_;
  std::function<void()> signal_changes_;
  DirtyList dirty_;
  mutable std::mutex encoder_lock_;
  ScreenEncoder encoder_;
  DibImage frame32_;
};

}  // namespace orv
