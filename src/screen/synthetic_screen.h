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

// Drawing on a 32-bit image in top-down pixel coordinates; pixels outside
// the image are left alone. Borrows the image, which must outlive it.
class Canvas32 {
 public:
  explicit Canvas32(DibImage& image) : image_(image) {}

  int Width() const { return image_.width; }
  int Height() const { return image_.height; }
  // `rect` with each side clamped into the image.
  ScreenRect Clip(ScreenRect rect) const;
  void Set(int x, int y, std::uint32_t colour);
  std::uint32_t Get(int x, int y) const;
  // Inclusive rectangle.
  void Fill(const ScreenRect& rect, std::uint32_t colour);

 private:
  DibImage& image_;
};

// Copies an inclusive band (top-down pixels) between two depth-32 images of
// the same size: what a frame grabber does with a screen held in memory.
void CopyBand32(const DibImage& from, const ScreenRect& band, DibImage& to);

class SyntheticScreen {
 public:
  SyntheticScreen(int width, int height, std::uint32_t seed);

  // The current frame: depth 32, bottom-up.
  const DibImage& Frame() const { return frame_; }
  // Changes the frame and returns the changed rectangles (inclusive,
  // top-down pixels).
  std::vector<ScreenRect> Step();

 private:
  ScreenRect TextWindow(const ScreenRect& rect);
  ScreenRect Type();
  ScreenRect Scroll();
  std::vector<ScreenRect> Drag();

  Canvas32 Paint() { return Canvas32(frame_); }

  DibImage frame_;
  std::mt19937 random_;
  int step_ = 0;
  int caret_x_ = 0;
  int caret_y_ = 0;
  ScreenRect window_;
};

}  // namespace orv
