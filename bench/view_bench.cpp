// The view's zoom scaler against a plain nearest-neighbour stretch (what a
// system stretch of the whole image does) in the same run, and the scroll
// mode's paint path from a decoded image to the window's picture:
//   BM_ZoomScaler/full         1920 x 1080 -> 1280 x 720, every target pixel
//   BM_NearestNeighbour/full   the same sizes, one source pixel per target pixel
//   BM_ZoomScaler/small        the target area of a 64 x 32 change only
//   BM_NearestNeighbour/small  the whole target again, as a stretch that knows
//                              no areas must do after any change
//   BM_ConvertShown            a whole 1920 x 1080 256-colour image converted
//                              into the 32-bit picture the window paints
// Items are target pixels written (for ConvertShown: pixels converted).
// The ratio of full (and of small) to nearest-neighbour is what to read.

#include <benchmark/benchmark.h>

#include <random>

#include "screen/colour_tables.h"
#include "view/view_geometry.h"
#include "view/view_screens.h"
#include "view/zoom_scaler.h"

namespace orv {
namespace {

constexpr int kSourceWidth = 1920, kSourceHeight = 1080;
constexpr int kTargetWidth = 1280, kTargetHeight = 720;

DibImage NoiseImage(int width, int height, int depth) {
  DibImage image(width, height, depth);
  std::mt19937 random(3);
  for (std::uint8_t& byte : image.bits) byte = static_cast<std::uint8_t>(random());
  return image;
}

// A stretch that maps each target pixel to one source pixel, rows and
// columns by integer division.
void NearestNeighbour(const DibImage& source, DibImage& target) {
  for (int y = 0; y < target.height; ++y) {
    const auto* in = reinterpret_cast<const std::uint32_t*>(
        source.Row(source.DibRow(static_cast<int>(std::int64_t{y} * source.height / target.height))));
    auto* out = reinterpret_cast<std::uint32_t*>(target.Row(target.DibRow(y)));
    for (int x = 0; x < target.width; ++x) out[x] = in[std::int64_t{x} * source.width / target.width];
  }
}

void BM_ZoomScalerFull(benchmark::State& state) {
  const DibImage source = NoiseImage(kSourceWidth, kSourceHeight, 32);
  DibImage target(kTargetWidth, kTargetHeight, 32);
  ZoomScaler scaler;
  scaler.Prepare(kSourceWidth, kSourceHeight, kTargetWidth, kTargetHeight);
  for (auto _ : state) {
    scaler.Scale(source, target, {0, 0, kTargetWidth, kTargetHeight});
    benchmark::DoNotOptimize(target.bits.data());
  }
  state.SetItemsProcessed(state.iterations() * kTargetWidth * kTargetHeight);
}
BENCHMARK(BM_ZoomScalerFull)->Name("BM_ZoomScaler/full");

void BM_NearestNeighbourFull(benchmark::State& state) {
  const DibImage source = NoiseImage(kSourceWidth, kSourceHeight, 32);
  DibImage target(kTargetWidth, kTargetHeight, 32);
  for (auto _ : state) {
    NearestNeighbour(source, target);
    benchmark::DoNotOptimize(target.bits.data());
  }
  state.SetItemsProcessed(state.iterations() * kTargetWidth * kTargetHeight);
}
BENCHMARK(BM_NearestNeighbourFull)->Name("BM_NearestNeighbour/full");

void BM_ZoomScalerSmall(benchmark::State& state) {
  const DibImage source = NoiseImage(kSourceWidth, kSourceHeight, 32);
  DibImage target(kTargetWidth, kTargetHeight, 32);
  ZoomScaler scaler;
  scaler.Prepare(kSourceWidth, kSourceHeight, kTargetWidth, kTargetHeight);
  const ScreenRect area =
      ZoomedArea({900, 500, 964, 532}, {kSourceWidth, kSourceHeight}, {kTargetWidth, kTargetHeight});
  for (auto _ : state) {
    scaler.Scale(source, target, area);
    benchmark::DoNotOptimize(target.bits.data());
  }
  state.SetItemsProcessed(state.iterations() * (area.right - area.left) * (area.bottom - area.top));
}
BENCHMARK(BM_ZoomScalerSmall)->Name("BM_ZoomScaler/small");

void BM_NearestNeighbourSmall(benchmark::State& state) { BM_NearestNeighbourFull(state); }
BENCHMARK(BM_NearestNeighbourSmall)->Name("BM_NearestNeighbour/small");

void BM_ConvertShown(benchmark::State& state) {
  ViewerScreen screen;
  screen.info.width = kSourceWidth;
  screen.info.height = kSourceHeight;
  screen.info.palette = BuiltInPalette(std::array<std::uint32_t, kSystemColourSlots>{});
  screen.shown_depth = 8;
  screen.image8 = NoiseImage(kSourceWidth, kSourceHeight, 8);
  DibImage picture(kSourceWidth, kSourceHeight, 32);
  for (auto _ : state) {
    ConvertShownArea(screen, {0, 0, kSourceWidth, kSourceHeight}, picture);
    benchmark::DoNotOptimize(picture.bits.data());
  }
  state.SetItemsProcessed(state.iterations() * kSourceWidth * kSourceHeight);
}
BENCHMARK(BM_ConvertShown);

}  // namespace
}  // namespace orv
