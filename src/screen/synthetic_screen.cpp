/*
 * Builds a reproducible test scene on a bottom-up 32-bit image through Canvas32, which draws in
 * top-down pixels by mapping y with DibRow and ignoring pixels outside the image. The constructor
 * paints the desktop and one text window; Step then cycles through eight phases (five typings, two
 * scrolls, one drag) that all work on the shared window_ and caret state. Every random choice
 * comes from the mt19937 seeded in the constructor, so equal seeds and step counts give equal
 * frames.
 */
#include "screen/synthetic_screen.h"

#include <algorithm>
#include <cstring>

namespace orv {

// Each side is clamped on its own, so a rectangle wholly outside collapses onto a one-pixel line
// at the nearest edge instead of becoming empty.
ScreenRect Canvas32::Clip(ScreenRect rect) const {
  rect.left = std::clamp(rect.left, 0, image_.width - 1);
  rect.right = std::clamp(rect.right, 0, image_.width - 1);
  rect.top = std::clamp(rect.top, 0, image_.height - 1);
  rect.bottom = std::clamp(rect.bottom, 0, image_.height - 1);
  return rect;
}

// Pixels are 4 bytes, little-endian; DibRow turns the top-down y into the stored row.
void Canvas32::Set(int x, int y, std::uint32_t colour) {
  if (x < 0 || y < 0 || x >= image_.width || y >= image_.height) return;
  StoreLe32(image_.Row(image_.DibRow(y)) + static_cast<std::size_t>(x) * 4, colour);
}

std::uint32_t Canvas32::Get(int x, int y) const {
  if (x < 0 || y < 0 || x >= image_.width || y >= image_.height) return 0;
  return LoadLe32(image_.Row(image_.DibRow(y)) + static_cast<std::size_t>(x) * 4);
}

// Inclusive on all sides; clipping is left to Set, so any rectangle may be passed.
void Canvas32::Fill(const ScreenRect& rect, std::uint32_t colour) {
  for (int y = rect.top; y <= rect.bottom; ++y) {
    for (int x = rect.left; x <= rect.right; ++x) Set(x, y, colour);
  }
}

// Both images are addressed with to.DibRow, so they must have the same height; the band is not
// clipped.
void CopyBand32(const DibImage& from, const ScreenRect& band, DibImage& to) {
  for (int y = band.top; y <= band.bottom; ++y) {
    const int row = to.DibRow(y);
    std::memcpy(to.Row(row) + static_cast<std::size_t>(band.left) * 4,
                from.Row(row) + static_cast<std::size_t>(band.left) * 4,
                static_cast<std::size_t>(band.right - band.left + 1) * 4);
  }
}

// A gradient: x scaled to 0..255 in the low byte, y in bits 16..23, constant 0x40 in the middle
// byte; max(1, ...) keeps a one-pixel side from dividing by zero.
SyntheticScreen::SyntheticScreen(int width, int height, std::uint32_t seed) : frame_(width, height, 32), random_(seed) {
  Canvas32 paint = Paint();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      paint.Set(x, y,
                static_cast<std::uint32_t>((x * 255 / std::max(1, width - 1)) |
                                           ((y * 255 / std::max(1, height - 1)) << 16) | 0x4000));
    }
  }
  // Eight bars of width/16 pixels span the left half over the top eighth.
  const int bar = std::max(1, width / 16);
  static constexpr std::uint32_t kBars[8] = {0xFFFFFF, 0x00FFFF, 0xFFFF00, 0x00FF00,
                                             0xFF00FF, 0x0000FF, 0xFF0000, 0x000000};
  for (int i = 0; i < 8; ++i) paint.Fill(paint.Clip({i * bar, 0, i * bar + bar - 1, height / 8}), kBars[i]);
  // The lower right quarter gets a diagonal grey ramp plus up to 0x0F of noise in each channel.
  for (int y = height / 2; y < height; ++y) {  // photo: smooth noise
    for (int x = width * 3 / 4; x < width; ++x) {
      const std::uint32_t base = static_cast<std::uint32_t>((x * 7 + y * 3) & 0xFF);
      paint.Set(x, y, (base * 0x010101u + (random_() & 0x0F0F0F)) & 0xFFFFFF);
    }
  }
  for (int y = height / 2; y < height; y += 12)
    paint.Fill(paint.Clip({0, y, width / 2, y}), 0x808080);  // spreadsheet grid
  for (int x = 0; x < width / 2; x += 48) paint.Fill(paint.Clip({x, height / 2, x, height - 1}), 0x808080);
  // The window starts an eighth in from the top left and is a third of each side, clipped to the
  // frame.
  window_ = paint.Clip({width / 8, height / 8, width / 8 + width / 3, height / 8 + height / 3});
  TextWindow(window_);
  caret_x_ = window_.left + 4;
  caret_y_ = window_.top + 4;
}

