#pragma once
// The host's view of the whole virtual screen through GDI: the screen's DC,
// the frame copy (a memory DC holding a bitmap in the display's own format,
// the last captured frame) and a 32-bit top-down DIB section through which
// captured bands reach the encoder's 32-bit image. All monitors are one
// image; there is no per-monitor capture.
//
// Coordinates are those of the captured area (0, 0 is the virtual screen's
// top-left corner) unless a name says "screen".
//
// Threads: the capture worker grabs bands, scans and checks the DC; the
// input thread tests pixels. Every use of the DCs happens under the capture
// lock, which this class takes itself (after the encoder lock, before the
// dirty list's). It must outlive the ScreenHost and worker that use it; it
// is built and freed on the thread that starts and stops the capture.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "base/scoped_handle_win.h"
#include "screen/sampling_scan.h"
#include "screen/screen_host.h"

namespace orv {

struct ScreenGeometry {
  int width = 0;
  int height = 0;
  int origin_x = 0;
  int origin_y = 0;
};

// The virtual screen's size and origin (the primary screen's resolution on
// systems without the virtual-screen metrics).
ScreenGeometry VirtualScreenGeometry(HDC screen_dc);

// The raster operation of every screen read: SRCCOPY, with CAPTUREBLT only
// when `capture_blt_flag` asks for it and the system is not of the NT family
// (where it makes the pointer flicker, so it is always left off).
DWORD CaptureRasterOp(std::uint32_t capture_blt_flag);

class ScreenContext final : public FrameGrabber, public PixelReader {
 public:
  // Null, with everything freed, when a DC or bitmap cannot be made or the
  // size is zero or more than a ScreenInfo can describe.
  static std::unique_ptr<ScreenContext> Build(DWORD raster_op);
  ~ScreenContext() override;

  const ScreenGeometry& Geometry() const { return geometry_; }

  // Copies the band (clamped to the area) from the screen into the frame
  // copy, from there into the DIB section and into `frame32`, which must be
  // a 32-bit image of the area's size.
  void GrabBand(const ScreenRect& band, DibImage& frame32) override;
  // GetPixel of the screen and of the frame copy; nullopt when unreadable.
  std::optional<std::uint32_t> ScreenPixel(int x, int y) override;
  std::optional<std::uint32_t> FramePixel(int x, int y) override;
  // True when both pixels are readable and differ (one lock for both).
  bool PixelDiffers(int x, int y);
  // Fetches the screen DC again when it no longer answers.
  void CheckScreenDc();

 private:
  ScreenContext() = default;
  bool BuildBitmaps();
  std::optional<std::uint32_t> ReadPixel(HDC dc, int x, int y) const;

  ScreenGeometry geometry_;
  DWORD raster_op_ = SRCCOPY;
  std::mutex capture_lock_;
  ScopedWindowDc screen_dc_;
  // Members end in reverse order: the selections first, then the DCs,
  // then the bitmaps they held.
  ScopedBitmap frame_bitmap_;
  ScopedBitmap dib32_;
  ScopedMemoryDc frame_dc_;
  ScopedMemoryDc dc32_;
  ScopedSelection frame_selection_;
  ScopedSelection dib32_selection_;
  std::uint8_t* bits32_ = nullptr;  // owned by dib32_
};

}  // namespace orv
