#pragma once
// What the benchmark's scenes are drawn with: a small fixed font (glyph
// shapes repeat as in real text, with grey edge pixels like smoothed type),
// pages of words, window frames, smooth noise for photos and wallpapers,
// and gradients. Everything comes from explicit seeds, so the same call
// always draws the same pixels.
//
// Thread-safety: pure drawing onto the caller's canvas; the font is
// immutable once built.
#include <array>
#include <cstdint>
#include <random>

#include "screen/synthetic_screen.h"

namespace orv::bench {

inline constexpr std::uint32_t kPaper = 0xFFFFFF;
inline constexpr std::uint32_t kInk = 0x202020;
inline constexpr std::uint32_t kDesktop = 0x3A6EA5;
inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 9;
inline constexpr int kCellWidth = 7;  // glyph plus spacing
inline constexpr int kLinePitch = 16;

class Font {
 public:
  static constexpr int kGlyphs = 64;
  static constexpr int kDigits = 10;  // glyphs 0..9 are the digits
  Font();
  // Draws glyph `index` scaled by `scale` with its top left at (x, y);
  // paper pixels are left alone.
  void Draw(Canvas32& canvas, int x, int y, int index, std::uint32_t ink, int scale = 1) const;

 private:
  // Per pixel: 0 paper, 1 smoothing grey, 2 ink.
  std::array<std::array<std::uint8_t, kGlyphWidth * kGlyphHeight>, kGlyphs> shapes_{};
};

const Font& SceneFont();

// A page of words on paper: lines kLinePitch * scale apart, words of 2..9
// glyphs, short last lines of paragraphs, a blue link word now and then.
void DrawPage(Canvas32& canvas, const ScreenRect& area, std::uint64_t seed, int scale = 1);
// `glyphs` random letters (no digits) from (x, y).
void DrawWord(Canvas32& canvas, int x, int y, int glyphs, std::mt19937_64& random, std::uint32_t ink, int scale = 1);
// A decimal number ending at column `right`.
void DrawNumber(Canvas32& canvas, int right, int y, std::uint32_t value, std::uint32_t ink);

// A window frame with its title bar and caption buttons; returns the client
// area (inside the border, below the title bar).
ScreenRect DrawWindowFrame(Canvas32& canvas, const ScreenRect& frame, std::uint32_t title_colour,
                           std::uint64_t title_seed);

// Smooth random values 0..255 over an image: octaves of interpolated grids.
class SmoothNoise {
 public:
  SmoothNoise(std::uint64_t seed, int cell);
  int At(int x, int y) const;

 private:
  int Grid(int gx, int gy) const;
  std::uint64_t seed_;
  int cell_;
};

// A photo-like picture: smooth colour fields, fine grain and a few sharp
// shapes, drawn into `area` of the canvas, seen from (offset_x, offset_y).
void DrawPhoto(Canvas32& canvas, const ScreenRect& area, std::uint64_t seed, int offset_x = 0, int offset_y = 0);

// Copies `src` from its top-down pixel (src_x, src_y) into the inclusive
// rectangle `to` of `dst` (both depth 32), clipped to both images.
void Blit(const DibImage& src, int src_x, int src_y, DibImage& dst, const ScreenRect& to);

// A diagonal three-stop gradient whose stops move with `phase` (0..1023).
void DrawGradient(Canvas32& canvas, const ScreenRect& area, int phase);

}  // namespace orv::bench
