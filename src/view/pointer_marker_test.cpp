/*
 * Checks the marker point in scroll and zoom modes and in the cases without a result, that a
 * zoomed marker maps back within one pixel, and the bounds of the box.
 */
#include "view/pointer_marker.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(PointerMarker, FollowsTheScrollAndTheZoom) {
  // Each case gives the inputs of MarkerPoint and the point it must return. In the "scrolled"
  // case, 50 - 60 gives y = -10, which lies above the client area.
  struct Case {
    const char* name;
    ViewMode mode;
    ViewPoint remote_point;
    ViewSize client;
    ViewSize remote;
    ViewPoint scroll;
    ViewPoint want;
  } cases[] = {
      {"scroll at the origin", ViewMode::kScroll, {100, 50}, {800, 600}, {1024, 768}, {0, 0}, {100, 50}},
      {"scrolled", ViewMode::kScroll, {100, 50}, {800, 600}, {1024, 768}, {30, 60}, {70, -10}},
      {"half size", ViewMode::kZoom, {960, 400}, {960, 540}, {1920, 1080}, {0, 0}, {480, 200}},
      {"zoom rounds", ViewMode::kZoom, {3, 3}, {500, 500}, {1000, 1000}, {0, 0}, {2, 2}},
      {"no view", ViewMode::kNone, {3, 3}, {500, 500}, {1000, 1000}, {0, 0}, {-1, -1}},
      {"no client", ViewMode::kZoom, {3, 3}, {0, 0}, {1000, 1000}, {0, 0}, {-1, -1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MarkerPoint(c.mode, c.remote_point, c.client, c.remote, c.scroll), c.want) << c.name;
  }
}

TEST(PointerMarker, ZoomedMarkerSitsWhereAClickMapsBack) {
  const ViewSize client{700, 500}, remote{1366, 768};
  // Two corners and the centre of a 1366 x 768 screen shown at 700 x 500; rounding in both
  // directions leaves the result at most one pixel off.
  for (const ViewPoint remote_point : {ViewPoint{0, 0}, ViewPoint{683, 384}, ViewPoint{1364, 766}}) {
    const ViewPoint at = MarkerPoint(ViewMode::kZoom, remote_point, client, remote, {0, 0});
    const ViewPoint back = MapToRemote(ViewMode::kZoom, at, client, remote, {0, 0});
    EXPECT_LE(std::abs(back.x - remote_point.x), 1) << remote_point.x;
    EXPECT_LE(std::abs(back.y - remote_point.y), 1) << remote_point.y;
  }
}

TEST(PointerMarker, BoxIsTwentyPixelsAroundThePoint) {
  // Half the side is 10, so (15, 40) gives 5, 30, 25 and 50.
  const ScreenRect box = MarkerBox({15, 40});
  EXPECT_EQ(box.left, 5);
  EXPECT_EQ(box.top, 30);
  EXPECT_EQ(box.right, 25);
  EXPECT_EQ(box.bottom, 50);
}

}  // namespace
}  // namespace orv
