/*
 * Keeps the changed rectangles of one captured area under one lock. Add moves a rectangle from
 * virtual-screen to area coordinates; AddLocal then clamps it, aligns it outwards to 4 pixels and
 * melts it with whatever it overlaps. TakeBands hands the list to SplitIntoBands and empties it in
 * the same locked step, so no rectangle added in between is lost.
 */
#include "screen/dirty_list.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orv {
namespace {

bool Overlaps(const ScreenRect& a, const ScreenRect& b) {
  // The comparisons are strict: {0,0,4,4} and {4,0,8,4} give 4 < 4, which is false, so rectangles
  // that only share an edge stay apart.
  return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

ScreenRect Union(const ScreenRect& a, const ScreenRect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// Rounds toward minus infinity, negatives included: 7 gives 4, and -3 gives -4.
std::int32_t AlignDown(std::int32_t v) { return v - (((v % 4) + 4) % 4); }

std::int64_t BandRows(const ScreenRect& rect) {
  const std::int64_t columns = static_cast<std::int64_t>(rect.right) - rect.left + 1;
  // Rows per band, so that a band holds about kBandPixels pixels: 1920 columns give round(85.3) =
  // 85 rows; never fewer than 1.
  return std::max<std::int64_t>(1, std::llround(static_cast<double>(kBandPixels) / static_cast<double>(columns)));
}

std::int64_t RowsOf(const ScreenRect& rect) { return static_cast<std::int64_t>(rect.bottom) - rect.top + 1; }

}  // namespace

DirtyList::DirtyList(int width, int height, int origin_x, int origin_y)
    : width_(width), height_(height), origin_x_(origin_x), origin_y_(origin_y) {}

ScreenRect DirtyList::Clamp(ScreenRect rect) const {
  rect.left = std::clamp(rect.left, 0, width_ - 1);
  rect.right = std::clamp(rect.right, 0, width_ - 1);
  rect.top = std::clamp(rect.top, 0, height_ - 1);
  rect.bottom = std::clamp(rect.bottom, 0, height_ - 1);
  if (rect.right < rect.left) std::swap(rect.left, rect.right);
  if (rect.bottom < rect.top) std::swap(rect.top, rect.bottom);
  return rect;
}

void DirtyList::Add(const ScreenRect& rect) {
  // 64-bit so that extreme coordinates cannot overflow before clamping.
  auto moved = [](std::int32_t v, int origin) {
    // For example, v = INT32_MIN with origin 100 saturates to INT32_MIN instead of wrapping.
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(static_cast<std::int64_t>(v) - origin, INT32_MIN, INT32_MAX));
  };
  std::lock_guard hold(lock_);
  AddLocal({moved(rect.left, origin_x_), moved(rect.top, origin_y_), moved(rect.right, origin_x_),
            moved(rect.bottom, origin_y_)});
}

void DirtyList::AddLocal(ScreenRect rect) {
  if (width_ <= 0 || height_ <= 0) return;
  // A melted union is already in area coordinates, so it re-enters here,
  // after the move by the origin.
  for (;;) {
    rect = Clamp(rect);
    // Aligns outwards, so {5, 6, 9, 10} becomes {4, 4, 12, 12}, then clamps again so the widened
    // edges stay in the area.
    rect = Clamp({AlignDown(rect.left), AlignDown(rect.top), AlignDown(rect.right) + 4, AlignDown(rect.bottom) + 4});
    if (static_cast<std::int64_t>(rect.bottom - rect.top) * (rect.right - rect.left) == 0) return;
    // Checked before overlap, so when 64 are held even a rectangle that would melt collapses the
    // list to the whole area.
    if (rects_.size() >= kMaxDirtyRects) {
      rects_.assign(1, {0, 0, width_ - 1, height_ - 1});
      return;
    }
    auto hit = std::find_if(rects_.begin(), rects_.end(), [&](const ScreenRect& r) { return Overlaps(r, rect); });
    if (hit == rects_.end()) {
      rects_.push_back(rect);
      return;
    }
    // The union may now overlap others, so it goes round again. Each round removes one rectangle,
    // which ends the loop.
    rect = Union(*hit, rect);
    rects_.erase(hit);
  }
}

void DirtyList::MarkWholeScreen() {
  std::lock_guard hold(lock_);
  rects_.assign(1, {0, 0, width_ - 1, height_ - 1});
}

std::size_t DirtyList::Count() const {
  std::lock_guard hold(lock_);
  return rects_.size();
}

std::vector<ScreenRect> DirtyList::Rects() const {
  std::lock_guard hold(lock_);
  return rects_;
}

std::vector<ScreenRect> DirtyList::TakeBands() {
  std::lock_guard hold(lock_);
  std::vector<ScreenRect> bands = SplitIntoBands(rects_);
  rects_.clear();
  return bands;
}

std::vector<ScreenRect> SplitIntoBands(const std::vector<ScreenRect>& rects) {
  std::vector<std::int64_t> heights;
  std::int64_t total = 0;
  for (const ScreenRect& rect : rects) {
    heights.push_back(BandRows(rect));
    total += (RowsOf(rect) + heights.back() - 1) / heights.back();
  }
  if (total > static_cast<std::int64_t>(kMaxBands) && !rects.empty()) {
    // For example, 20 rectangles of 3840 columns and 2160 rows get 43-row bands, 51 each, 1020 in
    // all. The allowance 1001 / 20 = 50 raises them to 44 rows, 50 bands each, 1000 in all.
    const std::int64_t allowance = std::max<std::int64_t>(1, static_cast<std::int64_t>(kMaxBands / rects.size()));
    for (std::size_t i = 0; i < rects.size(); ++i) {
      heights[i] = std::max(heights[i], (RowsOf(rects[i]) + allowance - 1) / allowance);
    }
  }
  std::vector<ScreenRect> bands;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const ScreenRect& rect = rects[i];
    for (std::int64_t top = rect.top; top <= rect.bottom; top += heights[i]) {
      // The last band of each rectangle stops at its bottom, so it may be shorter.
      const std::int64_t bottom = std::min<std::int64_t>(rect.bottom, top + heights[i] - 1);
      bands.push_back({rect.left, static_cast<std::int32_t>(top), rect.right, static_cast<std::int32_t>(bottom)});
    }
  }
  return bands;
}

}  // namespace orv
