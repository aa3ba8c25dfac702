/*
 * Paints synthetic screen content into 32-bit canvases for the benchmarks: words and numbers in a
 * fixed random font, pages of text, window frames with title bars and buttons, value-noise
 * photographs and diagonal three-stop gradients, plus a clipped row copy between two DIB images.
 * Each painter builds its own generator from the seed it is given, so a seed always paints the
 * same pixels. The font is built once from a fixed seed and shared through SceneFont. Rectangles
 * are inclusive on all four edges, as the `<=` loops and the glyph squares ending at `+ scale - 1`
 * show, and colours are 0xRRGGBB values mixed channel by channel.
 */
#include "scene_paint.h"

#include <algorithm>
#include <cstring>

namespace orv::bench {
namespace {

constexpr std::uint32_t kSmoothGrey = 0x9A9A9A;
constexpr std::uint32_t kLink = 0x0645AD;
constexpr int kTitleHeight = 30;

// A colour halfway between ink and paper for the grey edge pixels.
std::uint32_t Blend(std::uint32_t ink) { return ink == kInk ? kSmoothGrey : ((ink >> 1) & 0x7F7F7F) + 0x7F7F7F; }

// Interpolates each of the three low bytes as a + (b - a) * t / range. With t = 1 and range = 4, a
// channel going from 0x40 to 0xFF becomes 64 + 191 / 4 = 111. For t in 0..range every channel
// stays within 0..255.
std::uint32_t Mix(std::uint32_t a, std::uint32_t b, int t, int range) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int ca = static_cast<int>(a >> shift & 0xFF), cb = static_cast<int>(b >> shift & 0xFF);
    out |= static_cast<std::uint32_t>(ca + (cb - ca) * t / range) << shift;
  }
  return out;
}

// Each step spreads every input bit over the whole word, so neighbouring keys give unrelated
// outputs.
std::uint64_t Hash(std::uint64_t v) {  // splitmix64 finaliser
  v += 0x9E3779B97F4A7C15ull;
  v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
  v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
  return v ^ (v >> 31);
}

}  // namespace

// r is 0..7: 0 or 1 gives 2 (ink), 2 gives 1 (grey edge), and 3..7 gives 0 (paper). The fixed seed
// draws the same font on every run.
Font::Font() {
  std::mt19937_64 random(7);
  for (auto& shape : shapes_) {
    for (std::uint8_t& pixel : shape) {
      const std::uint64_t r = random() % 8;
      pixel = r < 2 ? 2 : r < 3 ? 1 : 0;  // about 25% ink, 12% grey
    }
  }
}

// Pixel value 0 is skipped, so the background shows through. Each other pixel becomes a
// scale-by-scale square at (x + gx * scale, y + gy * scale).
void Font::Draw(Canvas32& canvas, int x, int y, int index, std::uint32_t ink, int scale) const {
  const auto& shape = shapes_[static_cast<std::size_t>(index % kGlyphs)];
  for (int gy = 0; gy < kGlyphHeight; ++gy) {
    for (int gx = 0; gx < kGlyphWidth; ++gx) {
      const std::uint8_t pixel = shape[static_cast<std::size_t>(gy * kGlyphWidth + gx)];
      if (pixel == 0) continue;
      const std::uint32_t colour = pixel == 2 ? ink : Blend(ink);
      canvas.Fill({x + gx * scale, y + gy * scale, x + gx * scale + scale - 1, y + gy * scale + scale - 1}, colour);
    }
  }
}

const Font& SceneFont() {
  static const Font font;
  return font;
}

// Indices come from kDigits..kGlyphs-1, which leaves the first kDigits shapes to DrawNumber. Each
// glyph takes one draw from the caller's generator, so the words that follow depend on this call.
void DrawWord(Canvas32& canvas, int x, int y, int glyphs, std::mt19937_64& random, std::uint32_t ink, int scale) {
  for (int i = 0; i < glyphs; ++i) {
    const int index = Font::kDigits + static_cast<int>(random() % (Font::kGlyphs - Font::kDigits));
    SceneFont().Draw(canvas, x + i * kCellWidth * scale, y, index, ink, scale);
  }
}

