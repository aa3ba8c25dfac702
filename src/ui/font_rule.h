#pragma once
// Dialog fonts are given in points and sized for 96 pixels per inch whatever
// the display says, so every dialog keeps its layout in pixels.

namespace orv {

// The LOGFONT height for `points`: -trunc(points * 96 / 72) pixels
// (8 pt -> -10, 9 -> -12, 10 -> -13, 11 -> -14, 12 -> -16, 13 -> -17).
int FontHeightForPoints(int points);

}  // namespace orv
