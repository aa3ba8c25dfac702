#pragma once
// The remote view's geometry, in plain numbers: the scroll position and its
// clamp, the scroll bars, scroll commands, edge scrolling, the window's size
// limits, and the mapping from the window's client area to the remote
// screen in both modes. Portable and stateless; the window calls it.
//
// One clamp holds everywhere: a scroll position lies in
// 0..max(0, remote - client), so the last column and row of the remote
// screen can always be brought into view. The scroll bars are set up so that
// their own largest position is that same bound.
//
// Zoom mode maps client column x to remote column round(x * Ws / Wc),
// clamped to Ws - 1: the column the zoom scaler weighs most at x
// (zoom_scaler.h), so a click lands on the pixel drawn under it.
#include <cstdint>

#include "screen/dirty_list.h"

namespace orv {

enum class ViewMode : std::int32_t { kNone = 0, kScroll = 1, kZoom = 2 };

struct ViewPoint {
  std::int32_t x = -1;
  std::int32_t y = -1;
  bool operator==(const ViewPoint&) const = default;
};

struct ViewSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const ViewSize&) const = default;
};

// The screen size a view assumes until the first ScreenInfo.
inline constexpr ViewSize kDefaultRemoteSize{1024, 768};
// A framed view in scroll mode is never smaller than this.
inline constexpr ViewSize kMinViewWindow{600, 400};
inline constexpr std::int32_t kLineStepX = 16;
inline constexpr std::int32_t kLineStepY = 10;
inline constexpr std::int32_t kEdgeScrollCap = 25;

// A scroll position clamped to 0..max(0, remote - client).
std::int32_t ClampScroll(std::int64_t position, std::int32_t remote, std::int32_t client);

// One scroll bar: range min..max, page and position as the system takes
// them; in zoom mode the range is empty so the bar disappears.
struct ScrollBarSetup {
  std::int32_t min = 0;
  std::int32_t max = 0;
  std::int32_t page = 0;
  std::int32_t position = 0;
};
// The bar whose largest position (max - page + 1) is the view's clamp.
ScrollBarSetup ScrollBarFor(ViewMode mode, std::int32_t remote, std::int32_t client, std::int32_t position);

enum class ScrollCommand { kLineBack, kLineForward, kPageBack, kPageForward, kThumbPosition, kOther };
// The position after a scroll command; kOther (thumb tracking among them)
// keeps the position.
std::int32_t ApplyScrollCommand(ScrollCommand command, std::int32_t position, std::int32_t thumb, std::int32_t line,
                                std::int32_t remote, std::int32_t client);

// Edge scrolling along one axis: the signed step for a pointer at `pointer`
// in a client extent of `client` (negative: towards the start). The margin
// is 4 % of the extent; d pixels deep inside it scroll by
// min(25, round((d / 4 / 1.5)^2)); the start's margin wins.
std::int32_t EdgeScrollStep(std::int32_t pointer, std::int32_t client);

// Scroll mode: the window's size while the user drags an edge, and after
// shrinking to the screen. `extra` is window size minus client size.
ViewSize LimitWindowSize(ViewSize wanted, ViewSize remote, ViewSize extra);
ViewSize ShrinkToScreen(ViewSize current, ViewSize remote, ViewSize extra);

// Client point to remote pixel; (-1, -1) when there is no shown screen, the
// client area is empty or the point is not on the remote screen.
ViewPoint MapToRemote(ViewMode mode, ViewPoint client_point, ViewSize client, ViewSize remote, ViewPoint scroll);

// Zoom mode: the client area (right and bottom exclusive) whose scaled
// pixels read any remote pixel of `remote_area` (top-down, right and bottom
// exclusive), clamped to the client; empty when either size is empty.
ScreenRect ZoomedArea(const ScreenRect& remote_area, ViewSize remote, ViewSize client);

// Scroll mode: the remote area (right and bottom exclusive) moved into the
// client and clipped to it.
ScreenRect ScrolledArea(const ScreenRect& remote_area, ViewPoint scroll, ViewSize client);

}  // namespace orv
