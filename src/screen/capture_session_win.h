#pragma once
// One run of the screen capture, from StartCapture to StopCapture: the
// screen's GDI side, the encoder side and the worker, and the CaptureHost
// through which the worker acts on them. ScreenCapture owns it and is the
// only user.
//
// Threads: the CaptureHost calls come from the worker; the marking
// functions (InvalidateWindowAt and the others below) from any thread.
// The worker is the last member, so it is stopped and joined before
// anything it uses goes away.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>

#include "base/event.h"
#include "screen/capture_worker.h"
#include "screen/desktop_queries.h"
#include "screen/sampling_scan.h"
#include "screen/screen_context_win.h"
#include "screen/screen_host.h"

namespace orv {

struct CaptureSetup {
  ScreenMessageSink* sink = nullptr;
  std::int32_t owner = 0;
  bool is_master = false;
  std::function<std::int64_t()> throughput;
  std::function<bool(Event&)> throttle;
  DesktopQueries* desktop = nullptr;
  Event* started = nullptr;              // the manual-reset WorkerStartedEvent
  const SharingGate* consent = nullptr;  // may stay null
  DWORD raster_op = SRCCOPY;
};

// The host's ScreenInfo for a captured screen: its geometry, the owner, the
// first depth and the built-in palette with the system colours.
ScreenInfo HostScreenInfo(const ScreenGeometry& geometry, std::int32_t owner, bool is_master);

class CaptureSession final : public CaptureHost {
 public:
  // Null when the screen cannot be captured. Every pointer of `setup` must
  // be set and outlive the session.
  static std::unique_ptr<CaptureSession> Build(const CaptureSetup& setup);
  CaptureSession(const CaptureSetup& setup, std::unique_ptr<ScreenContext> context);

  CaptureWorker& Worker() { return worker_; }
  ScreenHost& Host() { return host_; }
  std::int32_t Owner() const { return info_.owner; }

  bool InvalidateWindowAt(POINT screen_point);
  void InvalidateFocusArea();
  bool IsPixelChanged(int screen_x, int screen_y);
  void OnWindowEvent(HWND window);

  // CaptureHost, on the worker.
  bool SendScreenInfo() override { return host_.SendScreenInfo(); }
  void MarkWholeScreen() override { host_.Dirty().MarkWholeScreen(); }
  bool CompositionEnabled() override { return setup_.desktop->CompositionEnabled(); }
  std::uintptr_t ProbeInputDesktop() override { return setup_.desktop->ProbeInputDesktop(); }
  void RefreshAllScreens() override { host_.Dirty().MarkWholeScreen(); }
  void CheckScreenDc() override { context_->CheckScreenDc(); }
  bool CheckScreens() override;
  bool EncodePass() override;
  bool Throttle(Event& changes) override { return setup_.throttle ? setup_.throttle(changes) : false; }

 private:
  CaptureSetup setup_;
  std::unique_ptr<ScreenContext> context_;
  const ScreenInfo info_;
  ScreenHost host_;
  std::mt19937 random_;
  SamplingScan scan_;
  CaptureWorker worker_;
};

}  // namespace orv