// Right-aligned: the lowest digit is drawn first at right - kGlyphWidth, and each later digit is
// one cell further left. 305 is drawn as 5, then 0, then 3. The do-while still draws "0" for zero.
void DrawNumber(Canvas32& canvas, int right, int y, std::uint32_t value, std::uint32_t ink) {
  int x = right - kGlyphWidth;
  do {
    SceneFont().Draw(canvas, x, y, static_cast<int>(value % 10), ink);
    value /= 10;
    x -= kCellWidth;
  } while (value != 0);
}

// Lines repeat every pitch rows until a full glyph no longer fits above area.bottom. About one
// line in seven ends a paragraph: it stops at 2/8 to 7/8 of the width and is followed by a blank
// line. Words are 2..9 glyphs with one blank cell between them, and the first word that would
// cross line_end ends the line.
void DrawPage(Canvas32& canvas, const ScreenRect& area, std::uint64_t seed, int scale) {
  canvas.Fill(canvas.Clip(area), kPaper);
  std::mt19937_64 random(seed);
  const int cell = kCellWidth * scale, pitch = kLinePitch * scale;
  for (int y = area.top + 6 * scale; y + kGlyphHeight * scale <= area.bottom; y += pitch) {
    const bool paragraph_end = random() % 7 == 0;
    const int line_end = paragraph_end ? area.left + (area.right - area.left) * static_cast<int>(2 + random() % 6) / 8
                                       : area.right - 6 * scale;
    int x = area.left + 8 * scale;
    while (true) {
      const int glyphs = 2 + static_cast<int>(random() % 8);
      if (x + glyphs * cell > line_end) break;
      // The link choice draws from the generator before DrawWord takes its glyph draws, because
      // arguments are evaluated before the call.
      DrawWord(canvas, x, y, glyphs, random, random() % 12 == 0 ? kLink : kInk, scale);
      x += (glyphs + 1) * cell;
    }
    if (paragraph_end) y += pitch;  // a blank line between paragraphs
  }
}

// Paints a one-pixel grey border and a title bar of kTitleHeight rows, then returns the client
// area inside the border below the title. For frame {100, 100, 500, 400} it returns {101, 131,
// 499, 399}.
ScreenRect DrawWindowFrame(Canvas32& canvas, const ScreenRect& frame, std::uint32_t title_colour,
                           std::uint64_t title_seed) {
  canvas.Fill(canvas.Clip(frame), 0x707070);
  const ScreenRect title = canvas.Clip({frame.left + 1, frame.top + 1, frame.right - 1, frame.top + kTitleHeight});
  canvas.Fill(title, title_colour);
  std::mt19937_64 random(title_seed);
  DrawWord(canvas, frame.left + 10, frame.top + 11, 6 + static_cast<int>(random() % 10), random, 0xFFFFFF);
  for (int i = 1; i <= 3; ++i) {  // minimise, maximise, close
    // Buttons are 28 pixels wide and step 40 pixels left from frame.right - 8. The rightmost (i ==
    // 1) has its own colour, and the others are a quarter of the way from the title colour to
    // white.
    const int right = frame.right - 8 - (i - 1) * 40;
    canvas.Fill(canvas.Clip({right - 28, frame.top + 6, right, frame.top + kTitleHeight - 5}),
                i == 1 ? 0xC42B1C : Mix(title_colour, 0xFFFFFF, 1, 4));
  }
  return {frame.left + 1, frame.top + kTitleHeight + 1, frame.right - 1, frame.bottom - 1};
}

// The cell is at least 2.
SmoothNoise::SmoothNoise(std::uint64_t seed, int cell) : seed_(seed), cell_(std::max(2, cell)) {}

int SmoothNoise::Grid(int gx, int gy) const {
  // Each coordinate is cast to 32 bits before packing, so negative values give distinct keys. The
  // low byte of the hash is a grid value from 0 to 255.
  const std::uint64_t key =
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(gx)) << 32) | static_cast<std::uint32_t>(gy);
  return static_cast<int>(Hash(key ^ seed_) & 0xFF);
}

int SmoothNoise::At(int x, int y) const {
  // Floor division, so negative coordinates fall into the cell below. With cell 9 and x = -1: gx =
  // (-1 - 9 + 1) / 9 = -1 and fx = 8.
  const int gx = x >= 0 ? x / cell_ : (x - cell_ + 1) / cell_, gy = y >= 0 ? y / cell_ : (y - cell_ + 1) / cell_;
  const int fx = x - gx * cell_, fy = y - gy * cell_;
  const int top = Grid(gx, gy) * (cell_ - fx) + Grid(gx + 1, gy) * fx;
  const int bottom = Grid(gx, gy + 1) * (cell_ - fx) + Grid(gx + 1, gy + 1) * fx;
  // Bilinear blend of the four corner values weighted by fx and fy, divided by cell squared, so
  // the result stays in 0..255.
  return (top * (cell_ - fy) + bottom * fy) / (cell_ * cell_);
}

