/*
 * Classifies a point on a skinned window: HitTestFrame checks the window's bounds, then the sizing
 * borders, then the caption band, measuring its buttons from the right edge inward. The screen
 * variant unpacks a packed point and makes it window-relative first. CaptionButtonsConcerned
 * compares two hits for hover redraws.
 */
#include "ui/frame_hit_test.h"

namespace orv {
namespace {

// Top, middle or bottom of one side, for the sizing borders.
FrameHit SideHit(int y, int height, FrameHit top, FrameHit middle, FrameHit bottom) {
  // The top and bottom six pixels of a side are its corners: y 0..5 top, y above height - 6
  // bottom.
  if (y <= 5) return top;
  if (y > height - 6) return bottom;
  return middle;
}

bool OnCaptionBand(FrameHit hit) {
  return hit == FrameHit::kCaption || hit == FrameHit::kClose || hit == FrameHit::kMaximise ||
         hit == FrameHit::kMinimise;
}

}  // namespace

FrameHit HitTestFrame(int x, int y, int width, int height, const FrameStyle& style) {
  if (x < 0 || y < 0 || x >= width || y >= height) return FrameHit::kNowhere;
  // Without a caption every point inside is client, borders included.
  if (!style.caption) return FrameHit::kClient;
  if (style.sizing_border) {
    if (x <= 5) return SideHit(y, height, FrameHit::kTopLeft, FrameHit::kLeft, FrameHit::kBottomLeft);
    if (x > width - 6) return SideHit(y, height, FrameHit::kTopRight, FrameHit::kRight, FrameHit::kBottomRight);
    if (y <= 5) return FrameHit::kTop;
    if (y > height - 6) return FrameHit::kBottom;
  }
  // The caption band is rows 0..25, its 26 pixels.
  if (y > 25) return FrameHit::kClient;
  if (x <= 31) return FrameHit::kSystemMenu;
  // The buttons begin at row 6, so the rows above them drag the window.
  if (y < 6) return FrameHit::kCaption;
  const int v = width - x;
  // v counts from the right edge: Close 6..24, Maximise 25..43, Minimise 43..61; at v 43 Maximise
  // wins when shown, and a button not shown falls through to the caption.
  if (v >= 6 && v <= 24) return FrameHit::kClose;
  if (v > 24 && v <= 43 && style.maximise_box) return FrameHit::kMaximise;
  if (v > 42 && v <= 61 && style.minimise_box) return FrameHit::kMinimise;
  return FrameHit::kCaption;
}

int PackedPointX(std::int64_t packed_point) {
  // Each word is read as signed 16 bits, so a point left of or above the primary screen comes out
  // negative: 0xFFFB gives -5.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(packed_point & 0xFFFF));
}

int PackedPointY(std::int64_t packed_point) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>((packed_point >> 16) & 0xFFFF));
}

FrameHit HitTestFrameAtScreen(std::int64_t packed_point, int left, int top, int width, int height,
                              const FrameStyle& style) {
  return HitTestFrame(PackedPointX(packed_point) - left, PackedPointY(packed_point) - top, width, height, style);
}

bool CaptionButtonsConcerned(FrameHit before, FrameHit after) {
  return before != after && (OnCaptionBand(before) || OnCaptionBand(after));
}

}  // namespace orv
