/*
 * Maps a remote pixel to the client point where the view draws the pointer marker, and gives the
 * 20 x 20 box around that point.
 */
#include "view/pointer_marker.h"

#include <cmath>

namespace orv {

ViewPoint MarkerPoint(ViewMode mode, ViewPoint remote_point, ViewSize client, ViewSize remote, ViewPoint scroll) {
  if (remote.width <= 0 || remote.height <= 0 || client.width <= 0 || client.height <= 0) return {};
  if (mode == ViewMode::kScroll) return {remote_point.x - scroll.x, remote_point.y - scroll.y};
  if (mode != ViewMode::kZoom) return {};
  const auto scale = [](std::int32_t value, std::int32_t to, std::int32_t from) {
    // Rounds to the nearest pixel: 3 * 500 / 1000 = 1.5 gives 2.
    return static_cast<std::int32_t>(std::lround(static_cast<double>(value) * to / from));
  };
  return {scale(remote_point.x, client.width, remote.width), scale(remote_point.y, client.height, remote.height)};
}

ScreenRect MarkerBox(ViewPoint at) {
  constexpr int kHalf = kMarkerSide / 2;
  return {at.x - kHalf, at.y - kHalf, at.x + kHalf, at.y + kHalf};
}

}  // namespace orv
