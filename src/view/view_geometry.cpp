/*
 * Implements the stateless view geometry in integer arithmetic, using 64-bit intermediates where
 * products or sums could overflow. ClampScroll's bound is shared by ScrollBarFor and
 * ApplyScrollCommand. MapToRemote rounds client columns to remote ones, and ZoomedArea does the
 * reverse: from a changed remote area it finds the client pixels whose scaled values read it.
 */
#include "view/view_geometry.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

// Ceiling of a / b for a positive b. Truncating division already rounds a negative a up, so only a
// non-negative a needs the b - 1 bias: CeilDiv(-40, 64) = 0, CeilDiv(360, 64) = 6.
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

// The exact run of target indices that read any source index in [from, to):
// target t reads floor(t * source / target) and the index after it.
void ZoomedRun(std::int32_t from, std::int32_t to, std::int32_t source, std::int32_t target, std::int32_t& out_from,
               std::int32_t& out_to) {
  // t reads `from` when floor(t * source / target) >= from - 1. Example with source 64, target 40
  // and [10, 11): first = ceil(9 * 40 / 64) = 6, end = ceil(11 * 40 / 64) = 7, and t = 6 reads 9
  // and 10.
  const std::int64_t first = std::max<std::int64_t>(0, CeilDiv(std::int64_t{from - 1} * target, source));
  const std::int64_t end = std::min<std::int64_t>(target, CeilDiv(std::int64_t{to} * target, source));
  out_from = static_cast<std::int32_t>(first);
  // A run that would end before it starts collapses to an empty run at `first`.
  out_to = static_cast<std::int32_t>(std::max(first, end));
}

// round(position * remote / client), clamped inside the remote extent.
std::int32_t ZoomToRemote(std::int32_t position, std::int32_t client, std::int32_t remote) {
  // Adding client to the doubled numerator rounds half up: 959 of 960 columns on a remote of 1920
  // gives (3682560 + 960) / 1920 = 1918.
  const std::int64_t scaled = (2 * std::int64_t{position} * remote + client) / (2 * std::int64_t{client});
  // Near the right edge the rounding can reach remote itself, as with 299 of 300 on 100, so it is
  // clamped to 99.
  return static_cast<std::int32_t>(std::min<std::int64_t>(scaled, remote - 1));
}

}  // namespace

std::int32_t ClampScroll(std::int64_t position, std::int32_t remote, std::int32_t client) {
  const std::int64_t top = std::max<std::int64_t>(0, std::int64_t{remote} - client);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(position, 0, top));
}

ScrollBarSetup ScrollBarFor(ViewMode mode, std::int32_t remote, std::int32_t client, std::int32_t position) {
  ScrollBarSetup bar;
  if (mode != ViewMode::kScroll || remote <= 0) return bar;
  // With range 0..remote - 1 and page = client, the system's largest position max - page + 1
  // equals remote - client, ClampScroll's bound.
  bar.max = remote - 1;
  bar.page = std::max(0, client);
  bar.position = ClampScroll(position, remote, client);
  return bar;
}

std::int32_t ApplyScrollCommand(ScrollCommand command, std::int32_t position, std::int32_t thumb, std::int32_t line,
                                std::int32_t remote, std::int32_t client) {
  std::int64_t next = position;
  switch (command) {
    case ScrollCommand::kLineBack:
      next -= line;
      break;
    case ScrollCommand::kLineForward:
      next += line;
      break;
    case ScrollCommand::kPageBack:
      next -= std::max(0, client);
      break;
    case ScrollCommand::kPageForward:
      next += std::max(0, client);
      break;
    case ScrollCommand::kThumbPosition:
      next = thumb;
      break;
    case ScrollCommand::kOther:
      break;
  }
  return ClampScroll(next, remote, client);
}

std::int32_t EdgeScrollStep(std::int32_t pointer, std::int32_t client) {
  if (client <= 0 || pointer < 0 || pointer >= client) return 0;
  const double margin = client * 0.04;
  const auto step = [](double depth) {
    const double root = depth / 4.0 / 1.5;
    return static_cast<std::int32_t>(std::min<double>(kEdgeScrollCap, std::round(root * root)));
  };
  // Pointer 28 of 1000 is 12 deep, and (12 / 6)^2 gives a step of -4. Pointer 0 is 40 deep, about
  // 44, capped at 25. The start is tested first, so it wins where margins overlap.
  const double start_depth = margin - pointer;
  if (start_depth > 0) return -step(start_depth);
  const double end_depth = margin - (client - 1 - pointer);
  if (end_depth > 0) return step(end_depth);
  return 0;
}

ViewSize LimitWindowSize(ViewSize wanted, ViewSize remote, ViewSize extra) {
  // The minimum is applied after shrinking, so on a screen smaller than 600 x 400 the minimum
  // beats the screen.
  ViewSize size = ShrinkToScreen(wanted, remote, extra);
  size.width = std::max(size.width, kMinViewWindow.width);
  size.height = std::max(size.height, kMinViewWindow.height);
  return size;
}

ViewSize ShrinkToScreen(ViewSize current, ViewSize remote, ViewSize extra) {
  return {std::min(current.width, remote.width + extra.width), std::min(current.height, remote.height + extra.height)};
}

ViewPoint MapToRemote(ViewMode mode, ViewPoint client_point, ViewSize client, ViewSize remote, ViewPoint scroll) {
  const ViewPoint none;
  if (remote.width <= 0 || remote.height <= 0 || client.width <= 0 || client.height <= 0) return none;
  if (client_point.x < 0 || client_point.y < 0 || client_point.x >= client.width || client_point.y >= client.height) {
    return none;
  }
  ViewPoint remote_point;
  if (mode == ViewMode::kScroll) {
    // This can land past a remote screen narrower than the client, which the final check rejects.
    remote_point = {client_point.x + scroll.x, client_point.y + scroll.y};
  } else if (mode == ViewMode::kZoom) {
    remote_point = {ZoomToRemote(client_point.x, client.width, remote.width),
                    ZoomToRemote(client_point.y, client.height, remote.height)};
  } else {
    return none;
  }
  if (remote_point.x < 0 || remote_point.y < 0 || remote_point.x >= remote.width || remote_point.y >= remote.height) {
    return none;
  }
  return remote_point;
}

ScreenRect ZoomedArea(const ScreenRect& remote_area, ViewSize remote, ViewSize client) {
  if (remote.width <= 0 || remote.height <= 0 || client.width <= 0 || client.height <= 0) return {};
  ScreenRect area;
  ZoomedRun(remote_area.left, remote_area.right, remote.width, client.width, area.left, area.right);
  ZoomedRun(remote_area.top, remote_area.bottom, remote.height, client.height, area.top, area.bottom);
  if (area.left >= area.right || area.top >= area.bottom) return {};
  return area;
}

ScreenRect ScrolledArea(const ScreenRect& remote_area, ViewPoint scroll, ViewSize client) {
  // Example: {100, 100, 200, 150} scrolled by {50, 120} in 600 x 400 gives {50, 0, 150, 30}.
  ScreenRect area{std::max(0, remote_area.left - scroll.x), std::max(0, remote_area.top - scroll.y),
                  std::min(client.width, remote_area.right - scroll.x),
                  std::min(client.height, remote_area.bottom - scroll.y)};
  if (area.left >= area.right || area.top >= area.bottom) return {};
  return area;
}

}  // namespace orv
