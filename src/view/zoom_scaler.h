#pragma once
// The zoom scaler: stretches a 32-bit image (bytes blue, green, red, unused;
// bottom-up rows) into another of any size, each direction on its own (the
// aspect ratio is not kept), by weighing the two nearest source columns and
// rows.
//
// Mapping: target column j (top-down row i likewise) samples the source at
// s = j * Ws / Wt, between columns floor(s) and floor(s) + 1 (the last
// column stands in for the one past it), weighted by how near s is to each.
// The column it weighs most is round(s) clamped to Ws - 1, which is where
// MapToRemote (view_geometry.h) sends a click at j. All weights carry the
// factor 0.99 of the view's design, in fixed point: 12 bits per direction
// (the sums stay inside 32 bits).
//
// The per-column and per-row tables are computed once per pair of sizes
// (Prepare); Scale then touches only the target rectangle it is given, so a
// small change rescales a small area.
//
// Not thread-safe; the view calls it on its window's thread.
#include <cstdint>
#include <vector>

#include "screen/dirty_list.h"
#include "screen/screen_image.h"

namespace orv {

// Neither image is ever larger than this in either direction.
inline constexpr int kMaxZoomExtent = 16'384;

class ZoomScaler {
 public:
  // One source index pair and its weights (fixed point, kWeightOne = 1.0).
  struct Tap {
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::uint32_t first_weight = 0;
    std::uint32_t second_weight = 0;
  };
  static constexpr std::uint32_t kWeightOne = 1u << 12;

  // Makes the tables for scaling source_width x source_height into
  // target_width x target_height; kept when the sizes are the same as last
  // time. False (and not Ready) when a size is empty or too large.
  bool Prepare(int source_width, int source_height, int target_width, int target_height);
  bool Ready(int source_width, int source_height, int target_width, int target_height) const;

  // Scales the target rectangle (top-down, right and bottom exclusive,
  // clamped to the target) from `source` into `target`, which must be
  // 32-bit images of the prepared sizes (otherwise nothing is done and
  // false is returned).
  bool Scale(const DibImage& source, DibImage& target, ScreenRect area) const;

  const std::vector<Tap>& Columns() const { return columns_; }
  const std::vector<Tap>& Rows() const { return rows_; }

 private:
  int source_width_ = 0;
  int source_height_ = 0;
  int target_width_ = 0;
  int target_height_ = 0;
  std::vector<Tap> columns_;
  std::vector<Tap> rows_;  // top-down rows; the weights carry the 0.99
};

}  // namespace orv
