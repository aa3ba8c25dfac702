#pragma once
// Where a point lies on a skinned window: a 26-pixel caption band with the
// caption buttons at its right end and 6-pixel borders left, right and
// bottom. Coordinates are signed throughout: a monitor left of or above the
// primary one gives negative screen coordinates.

#include <cstdint>

namespace orv {

inline constexpr int kFrameCaptionHeight = 26;
inline constexpr int kFrameBorder = 6;

enum class FrameHit {
  kNowhere,
  kClient,
  kCaption,
  kSystemMenu,
  kClose,
  kMaximise,
  kMinimise,
  kLeft,
  kRight,
  kTop,
  kBottom,
  kTopLeft,
  kTopRight,
  kBottomLeft,
  kBottomRight,
};

struct FrameStyle {
  bool caption = true;
  bool sizing_border = false;
  bool maximise_box = false;
  bool minimise_box = false;
};

// (x, y) relative to the window's top-left corner; width and height the
// window's size.
FrameHit HitTestFrame(int x, int y, int width, int height, const FrameStyle& style);

// The same for a point packed as a mouse message's LPARAM in screen
// coordinates (two signed 16-bit words), over a window whose top-left corner
// is at (left, top) on the virtual screen.
FrameHit HitTestFrameAtScreen(std::int64_t packed_point, int left, int top, int width, int height,
                              const FrameStyle& style);

// The two signed 16-bit words of a packed point.
int PackedPointX(std::int64_t packed_point);
int PackedPointY(std::int64_t packed_point);

// Whether the caption buttons show something different when the hit moves
// from `before` to `after` (hover feedback).
bool CaptionButtonsConcerned(FrameHit before, FrameHit after);

}  // namespace orv
