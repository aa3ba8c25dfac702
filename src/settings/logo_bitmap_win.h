#pragma once
// The two logos of the branded copy as device-independent bitmaps, for the
// windows that show them (session-number dialog, session-ended window,
// session bar, viewer toolbar). Any thread; they only read.

#include <windows.h>

#include <memory>
#include <type_traits>

#include "base/byte_io.h"

namespace orv {

struct BitmapDeleter {
  void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
};
// The caller owns the bitmap; release() hands the handle on.
using LogoBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;

// A DIB section made from a BMP file: from `data` when its headers, colour
// table and pixel rows fit inside it, else from `fallback` (the built-in
// block); empty when neither is usable.
LogoBitmap MakeLogoBitmap(ByteView data, ByteView fallback);

// LogoBitmapData() and SmallLogoBitmapData() with their built-in blocks as
// the fallback.
LogoBitmap LoadLogoBitmap();
LogoBitmap LoadSmallLogoBitmap();

}  // namespace orv
