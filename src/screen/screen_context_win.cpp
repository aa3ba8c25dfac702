/*
 * Builds and uses the GDI view of the whole virtual screen. Build fetches the screen DC, measures
 * the virtual screen, rejects sizes a ScreenInfo cannot describe, and creates a black frame bitmap
 * and a zeroed 32-bit top-down DIB section. GrabBand moves a band from the screen into the frame
 * copy, then into the DIB section and out to the encoder's 32-bit image. ScreenPixel, FramePixel
 * and PixelDiffers let the sampling scan and the input thread compare screen and frame. Every DC
 * use after Build is serialised by capture_lock_, and CheckScreenDc swaps in a new screen DC when
 * the old one stops answering.
 */
#include "screen/screen_context_win.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "base/os_version_win.h"
#include "base/trace.h"
#include "screen/screen_messages.h"

namespace orv {
namespace {

// The origins must fit a signed 16-bit field, so an origin of -1920 passes and 40000 fails. The
// area is computed in 64 bits so that a large width times height cannot overflow before it is
// compared.
bool FitsScreenInfo(const ScreenGeometry& g) {
  constexpr int kMinOrigin = std::numeric_limits<std::int16_t>::min();
  constexpr int kMaxOrigin = std::numeric_limits<std::int16_t>::max();
  return g.width > 0 && g.height > 0 && g.width <= kMaxScreenSide && g.height <= kMaxScreenSide &&
         static_cast<std::int64_t>(g.width) * g.height <= kMaxScreenPixels && g.origin_x >= kMinOrigin &&
         g.origin_x <= kMaxOrigin && g.origin_y >= kMinOrigin && g.origin_y <= kMaxOrigin;
}

// Reversed corners are swapped, then each edge is clamped into the inclusive area: in a 200 x 100
// area, {250, -5, 10, 40} becomes {10, 0, 199, 40}. A band lying wholly outside the area collapses
// to a strip along its edge.
ScreenRect ClampToArea(ScreenRect r, int width, int height) {
  if (r.right < r.left) std::swap(r.left, r.right);
  if (r.bottom < r.top) std::swap(r.top, r.bottom);
  return {std::clamp(r.left, 0, width - 1), std::clamp(r.top, 0, height - 1), std::clamp(r.right, 0, width - 1),
          std::clamp(r.bottom, 0, height - 1)};
}

// An unknown system counts as NT (plain SRCCOPY).
bool IsNtFamily() {
  // No version answer counts as NT.
  const std::optional<OsVersion> os = CurrentOsVersion();
  return !os || os->IsNtFamily();
}

// The captured geometry beside what else the system says of the display, so
// that a trace shows where a wrong size came from: the primary screen's
// metrics, the screen DC's size and the display's current mode.
void TraceGeometry(const ScreenGeometry& g, HDC screen_dc) {
  // dmSize must be set before EnumDisplaySettingsA fills the structure.
  DEVMODEA mode = {};
  mode.dmSize = sizeof(mode);
  const bool have_mode = EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode) != FALSE;
  const auto size = [](long w, long h) { return std::to_string(w) + "x" + std::to_string(h); };
  Trace("screen capture: " + size(g.width, g.height) + " at " + std::to_string(g.origin_x) + "," +
        std::to_string(g.origin_y) + " (primary " + size(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)) +
        ", screen DC " + size(GetDeviceCaps(screen_dc, HORZRES), GetDeviceCaps(screen_dc, VERTRES)) +
        ", display mode " + (have_mode ? size(mode.dmPelsWidth, mode.dmPelsHeight) : std::string("unknown")) + ")");
}

}  // namespace

ScreenGeometry VirtualScreenGeometry(HDC screen_dc) {
  ScreenGeometry g{GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN),
                   GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN)};
  // No virtual-screen width: falls back to the screen DC's resolution with the origin at 0, 0.
  if (g.width == 0) g = {GetDeviceCaps(screen_dc, HORZRES), GetDeviceCaps(screen_dc, VERTRES), 0, 0};
  return g;
}

DWORD CaptureRasterOp(std::uint32_t capture_blt_flag) {
  // Off NT, only the CAPTUREBLT bit of the flag is kept: a flag of all ones gives SRCCOPY |
  // CAPTUREBLT, and any other bits are dropped.
  return IsNtFamily() ? SRCCOPY : SRCCOPY | (capture_blt_flag & CAPTUREBLT);
}

std::unique_ptr<ScreenContext> ScreenContext::Build(DWORD raster_op) {
  // The constructor is private, hence new. Each early nullptr return destroys the partial context
  // and frees whatever was already made.
  std::unique_ptr<ScreenContext> context(new ScreenContext());
  context->raster_op_ = raster_op;
  context->screen_dc_ = ScopedWindowDc::ClientOf(nullptr);
  if (!context->screen_dc_) return nullptr;
  context->geometry_ = VirtualScreenGeometry(context->screen_dc_.Get());
  // Traced before the size check, so a rejected geometry still shows in the trace.
  TraceGeometry(context->geometry_, context->screen_dc_.Get());
  if (!FitsScreenInfo(context->geometry_) || !context->BuildBitmaps()) return nullptr;
  // Pushes batched GDI work, the black fill, through before the context is handed to other
  // threads.
  GdiFlush();
  return context;
}

