#include "screen/sampling_scan.h"

#include <cmath>

namespace orv {

SamplingScan::SamplingScan(std::function<double()> random) : random_(std::move(random)) {}

int SamplingScan::Scan(int width, int height, PixelReader& reader, const std::function<void(int x, int y)>& changed) {
  int samples = 0;
  if (width > 0 && height > 0) {
    // The column carries over from row to row (x modulo width), so the
    // sample columns of successive rows differ.
    int x = offset_x_, y = offset_y_;
    while (y < height) {
      if (x < width) {
        ++samples;
        const auto screen = reader.ScreenPixel(x, y);
        const auto frame = reader.FramePixel(x, y);
        if (screen && frame && *screen != *frame) changed(x, y);
      }
      x += kSampleStep;
      if (x >= width) {
        x %= width;
        y += kSampleStep;
      }
    }
  }
  offset_x_ = static_cast<int>(std::lround(std::fmod(offset_x_ + random_() * kSampleShift, kSampleStep)));
  offset_y_ = static_cast<int>(std::lround(std::fmod(offset_y_ + random_() * kSampleShift, kSampleStep)));
  return samples;
}

}  // namespace orv
