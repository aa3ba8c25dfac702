#pragma once
// The two logos of the branded copy as device-independent bitmaps, for the
// windows that show them (session-number dialog, session-ended window,
// session bar, viewer toolbar). Any thread; they only read.

#include <windows.h>

#include "base/byte_io.h"
#include "base/scoped_handle_win.h"

namespace orv {

// A DIB section made from a BMP file: from `data` when its headers, colour
// table and pixel rows fit inside it, else from `fallback` (the built-in
// block); empty when neither is usable.
ScopedBitmap MakeLogoBitmap(ByteView data, ByteView fallback);

// LogoBitmapData() and SmallLogoBitmapData() with their built-in blocks as
// the fallback.
ScopedBitmap LoadLogoBitmap();
ScopedBitmap LoadSmallLogoBitmap();

}  // namespace orv