void DrawPhoto(Canvas32& canvas, const ScreenRect& area, std::uint64_t seed, int offset_x, int offset_y) {
  // Lightness weights the three noise scales 5:2:1. The offsets shift the sample point, so a
  // different offset shows the same picture moved.
  const SmoothNoise broad(seed, 180), middle(seed + 1, 45), fine(seed + 2, 9), hue(seed + 3, 260);
  const ScreenRect clipped = canvas.Clip(area);
  for (int y = clipped.top; y <= clipped.bottom; ++y) {
    for (int x = clipped.left; x <= clipped.right; ++x) {
      const int px = x - area.left + offset_x, py = y - area.top + offset_y;
      const int light = (broad.At(px, py) * 5 + middle.At(px, py) * 2 + fine.At(px, py)) / 8;
      // Per-pixel grain in -4..4.
      const int grain =
          static_cast<int>(Hash(seed ^ (static_cast<std::uint64_t>(px) << 20) ^ static_cast<std::uint64_t>(py)) % 9) -
          4;
      // warm is -128..127 and pushes red up and blue down by half of it.
      const int warm = hue.At(px, py) - 128;
      // A sharp-edged disc (a sun, a ball) in the middle of the picture.
      const int dx = px - 620, dy = py - 330;
      const bool disc = dx * dx + dy * dy < 150 * 150;
      const int base = std::clamp(light + grain + (disc ? 70 : 0), 0, 255);
      const int red = std::clamp(base + warm / 2, 0, 255), blue = std::clamp(base - warm / 2, 0, 255);
      canvas.Set(x, y, static_cast<std::uint32_t>(red << 16 | base << 8 | blue));
    }
  }
}

void Blit(const DibImage& src, int src_x, int src_y, DibImage& dst, const ScreenRect& to) {
  // Clips the target against the destination bounds and against what the source holds from (src_x,
  // src_y). With to.left = -10 and src_x = 0, left becomes 0 and the copy starts at sx = 10. Rows
  // are found through each image's own DibRow mapping.
  const int left = std::max({to.left, 0, to.left - src_x}), top = std::max({to.top, 0, to.top - src_y});
  const int right = std::min({to.right, dst.width - 1, to.left + (src.width - 1 - src_x)});
  const int bottom = std::min({to.bottom, dst.height - 1, to.top + (src.height - 1 - src_y)});
  if (right < left || bottom < top) return;
  for (int y = top; y <= bottom; ++y) {
    const int sy = src_y + (y - to.top), sx = src_x + (left - to.left);
    // Copies a whole clipped row at once, at 4 bytes per pixel.
    std::memcpy(dst.Row(dst.DibRow(y)) + static_cast<std::size_t>(left) * 4,
                src.Row(src.DibRow(sy)) + static_cast<std::size_t>(sx) * 4,
                static_cast<std::size_t>(right - left + 1) * 4);
  }
}

void DrawGradient(Canvas32& canvas, const ScreenRect& area, int phase) {
  static constexpr std::uint32_t kStops[3] = {0x1B3A6B, 0xE07A2E, 0x6BC1A4};
  const ScreenRect clipped = canvas.Clip(area);
  // t runs along a diagonal that weighs y twice. span makes the far corner about 2048 before phase
  // is added.
  const int span = std::max(1, (area.right - area.left) + 2 * (area.bottom - area.top));
  for (int y = clipped.top; y <= clipped.bottom; ++y) {
    for (int x = clipped.left; x <= clipped.right; ++x) {
      const int t = ((x - area.left) + 2 * (y - area.top)) * 2048 / span + phase * 2;  // 0..4095 ish
      // t wraps every 3072 into three segments of 1024, each blending one stop into the next. For
      // t = 1500: stop 1, 476/1024 of the way from kStops[1] to kStops[2].
      const int wrapped = t % 3072;
      const int stop = wrapped / 1024;
      canvas.Set(x, y, Mix(kStops[stop], kStops[(stop + 1) % 3], wrapped % 1024, 1024));
    }
  }
}

}  // namespace orv::bench
