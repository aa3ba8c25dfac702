#pragma once
// The notice a host draws into every 16- and 256-colour frame while its
// workstation is locked, so that viewers know why the picture stands still.
//
// Threads: any; it only uses GDI objects it makes and frees itself.
#include <string_view>

#include "screen/colour_tables.h"
#include "screen/dirty_list.h"
#include "screen/screen_image.h"

namespace orv {

inline constexpr int kLockedNoticeLeft = 10;
inline constexpr int kLockedNoticeTop = 10;
inline constexpr std::size_t kMaxLockedNoticeChars = 255;

// Draws `text` (Windows-1252, cut to 255 characters) at (10, 10) of a
// converted depth-4 or depth-8 image, inside `band` only (for depth 4 the
// band widened to whole bytes): red on the default white background, opaque,
// in 12-point Arial, weight 2500, character set 1. GDI draws it into a DIB
// with the image's own colour table (the 16-colour table, or entries 0..254
// of `palette`), so the colours map as they do on every host. Other depths
// and empty text leave the image as it is.
void DrawLockedNotice(DibImage& converted, const ScreenRect& band, std::string_view text, const Palette& palette);

}  // namespace orv
