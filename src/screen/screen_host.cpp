/*
 * Drives one screen's capture: each pass drains the dirty list, grabs those bands into the 32-bit
 * frame and has the encoder send them at info_.depth. The encoder lock covers the depth, the
 * encoder and the frame, so a resync or a depth change falls wholly before or after a pass.
 */
#include "screen/screen_host.h"

#include <new>

#include "screen/colour_convert.h"

namespace orv {

ScreenHost::ScreenHost(const ScreenInfo& info, ScreenMessageSink& sink, FrameGrabber& grabber,
                       std::function<void()> signal_changes)
    : info_(info),
      sink_(sink),
      grabber_(grabber),
      signal_changes_(std::move(signal_changes)),
      dirty_(info.width, info.height, info.origin_x, info.origin_y),
      encoder_(info.owner, info.width, info.height, info.palette),
      frame32_(info.width, info.height, 32) {}

int ScreenHost::Depth() const {
  std::lock_guard hold(encoder_lock_);
  return info_.depth;
}

bool ScreenHost::SendScreenInfo() {
  std::lock_guard hold(encoder_lock_);
  return SendInfoLocked();
}

bool ScreenHost::SendInfoLocked() { return sink_.SendScreenMessage(SerializeScreenInfo(info_)); }

bool ScreenHost::EncodePass(std::int64_t throughput, const BandOverlay& overlay) {
  // Taken before the lock, as the dirty list has its own; rectangles added after this wait for the
  // next pass.
  const std::vector<ScreenRect> bands = dirty_.TakeBands();
  std::lock_guard hold(encoder_lock_);
  for (const ScreenRect& band : bands) grabber_.GrabBand(band, frame32_);
  return encoder_.EncodePass(frame32_, bands, info_.depth, throughput, sink_, overlay);
}

void ScreenHost::ResyncScreens(CaptureState state) {
  if (state != CaptureState::kRunning && state != CaptureState::kPaused) return;
  {
    std::lock_guard hold(encoder_lock_);
    // The order matters. Blacking the previous images, then sending ScreenInfo (which gives
    // viewers black images too), then marking the whole screen makes the next pass code everything
    // against black on both sides.
    encoder_.ResetPrevious();
    SendInfoLocked();
    dirty_.MarkWholeScreen();
  }
  if (signal_changes_) signal_changes_();
}

void ScreenHost::SetCaptureDepth(int requested, CaptureState state) {
  {
    std::lock_guard hold(encoder_lock_);
    info_.depth = NextCaptureDepth(info_.depth, requested);
  }
  ResyncScreens(state);
}

bool ScreenHost::CopyCurrentImage(DibImage& out32) const {
  std::lock_guard hold(encoder_lock_);
  const DibImage& current = encoder_.Current(info_.depth);
  // The buffer is reused when it already has this size and depth 32; if remaking it fails, it is
  // left empty and false is returned.
  if (out32.width != current.width || out32.height != current.height || out32.depth != 32) {
    try {
      out32 = DibImage(current.width, current.height, 32);
    } catch (const std::bad_alloc&) {
      out32 = DibImage();
      return false;
    }
  }
  ConvertToBgrx(current, info_.palette, {0, 0, current.width, current.height}, out32);
  return true;
}

}  // namespace orv
