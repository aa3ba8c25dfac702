#pragma once
// The sparse scan that finds screen changes nobody reported: one pixel in
// every 64 x 64 cell is compared between the screen and the last captured
// frame, and the grid moves by a random step of up to 40 pixels in each
// direction after every pass, so successive passes reach every position.
//
// Thread-safety: one owner (the capture worker); the reader is only used
// during Scan.
#include <cstdint>
#include <functional>
#include <optional>

namespace orv {

// Reads single pixels for the scan, in captured-area coordinates (the
// platform adds the virtual-screen origin for the screen read). nullopt
// when a pixel cannot be read; such samples never count as changes.
class PixelReader {
 public:
  virtual ~PixelReader() = default;
  virtual std::optional<std::uint32_t> ScreenPixel(int x, int y) = 0;
  virtual std::optional<std::uint32_t> FramePixel(int x, int y) = 0;
};

inline constexpr int kSampleStep = 64;
inline constexpr double kSampleShift = 40.0;

class SamplingScan {
 public:
  // `random` returns values uniform in [0, 1).
  explicit SamplingScan(std::function<double()> random);

  // Compares the samples of one pass and calls `changed` for each that
  // differs; returns the number of samples read.
  int Scan(int width, int height, PixelReader& reader, const std::function<void(int x, int y)>& changed);
  int OffsetX() const { return offset_x_; }
  int OffsetY() const { return offset_y_; }

 private:
  std::function<double()> random_;
  int offset_x_ = 0;
  int offset_y_ = 0;
};

}  // namespace orv
