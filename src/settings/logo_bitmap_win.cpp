/*
 * Turns BMP bytes into a GDI DIB section. Each candidate is checked with CheckBitmapFile, trying
 * the resolved piece first and the built-in block second. The headers and pixel rows are copied
 * into the section.
 */
#include "settings/logo_bitmap_win.h"

#include <cstring>
#include <vector>

#include "settings/bitmap_file.h"
#include "settings/builtin_blocks.h"
#include "settings/customisation.h"

namespace orv {

namespace {

constexpr std::size_t kFileHeaderSize = 14;

ScopedBitmap DibFrom(ByteView data, const BitmapFileLayout& layout) {
  // The information lies at an odd offset in the file; BITMAPINFO wants it aligned.
  std::vector<std::uint32_t> info((layout.info_size + 3) / 4, 0);
  std::memcpy(info.data(), data.data() + kFileHeaderSize, layout.info_size);
  void* pixels = nullptr;
  HBITMAP bitmap =
      CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &pixels, nullptr, 0);
  // Without a pixel pointer, nothing is copied and the handle is returned as is.
  if (!bitmap || !pixels) return ScopedBitmap(bitmap);
  std::memcpy(pixels, data.data() + layout.pixel_offset, layout.pixel_bytes);
  // Flushes GDI before the section is used after its pixels were written directly.
  GdiFlush();
  return ScopedBitmap(bitmap);
}

}  // namespace

ScopedBitmap MakeLogoBitmap(ByteView data, ByteView fallback) {
  // Bytes that fail the check fall back to the built-in block, whatever source they came from.
  if (const auto layout = CheckBitmapFile(data)) return DibFrom(data, *layout);
  if (const auto layout = CheckBitmapFile(fallback)) return DibFrom(fallback, *layout);
  return {};
}

ScopedBitmap LoadLogoBitmap() { return MakeLogoBitmap(LogoBitmapData(), BuiltInLogoBlock()); }
ScopedBitmap LoadSmallLogoBitmap() { return MakeLogoBitmap(SmallLogoBitmapData(), BuiltInSmallLogoBlock()); }

}  // namespace orv
