// The skin's start-up recolouring: every skin bitmap of the program (drawn
// by src/ui/resources/make_skin_art.py into this tree) shifted by a branded
// colour shift, as InitSkin does on the bitmaps' DIB pixels: the frame twice
// (the inactive copy is lightened first), the caption buttons but the close
// button, the four push-button sets.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "settings/bitmap_file.h"
#include "ui/colour_shift.h"

namespace orv {
namespace {

struct SkinBitmap {
  std::string name;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB
};

// A 24-bit bottom-up BMP file as 32-bit pixels; empty when it is not one.
std::vector<std::uint32_t> ReadBmp24(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::optional<BitmapFileLayout> layout = CheckBitmapFile(file);
  if (!layout || layout->bits_per_pixel != 24 || layout->height <= 0) return {};
  const std::size_t stride = layout->pixel_bytes / static_cast<std::size_t>(layout->height);
  std::vector<std::uint32_t> pixels;
  pixels.reserve(static_cast<std::size_t>(layout->width) * layout->height);
  for (int y = layout->height - 1; y >= 0; --y) {
    const std::uint8_t* row = file.data() + layout->pixel_offset + stride * static_cast<std::size_t>(y);
    for (int x = 0; x < layout->width; ++x) {
      const std::uint8_t* p = row + 3 * x;
      pixels.push_back(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16);
    }
  }
  return pixels;
}

bool IsFramePiece(const std::string& stem) {
  for (const char* name : {"bmp_leftup", "bmp_title", "bmp_rightup", "bmp_left", "bmp_leftdown", "bmp_down",
                           "bmp_rightdown", "bmp_right"}) {
    if (stem == name) return true;
  }
  return false;
}

// The frame pieces, then the shifted buttons (the close button keeps its
// colours and is left out).
void LoadSkin(std::vector<SkinBitmap>& frame, std::vector<SkinBitmap>& buttons) {
  for (const auto& entry : std::filesystem::directory_iterator(ORV_SKIN_ART_DIR)) {
    const std::string stem = entry.path().stem().string();
    if (entry.path().extension() != ".bmp") continue;
    const bool frame_piece = IsFramePiece(stem);
    const bool button = stem.rfind("bmp_button_", 0) == 0 && stem.rfind("bmp_button_x", 0) != 0;
    if (!frame_piece && !button) continue;
    SkinBitmap bitmap{stem, ReadBmp24(entry.path())};
    (frame_piece ? frame : buttons).push_back(std::move(bitmap));
  }
}

void BM_ShiftWholeSkin(benchmark::State& state) {
  std::vector<SkinBitmap> frame;
  std::vector<SkinBitmap> buttons;
  LoadSkin(frame, buttons);
  if (frame.size() != 8 || buttons.size() != 9 * 4 + 3 * 3) {
    state.SkipWithError("the skin art is missing or incomplete");
    return;
  }
  const ColourShift shift = SkinColourShift(100, -34, 20);
  constexpr ColourShift kInactive{0, 40, 40};
  std::int64_t pixels_per_skin = 0;
  for (auto _ : state) {
    pixels_per_skin = 0;
    for (const SkinBitmap& b : frame) {
      std::vector<std::uint32_t> active = b.pixels;
      std::vector<std::uint32_t> inactive = b.pixels;
      ShiftPixels(inactive, kInactive);
      ShiftPixels(inactive, shift);
      ShiftPixels(active, shift);
      benchmark::DoNotOptimize(active.data());
      benchmark::DoNotOptimize(inactive.data());
      pixels_per_skin += 3 * static_cast<std::int64_t>(b.pixels.size());
    }
    for (const SkinBitmap& b : buttons) {
      std::vector<std::uint32_t> shifted = b.pixels;
      ShiftPixels(shifted, shift);
      benchmark::DoNotOptimize(shifted.data());
      pixels_per_skin += static_cast<std::int64_t>(b.pixels.size());
    }
  }
  state.counters["pixels_per_skin"] = static_cast<double>(pixels_per_skin);
  state.SetItemsProcessed(state.iterations() * pixels_per_skin);
}
BENCHMARK(BM_ShiftWholeSkin)->Unit(benchmark::kMicrosecond);

// The worst case: no two neighbouring pixels alike (a 640 x 36 gradient, the
// size of the session bar's background).
void BM_ShiftDistinctPixels(benchmark::State& state) {
  std::vector<std::uint32_t> source(640 * 36);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
  const ColourShift shift = SkinColourShift(100, -34, 20);
  for (auto _ : state) {
    std::vector<std::uint32_t> pixels = source;
    ShiftPixels(pixels, shift);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_ShiftDistinctPixels)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orv
