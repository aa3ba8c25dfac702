#pragma once
// The rectangles of a screen that changed since the last encoder pass.
//
// Rectangles are inclusive (left, top, right, bottom) in top-down pixel
// coordinates of the captured area. Added ones are aligned outwards to 4
// pixels, clamped to the area, and melted with any rectangle they overlap;
// at most kMaxDirtyRects are kept, the next one collapses the list to the
// whole screen. Overlap means a shared area of more than zero pixels, as
// for window rectangles (touching edges do not melt).
//
// Thread-safety: every member is safe to call from any thread (one lock,
// the list's own, held only inside each call).
#include <cstdint>
#include <mutex>
#include <vector>

namespace orv {

struct ScreenRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  bool operator==(const ScreenRect&) const = default;
};

inline constexpr std::size_t kMaxDirtyRects = 64;
// Bands of one pass never exceed this many (the size of the cutting list).
inline constexpr std::size_t kMaxBands = 1001;
inline constexpr std::int64_t kBandPixels = 163'840;

class DirtyList {
 public:
  // origin: left and top of the virtual screen, subtracted from every
  // rectangle given to Add.
  DirtyList(int width, int height, int origin_x, int origin_y);

  // `rect` in virtual-screen coordinates.
  void Add(const ScreenRect& rect);
  void MarkWholeScreen();
  std::size_t Count() const;
  std::vector<ScreenRect> Rects() const;
  // Cuts the list into bands (SplitIntoBands), returns them and empties
  // the list, all in one step.
  std::vector<ScreenRect> TakeBands();

 private:
  void AddLocal(ScreenRect rect);
  ScreenRect Clamp(ScreenRect rect) const;

  const int width_;
  const int height_;
  const int origin_x_;
  const int origin_y_;
  mutable std::mutex lock_;
  std::vector<ScreenRect> rects_;
};

// Cuts each rectangle into horizontal bands of round(163,840 / columns)
// rows (the last band of each takes what remains). When that would give
// more than kMaxBands bands in all, rectangles get taller bands instead.
std::vector<ScreenRect> SplitIntoBands(const std::vector<ScreenRect>& rects);

}  // namespace orv
