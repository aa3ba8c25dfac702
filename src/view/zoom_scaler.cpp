/*
 * Builds, once per pair of sizes, a table of taps for each target column and each target row, then
 * blends every target pixel from four source pixels. Prepare first clears its tables and sizes, so
 * a refused size leaves the scaler not Ready. Scale checks both images against the prepared sizes
 * and buffer lengths before it reads any memory, and then walks only the clamped rectangle. Column
 * and row weights are each 12-bit fixed point, so their product carries 24 fractional bits, which
 * the final shift removes.
 */
#include "view/zoom_scaler.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

// Taps for every target index: s = t * source / target, exactly in
// integers, split between floor(s) and the index after it. `gain` scales
// both weights (the rows carry the 0.99).
std::vector<ZoomScaler::Tap> MakeTaps(int source, int target, double gain) {
  std::vector<ZoomScaler::Tap> taps(static_cast<std::size_t>(target));
  for (int t = 0; t < target; ++t) {
    // For example, source 2 and target 4 at t = 3 give scaled 6, first 1 and remainder 2, so the
    // fraction is 0.5.
    const std::int64_t scaled = std::int64_t{t} * source;
    ZoomScaler::Tap& tap = taps[static_cast<std::size_t>(t)];
    tap.first = static_cast<std::int32_t>(scaled / target);
    // Clamping keeps the second index inside the row when upscaling; in the example above, second
    // is min(2, 1) = 1.
    tap.second = std::min(tap.first + 1, source - 1);
    const double fraction = static_cast<double>(scaled % target) / target;
    // With gain 0.99 and fraction 0, the weight is round(0.99 * 4096) = 4055.
    tap.first_weight = static_cast<std::uint32_t>(std::lround(gain * (1.0 - fraction) * ZoomScaler::kWeightOne));
    tap.second_weight = static_cast<std::uint32_t>(std::lround(gain * fraction * ZoomScaler::kWeightOne));
  }
  return taps;
}

bool SizeFits(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxZoomExtent && height <= kMaxZoomExtent;
}

}  // namespace

bool ZoomScaler::Ready(int source_width, int source_height, int target_width, int target_height) const {
  return !columns_.empty() && source_width == source_width_ && source_height == source_height_ &&
         target_width == target_width_ && target_height == target_height_;
}

bool ZoomScaler::Prepare(int source_width, int source_height, int target_width, int target_height) {
  if (Ready(source_width, source_height, target_width, target_height)) return true;
  columns_.clear();
  rows_.clear();
  // The sizes are zeroed before validation, so a failed Prepare also makes any later Scale return
  // false.
  source_width_ = source_height_ = target_width_ = target_height_ = 0;
  if (!SizeFits(source_width, source_height) || !SizeFits(target_width, target_height)) return false;
  columns_ = MakeTaps(source_width, target_width, 1.0);
  rows_ = MakeTaps(source_height, target_height, 0.99);
  source_width_ = source_width;
  source_height_ = source_height;
  target_width_ = target_width;
  target_height_ = target_height;
  return true;
}

bool ZoomScaler::Scale(const DibImage& source, DibImage& target, ScreenRect area) const {
  // Every image read below stays within stride * height bytes, because both images are checked
  // against the prepared sizes and their buffer lengths.
  if (columns_.empty() || source.depth != 32 || target.depth != 32 || source.width != source_width_ ||
      source.height != source_height_ || target.width != target_width_ || target.height != target_height_ ||
      source.bits.size() < static_cast<std::size_t>(source.stride) * static_cast<std::size_t>(source.height) ||
      target.bits.size() < static_cast<std::size_t>(target.stride) * static_cast<std::size_t>(target.height)) {
    return false;
  }
  area.left = std::clamp(area.left, 0, target_width_);
  // Right is clamped to at least left, and bottom to at least top, so an inverted or off-target
  // area runs no iterations.
  area.right = std::clamp(area.right, area.left, target_width_);
  area.top = std::clamp(area.top, 0, target_height_);
  area.bottom = std::clamp(area.bottom, area.top, target_height_);
  // Adding half of 2^24 rounds the result to nearest; for blue 10 at full weight, (4096 * 10 *
  // 4055 + kHalf) >> 24 gives 10.
  constexpr std::uint32_t kHalf = 1u << 23;
  for (int i = area.top; i < area.bottom; ++i) {
    const Tap& row = rows_[static_cast<std::size_t>(i)];
    // Row tables are indexed top-down, while the images store their rows bottom-up, so DibRow
    // converts each index.
    const std::uint8_t* upper = source.Row(source.DibRow(row.first));
    const std::uint8_t* lower = source.Row(source.DibRow(row.second));
    std::uint8_t* out = target.Row(target.DibRow(i)) + static_cast<std::size_t>(area.left) * 4;
    for (int j = area.left; j < area.right; ++j, out += 4) {
      const Tap& column = columns_[static_cast<std::size_t>(j)];
      const std::size_t first = static_cast<std::size_t>(column.first) * 4;
      const std::size_t second = static_cast<std::size_t>(column.second) * 4;
      for (int channel = 0; channel < 3; ++channel) {
        const std::uint32_t top_mix =
            column.first_weight * upper[first + channel] + column.second_weight * upper[second + channel];
        const std::uint32_t bottom_mix =
            column.first_weight * lower[first + channel] + column.second_weight * lower[second + channel];
        out[channel] =
            static_cast<std::uint8_t>((row.first_weight * top_mix + row.second_weight * bottom_mix + kHalf) >> 24);
      }
      // The fourth byte is unused in this format and is written as 0.
      out[3] = 0;
    }
  }
  return true;
}

}  // namespace orv
