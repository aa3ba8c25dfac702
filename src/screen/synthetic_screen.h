#pragma once
// A deterministic screen for tests, fuzz seeds and benchmarks: a gradient
// desktop with text windows, a spreadsheet grid, colour bars and a photo-like
// area, and steps that change it the way people do (typing, scrolling, a
// window drag). The same seed always gives the same frames.
//
// Not thread-safe; one owner.
#include <cstdint>
#include <random>
#include <vector>

#include "screen/dirty_list.h"
#include "screen/screen_image.h"

namespace orv {

class SyntheticScreen {
 public:
  SyntheticScreen(int width, int height, std::uint32_t seed);

  // The current frame: depth 32, bottom-up.
  const DibImage& Frame() const { return frame_; }
  // Changes the frame and returns the changed rectangles (inclusive,
  // top-down pixels).
  std::vector<ScreenRect> Step();

 private:
  void Fill(const ScreenRect& rect, std::uint32_t colour);
  void Set(int x, int y, std::uint32_t colour);
  std::uint32_t Get(int x, int y) const;
  ScreenRect TextWindow(const ScreenRect& rect);
  ScreenRect Type();
  ScreenRect Scroll();
  std::vector<ScreenRect> Drag();
  ScreenRect Clip(ScreenRect rect) const;

  DibImage frame_;
  std::mt19937 random_;
  int step_ = 0;
  int caret_x_ = 0;
  int caret_y_ = 0;
  ScreenRect window_;
};

}  // namespace orv
