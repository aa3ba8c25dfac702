#pragma once
// The scripted participant's showing side: a synthetic screen
// (screen/synthetic_screen.h) shown through the real encoder (ScreenHost)
// and capture worker, so a viewing orv_k.exe can be tested against a screen
// whose every pixel the test knows. The screen changes only when a step asks
// (Change); the worker's change detection therefore looks only at the dirty
// list. The refresh and depth commands act on it as on a real host.
//
// Threads: Start, Stop, Change and the pictures on the step thread;
// ScreenOption on a control-command worker; the worker calls the
// CaptureHost side. The frame lock guards the synthetic screen and is taken
// inside the encoder lock (GrabBand), never the other way round.
#include <cstdint>
#include <memory>
#include <mutex>

#include "app/session_engine.h"
#include "screen/capture_worker.h"
#include "screen/screen_host.h"
#include "screen/synthetic_screen.h"
#include "screen_rgb.h"

namespace orv {

class PeerShow final : public CaptureHost, public ScreenMessageSink, public FrameGrabber {
 public:
  // `engine` outlives the show.
  PeerShow(SessionEngine& engine, int width, int height, std::uint32_t seed, int depth);
  ~PeerShow() override;
  PeerShow(const PeerShow&) = delete;
  PeerShow& operator=(const PeerShow&) = delete;

  // Starts the worker; false when its first ScreenInfo could not be sent
  // within 30 s.
  bool Start();
  // Stops the worker and sends ScreenClosed.
  void Stop();
  // Control commands 9, 10 and 12-14; false for any other.
  bool ScreenOption(std::int32_t code);
  // `steps` steps of the synthetic screen, marked and signalled; the number
  // of changed rectangles.
  std::size_t Change(int steps);
  // What a viewer shows of the screen now: the frame by the depth rules.
  RgbImage ExpectedPicture() const;
  int Depth() const { return host_->Depth(); }

  // ScreenMessageSink.
  bool SendScreenMessage(ByteView message) override;
  // FrameGrabber.
  void GrabBand(const ScreenRect& band, DibImage& frame32) override;
  // CaptureHost.
  bool SendScreenInfo() override { return host_->SendScreenInfo(); }
  void MarkWholeScreen() override { host_->Dirty().MarkWholeScreen(); }
  bool CompositionEnabled() override { return false; }
  std::uintptr_t ProbeInputDesktop() override { return 1; }
  void RefreshAllScreens() override { host_->Dirty().MarkWholeScreen(); }
  void CheckScreenDc() override {}
  bool CheckScreens() override { return host_->Dirty().Count() != 0; }
  bool EncodePass() override;
  bool Throttle(Event& changes) override { return engine_.Frames().Window().Throttle(&changes); }

 private:
  SessionEngine& engine_;
  Palette palette_;
  mutable std::mutex frame_lock_;
  SyntheticScreen screen_;
  std::unique_ptr<ScreenHost> host_;
  Event started_{ResetMode::kManual};
  std::unique_ptr<CaptureWorker> worker_;
};

// `picture` stretched to width x height by the view's zoom scaler, as a
// viewing orv_k.exe in zoom mode paints it; false for an empty or too large
// size.
bool ZoomPicture(const RgbImage& picture, int width, int height, RgbImage& zoomed);

// The palette a showing peer sends: the built-in one with fixed system
// colours, the same on every run.
Palette PeerShowPalette();

}  // namespace orv