// Draws a white window with an 11-row title bar and rows of 4x6 pseudo-glyphs on a 7x12 grid, each
// glyph taken from the low 24 bits of one random number.
ScreenRect SyntheticScreen::TextWindow(const ScreenRect& rect) {
  Canvas32 paint = Paint();
  paint.Fill(rect, 0xFFFFFF);
  paint.Fill(paint.Clip({rect.left, rect.top, rect.right, rect.top + 10}), 0x800000);
  for (int y = rect.top + 14; y + 8 <= rect.bottom; y += 12) {
    for (int x = rect.left + 4; x + 6 <= rect.right; x += 7) {
      const std::uint32_t glyph = random_();
      for (int i = 0; i < 24; ++i) {
        if (glyph >> i & 1) paint.Set(x + i % 4, y + i / 4, 0x000000);
      }
    }
  }
  return rect;
}

// The returned 6x9 rectangle is larger than the 4x6 pixels written; min() keeps those writes
// inside the clipped glyph.
ScreenRect SyntheticScreen::Type() {
  Canvas32 paint = Paint();
  const ScreenRect glyph = paint.Clip({caret_x_, caret_y_, caret_x_ + 5, caret_y_ + 8});
  const std::uint32_t bits = random_();
  for (int i = 0; i < 24; ++i) {
    paint.Set(std::min(glyph.right, caret_x_ + i % 4), std::min(glyph.bottom, caret_y_ + i / 4),
              bits >> i & 1 ? 0 : 0xFFFFFF);
  }
  caret_x_ += 7;
  // Wraps to the next line, and to the first text line below the title bar once the next line
  // would pass window_.bottom - 9.
  if (caret_x_ + 6 > window_.right) {
    caret_x_ = window_.left + 4;
    caret_y_ = caret_y_ + 12 > window_.bottom - 9 ? window_.top + 14 : caret_y_ + 12;
  }
  return glyph;
}

// Moves the text area up 12 rows; rows run top to bottom, so each source row is read before it is
// overwritten.
ScreenRect SyntheticScreen::Scroll() {
  Canvas32 paint = Paint();
  const ScreenRect area = paint.Clip({window_.left, window_.top + 11, window_.right, window_.bottom});
  for (int y = area.top; y + 12 <= area.bottom; ++y) {
    for (int x = area.left; x <= area.right; ++x) paint.Set(x, y, paint.Get(x, y + 12));
  }
  // Blanks the last 12 rows, or the whole area if it is shorter.
  paint.Fill(paint.Clip({area.left, std::max(area.top, area.bottom - 11), area.right, area.bottom}), 0xFFFFFF);
  return area;
}

std::vector<ScreenRect> SyntheticScreen::Drag() {
  Canvas32 paint = Paint();
  const ScreenRect before = window_;
  // dx is -20..20 and dy -10..10; the clamps keep the whole window inside the frame.
  const int dx = static_cast<int>(random_() % 41) - 20, dy = static_cast<int>(random_() % 21) - 10;
  const int w = window_.right - window_.left, h = window_.bottom - window_.top;
  const int left = std::clamp(window_.left + dx, 0, std::max(0, frame_.width - 1 - w));
  const int top = std::clamp(window_.top + dy, 0, std::max(0, frame_.height - 1 - h));
  // The old place is filled with a flat desktop colour and the window is redrawn with new text, so
  // both rectangles change.
  paint.Fill(before, 0x3A6EA5);
  window_ = paint.Clip({left, top, left + w, top + h});
  TextWindow(window_);
  caret_x_ = window_.left + 4;
  caret_y_ = window_.top + 14;
  return {before, window_};
}

// step_ % 8: 0..4 type, 5..6 scroll, 7 drags.
std::vector<ScreenRect> SyntheticScreen::Step() {
  const int kind = step_++ % 8;
  if (kind < 5) return {Type()};
  if (kind < 7) return {Scroll()};
  return Drag();
}

}  // namespace orv
