/*
 * Implements CursorSource with Windows calls. The position comes from GetCursorPos, measured from
 * the virtual screen's top-left. The shape is the handle from GetCursorInfo, looked up at
 * construction, or the arrow when that function is missing; its standard id comes from matching
 * against the system cursors loaded once. ReadShape reads a custom handle's bitmaps with
 * GetIconInfo and GetDIBits into CursorBitmaps for BuildCursorImage, and unreadable_ keeps the
 * last handle that failed so that a failure is traced once.
 */
#include "screen/cursor_source_win.h"

#include <windows.h>

#include <vector>

#include "base/scoped_handle_win.h"
#include "base/trace.h"
#include "screen/cursor_shape.h"

namespace orv {

namespace {

using GetCursorInfoFn = BOOL(WINAPI*)(PCURSORINFO);

struct StandardCursor {
  HCURSOR handle;
  std::int32_t id;
};

// A BITMAPINFO with room for the two colours of a 1-bit format.
struct BitmapInfoWithColours {
  BITMAPINFOHEADER header;
  // GetDIBits writes a colour table after the header for the 1-bit mask, and these two entries
  // give it room.
  RGBQUAD colours[2];
};

// The bitmap's rows top-down at `bits` bits per pixel; false when they
// cannot be read.
bool ReadRows(HDC dc, HBITMAP bitmap, int width, int height, WORD bits, Bytes& out) {
  BitmapInfoWithColours info = {};
  info.header.biSize = sizeof(info.header);
  info.header.biWidth = width;
  // A negative height asks GetDIBits for top-down rows, the order CursorBitmaps expects.
  info.header.biHeight = -height;
  info.header.biPlanes = 1;
  info.header.biBitCount = bits;
  info.header.biCompression = BI_RGB;
  // Rows are padded to 32 bits: width 32 gives 4 bytes at 1 bit and 128 bytes at 32 bits.
  const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
  out.assign(stride * static_cast<std::size_t>(height), 0);
  // Succeeds only when GetDIBits reports every row copied.
  return GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), out.data(), reinterpret_cast<BITMAPINFO*>(&info),
                   DIB_RGB_COLORS) == height;
}

// A colour cursor with an alpha channel may leave its AND mask empty: the
// alpha then says which pixels are drawn. Its 32-bit rows become 24-bit
// colour and the mask is set where the alpha is below half.
void TakeColour(const Bytes& rows32, CursorBitmaps& b) {
  bool alpha = false;
  // Any nonzero alpha byte counts as an alpha channel. When every alpha byte is 0, the colours are
  // taken as they are and the mask read from the system is kept.
  for (std::size_t i = 3; i < rows32.size(); i += 4) alpha = alpha || rows32[i] != 0;
  const std::size_t stride = CursorColourStride(b.width), mask_stride = CursorMaskStride(b.width);
  b.colour.assign(stride * static_cast<std::size_t>(b.height), 0);
  for (int y = 0; y < b.height; ++y) {
    for (int x = 0; x < b.width; ++x) {
      // 32-bit rows have no padding, so pixel (x, y) starts at (y * width + x) * 4.
      const std::size_t from = (static_cast<std::size_t>(y) * static_cast<std::size_t>(b.width) + x) * 4;
      // An alpha under 128 makes the pixel AND 1 over black, which CursorPixelAt draws as
      // transparent; any other pixel gets AND 0 and is drawn opaque.
      const bool clear = alpha && rows32[from + 3] < 128;
      const std::size_t to = static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3;
      for (int c = 0; c < 3; ++c) b.colour[to + c] = clear ? 0 : rows32[from + c];
      if (alpha) {
        // b.mask must already hold the AND rows, which is why the mask is read before this is
        // called.
        std::uint8_t& byte = b.mask[static_cast<std::size_t>(y) * mask_stride + static_cast<std::size_t>(x / 8)];
        const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
        byte = static_cast<std::uint8_t>(clear ? byte | bit : byte & ~bit);
      }
    }
  }
}