ScreenContext::~ScreenContext() = default;

bool ScreenContext::BuildBitmaps() {
  const HDC screen = screen_dc_.Get();
  const int width = geometry_.width, height = geometry_.height;
  frame_dc_.Reset(CreateCompatibleDC(screen));
  // Made compatible with the screen DC, not the new memory DC, so the bitmap takes the display's
  // format rather than the memory DC's initial monochrome one.
  frame_bitmap_.Reset(CreateCompatibleBitmap(screen, width, height));
  if (!frame_dc_ || !frame_bitmap_) return false;
  frame_selection_ = ScopedSelection(frame_dc_.Get(), frame_bitmap_.Get());
  if (!frame_selection_) return false;
  PatBlt(frame_dc_.Get(), 0, 0, width, height, BLACKNESS);

  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down: row y of the DIB is screen row y
  info.bmiHeader.biPlanes = 1;
  // At 32 bits a row has no padding, so GrabBand's stride of width * 4 is exact.
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  dc32_.Reset(CreateCompatibleDC(screen));
  dib32_.Reset(CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!dc32_ || !dib32_ || !bits) return false;
  dib32_selection_ = ScopedSelection(dc32_.Get(), dib32_.Get());
  if (!dib32_selection_) return false;
  // Points into memory owned by dib32_; it is valid only while that bitmap lives.
  bits32_ = static_cast<std::uint8_t*>(bits);
  std::memset(bits32_, 0, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  return true;
}

void ScreenContext::GrabBand(const ScreenRect& band, DibImage& frame32) {
  const int width = geometry_.width, height = geometry_.height;
  // An image of the wrong depth or size is ignored and nothing is grabbed.
  if (frame32.depth != 32 || frame32.width != width || frame32.height != height) return;
  const ScreenRect r = ClampToArea(band, width, height);
  // The clamped rectangle is inclusive, hence the + 1 on each side.
  const int columns = r.right - r.left + 1, rows = r.bottom - r.top + 1;
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  const std::size_t left = static_cast<std::size_t>(r.left) * 4, length = static_cast<std::size_t>(columns) * 4;
  std::lock_guard hold(capture_lock_);
  // The screen read adds the origin: with the virtual screen starting at -1280, captured column 0
  // is screen column -1280.
  BitBlt(frame_dc_.Get(), r.left, r.top, columns, rows, screen_dc_.Get(), r.left + geometry_.origin_x,
         r.top + geometry_.origin_y, raster_op_);
  // The second blit converts from the display's format into the 32-bit DIB section.
  BitBlt(dc32_.Get(), r.left, r.top, columns, rows, frame_dc_.Get(), r.left, r.top, SRCCOPY);
  // GDI may batch the blits; flushing makes sure bits32_ holds them before the memory is read
  // directly.
  GdiFlush();
  for (int y = r.top; y <= r.bottom; ++y) {
    // DibRow maps top-down row y to frame32's own row order; only the band's columns are copied.
    std::memcpy(frame32.Row(frame32.DibRow(y)) + left, bits32_ + static_cast<std::size_t>(y) * stride + left, length);
  }
}

std::optional<std::uint32_t> ScreenContext::ReadPixel(HDC dc, int x, int y) const {
  const COLORREF colour = GetPixel(dc, x, y);
  // GetPixel answers CLR_INVALID for a point it cannot read, which becomes nullopt.
  if (colour == CLR_INVALID) return std::nullopt;
  return colour;
}

std::optional<std::uint32_t> ScreenContext::ScreenPixel(int x, int y) {
  std::lock_guard hold(capture_lock_);
  return ReadPixel(screen_dc_.Get(), x + geometry_.origin_x, y + geometry_.origin_y);
}

std::optional<std::uint32_t> ScreenContext::FramePixel(int x, int y) {
  std::lock_guard hold(capture_lock_);
  return ReadPixel(frame_dc_.Get(), x, y);
}

bool ScreenContext::PixelDiffers(int x, int y) {
  std::lock_guard hold(capture_lock_);
  const auto screen = ReadPixel(screen_dc_.Get(), x + geometry_.origin_x, y + geometry_.origin_y);
  const auto frame = ReadPixel(frame_dc_.Get(), x, y);
  // Both reads happen under one lock, so a grab cannot refresh the frame copy between them.
  return screen && frame && *screen != *frame;
}

void ScreenContext::CheckScreenDc() {
  std::lock_guard hold(capture_lock_);
  // Probes pixel (1, 1) of the screen DC and replaces the DC only when that read fails; the lock
  // keeps any grab or read from using the DC while it is swapped.
  if (GetPixel(screen_dc_.Get(), 1, 1) != CLR_INVALID) return;
  screen_dc_ = ScopedWindowDc::ClientOf(nullptr);
}

}  // namespace orv
