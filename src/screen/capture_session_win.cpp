/*
 * Ties one capture run together. Build creates the screen context first and returns null without
 * one; the constructor then derives the ScreenInfo from the context's geometry and wires up the
 * ScreenHost, the random sampling scan and the worker. The worker drives the run through the
 * CaptureHost overrides, which forward to the ScreenHost's dirty-rectangle set or to the context.
 * Window events and point queries from other threads add to the same dirty set and wake the worker
 * through SignalChanges.
 */
#include "screen/capture_session_win.h"

#include <array>
#include <string>

#include "base/clock.h"
#include "screen/locked_notice_win.h"
#include "screen/window_areas_win.h"
#include "text/text_catalog.h"

namespace orv {

ScreenInfo HostScreenInfo(const ScreenGeometry& geometry, std::int32_t owner, bool is_master) {
  ScreenInfo info;
  info.owner = owner;
  // The geometry is narrowed to the 16-bit fields of ScreenInfo.
  info.width = static_cast<std::int16_t>(geometry.width);
  info.height = static_cast<std::int16_t>(geometry.height);
  info.origin_x = static_cast<std::int16_t>(geometry.origin_x);
  info.origin_y = static_cast<std::int16_t>(geometry.origin_y);
  info.depth = InitialCaptureDepth(is_master);
  std::array<std::uint32_t, kSystemColourSlots> system_colours{};
  // Slot i holds GetSysColor(i), so BuiltInPalette receives the system colours in index order.
  for (int i = 0; i < kSystemColourSlots; ++i) system_colours[static_cast<std::size_t>(i)] = GetSysColor(i);
  info.palette = BuiltInPalette(system_colours);
  return info;
}

std::unique_ptr<CaptureSession> CaptureSession::Build(const CaptureSetup& setup) {
  std::unique_ptr<ScreenContext> context = ScreenContext::Build(setup.raster_op);
  if (!context) return nullptr;
  return std::make_unique<CaptureSession>(setup, std::move(context));
}

// random_ is declared before scan_, so the generator exists by the time scan_ keeps a lambda that
// draws uniform values in [0, 1) from it.
CaptureSession::CaptureSession(const CaptureSetup& setup, std::unique_ptr<ScreenContext> context)
    : setup_(setup),
      context_(std::move(context)),
      info_(HostScreenInfo(context_->Geometry(), setup.owner, setup.is_master)),
      host_(info_, *setup.sink, *context_, [this] { worker_.SignalChanges(); }),
      random_(std::random_device{}()),
      scan_([this] { return std::uniform_real_distribution<double>(0.0, 1.0)(random_); }),
      worker_(SystemClock(), *this, *setup.started, setup.consent) {}

bool CaptureSession::CheckScreens() {
  // Pending rectangles go straight to the encoder; a scan runs only when the dirty set is empty.
  if (host_.Dirty().Count() != 0) return true;
  const ScreenGeometry& g = context_->Geometry();
  // What the scan finds is marked now and encoded on the next pass.
  scan_.Scan(g.width, g.height, *context_, [&](int x, int y) {
    // The scan reports points relative to the capture origin; adding the origin turns them back
    // into screen coordinates for the window lookup.
    InvalidateWindowAt(POINT{x + g.origin_x, y + g.origin_y});
  });
  // False even when the scan marked something, so the worker waits out one more change interval
  // before that encoding pass.
  return false;
}

bool CaptureSession::EncodePass() {
  BandOverlay overlay;
  if (worker_.WorkstationLocked()) {
    // The notice text is looked up once per pass and captured by value. The overlay paints it into
    // each converted band using the session's palette.
    overlay = [this, text = LookupText("WORKSTATIONLOCKED")](DibImage& converted, const ScreenRect& band) {
      DrawLockedNotice(converted, band, text, info_.palette);
    };
  }
  // Without a throughput source the host is given 0.
  return host_.EncodePass(setup_.throughput ? setup_.throughput() : 0, overlay);
}

bool CaptureSession::InvalidateWindowAt(POINT screen_point) {
  const std::optional<ScreenRect> area = WindowAreaAt(screen_point);
  if (!area) {
    // When no window area is found, the whole screen is marked instead, and the false return tells
    // the caller so.
    host_.Dirty().MarkWholeScreen();
    return false;
  }
  host_.Dirty().Add(*area);
  return true;
}

void CaptureSession::InvalidateFocusArea() {
  const ScreenGeometry& g = context_->Geometry();
  const ScreenRect screen{g.origin_x, g.origin_y, g.origin_x + g.width, g.origin_y + g.height};
  const std::optional<ScreenRect> area = FocusArea(screen);
  // With no focus area, the dirty set and the worker are left untouched.
  if (!area) return;
  host_.Dirty().Add(*area);
  worker_.SignalChanges();
}

bool CaptureSession::IsPixelChanged(int screen_x, int screen_y) {
  const ScreenGeometry& g = context_->Geometry();
  const int x = screen_x - g.origin_x, y = screen_y - g.origin_y;
  // A point inside an already pending rectangle counts as unchanged, since it is marked already.
  // Bounds are inclusive on all four sides.
  for (const ScreenRect& r : host_.Dirty().Rects()) {
    if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) return false;
  }
  return context_->PixelDiffers(x, y);
}

void CaptureSession::OnWindowEvent(HWND window) {
  // Window events are ignored unless the worker is running and ShowsOnScreen accepts the window,
  // so a paused or stopped capture collects no window rectangles.
  if (worker_.State() != CaptureState::kRunning || !ShowsOnScreen(window)) return;
  RECT r;
  // A window whose rectangle cannot be read adds nothing.
  if (!GetWindowRect(window, &r)) return;
  host_.Dirty().Add({r.left, r.top, r.right, r.bottom});
  worker_.SignalChanges();
}

}  // namespace orv