class WindowsCursorSource final : public CursorSource {
 public:
  explicit WindowsCursorSource(std::function<bool()> capturing) : capturing_(std::move(capturing)) {
    // Ids that fail to load are left out, so they are never matched.
    for (std::int32_t id = kFirstStandardCursor; id <= kLastStandardCursor; ++id) {
      if (HCURSOR cursor = LoadCursor(nullptr, MAKEINTRESOURCE(id))) standard_.push_back({cursor, id});
    }
    if (HMODULE user32 = GetModuleHandleA("user32.dll")) {
      get_cursor_info_ =
          reinterpret_cast<GetCursorInfoFn>(reinterpret_cast<void*>(GetProcAddress(user32, "GetCursorInfo")));
    }
  }

  bool Capturing() override { return capturing_ && capturing_(); }

  bool PointerPosition(CursorPoint& out) override {
    POINT point;
    if (!GetCursorPos(&point)) return false;
    // Subtracting the virtual screen's left and top puts its top-left corner at (0, 0), even when
    // that corner has negative coordinates.
    out = {point.x - GetSystemMetrics(SM_XVIRTUALSCREEN), point.y - GetSystemMetrics(SM_YVIRTUALSCREEN)};
    return true;
  }

  CursorShapeNow CurrentShape(CursorPoint) override {
    HCURSOR cursor = LoadCursor(nullptr, IDC_ARROW);
    CURSORINFO info = {};
    info.cbSize = sizeof(info);
    if (get_cursor_info_ && get_cursor_info_(&info)) cursor = info.hCursor;
    CursorShapeNow shape;
    shape.handle = reinterpret_cast<std::uintptr_t>(cursor);
    for (const StandardCursor& standard : standard_) {
      if (standard.handle == cursor) shape.standard_id = standard.id;
    }
    return shape;
  }

  bool ReadShape(std::uintptr_t handle, CursorImage& out) override {
    if (ReadBitmaps(handle, out)) return true;
    // Retried every tick; said once per shape.
    if (handle != unreadable_) Trace("cursor: the shape " + std::to_string(handle) + " cannot be read");
    unreadable_ = handle;
    return false;
  }

 private:
  bool ReadBitmaps(std::uintptr_t handle, CursorImage& out) {
    ICONINFO icon = {};
    if (handle == 0 || !GetIconInfo(reinterpret_cast<HICON>(handle), &icon)) return false;
    // The scoped holders release both bitmaps that GetIconInfo hands over, on every return below.
    // A monochrome cursor has no colour bitmap, so `colour` tests false.
    const ScopedBitmap mask(icon.hbmMask);
    const ScopedBitmap colour(icon.hbmColor);
    BITMAP mask_info = {};
    if (!mask || !GetObjectA(mask.Get(), sizeof(mask_info), &mask_info)) return false;
    CursorBitmaps b;
    b.width = mask_info.bmWidth;
    // A monochrome mask stacks AND over XOR, so a 32 x 64 mask is a 32 x 32 cursor.
    b.height = colour ? mask_info.bmHeight : mask_info.bmHeight / 2;
    b.hot_x = static_cast<int>(icon.xHotspot);
    b.hot_y = static_cast<int>(icon.yHotspot);
    if (b.width < 1 || b.height < 1 || b.width > kMaxCursorBitmapSide || b.height > kMaxCursorBitmapSide) return false;
    const ScopedMemoryDc dc(CreateCompatibleDC(nullptr));
    if (!dc || !ReadRows(dc.Get(), mask.Get(), b.width, colour ? b.height : 2 * b.height, 1, b.mask)) return false;
    if (colour) {
      Bytes rows32;
      if (!ReadRows(dc.Get(), colour.Get(), b.width, b.height, 32, rows32)) return false;
      TakeColour(rows32, b);
    }
    return BuildCursorImage(b, out);
  }

  std::function<bool()> capturing_;
  std::vector<StandardCursor> standard_;
  GetCursorInfoFn get_cursor_info_ = nullptr;
  std::uintptr_t unreadable_ = 0;
};

}  // namespace

std::unique_ptr<CursorSource> MakeWindowsCursorSource(std::function<bool()> capturing) {
  return std::make_unique<WindowsCursorSource>(std::move(capturing));
}

}  // namespace orv
