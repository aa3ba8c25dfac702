/*
 * Copies a bitmap's pixels into a DibPixels buffer, builds a new DIB section from one, or writes
 * one back, each through the same 32-bit top-down BITMAPINFO, so row 0 of the buffer is the
 * image's top as At() expects. Sizes are checked against the caps before anything is allocated,
 * and a buffer must hold exactly width * height values before it is used.
 */
#include "ui/dib_pixels_win.h"

#include <cstring>

namespace orv {
namespace {

BITMAPINFO TopDown32(int width, int height) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height asks GDI for a top-down DIB.
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

bool SizeAllowed(int width, int height) {
  // The product is taken in 64 bits so two large sides cannot overflow int; 16384 x 16384 passes
  // the side test but is 1 << 28 pixels and is refused.
  return width > 0 && height > 0 && width <= kMaxDibSide && height <= kMaxDibSide &&
         static_cast<std::int64_t>(width) * height <= kMaxDibPixels;
}

}  // namespace

bool ReadDibPixels(HBITMAP bitmap, DibPixels& out) {
  BITMAP header = {};
  if (!bitmap || GetObjectW(bitmap, sizeof(header), &header) != sizeof(header)) return false;
  if (!SizeAllowed(header.bmWidth, header.bmHeight)) return false;
  BITMAPINFO info = TopDown32(header.bmWidth, header.bmHeight);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(header.bmWidth) * header.bmHeight);
  const ScopedMemoryDc dc(CreateCompatibleDC(nullptr));
  if (!dc) return false;
  // GetDIBits returns the number of rows copied; anything short of all of them counts as failure
  // and leaves `out` untouched.
  if (GetDIBits(dc.Get(), bitmap, 0, static_cast<UINT>(header.bmHeight), pixels.data(), &info, DIB_RGB_COLORS) !=
      header.bmHeight) {
    return false;
  }
  out.width = header.bmWidth;
  out.height = header.bmHeight;
  out.pixels = std::move(pixels);
  return true;
}

ScopedBitmap MakeDibSection(const DibPixels& pixels) {
  if (!SizeAllowed(pixels.width, pixels.height) ||
      pixels.pixels.size() != static_cast<std::size_t>(pixels.width) * pixels.height) {
    return ScopedBitmap();
  }
  BITMAPINFO info = TopDown32(pixels.width, pixels.height);
  void* bits = nullptr;
  ScopedBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap || !bits) return ScopedBitmap();
  // Pending GDI drawing is flushed before the section's bits are written directly through the
  // pointer.
  GdiFlush();
  std::memcpy(bits, pixels.pixels.data(), pixels.pixels.size() * sizeof(std::uint32_t));
  return bitmap;
}

bool WriteDibPixels(HBITMAP bitmap, const DibPixels& pixels) {
  BITMAP header = {};
  if (!bitmap || GetObjectW(bitmap, sizeof(header), &header) != sizeof(header)) return false;
  // Only an exact size match is written, because SetDIBits reads width * height values from the
  // buffer.
  if (header.bmWidth != pixels.width || header.bmHeight != pixels.height ||
      pixels.pixels.size() != static_cast<std::size_t>(pixels.width) * pixels.height) {
    return false;
  }
  BITMAPINFO info = TopDown32(pixels.width, pixels.height);
  const ScopedMemoryDc dc(CreateCompatibleDC(nullptr));
  return dc && SetDIBits(dc.Get(), bitmap, 0, static_cast<UINT>(pixels.height), pixels.pixels.data(), &info,
                         DIB_RGB_COLORS) == pixels.height;
}

}  // namespace orv
