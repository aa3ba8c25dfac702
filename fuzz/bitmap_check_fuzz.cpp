// The check of BMP files from outside the program. Input: the file. A file
// the check passes is then read as the logo builder reads it: the
// information header with its colour table, and every pixel row; all of it
// lies inside the file, and the sides keep within their bound.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "settings/bitmap_file.h"

namespace {

constexpr std::size_t kFileHeaderSize = 14;

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto layout = orv::CheckBitmapFile(orv::ByteView(data, size));
  if (!layout) return 0;
  Check(layout->width > 0 && layout->width <= orv::kMaxBitmapSide);
  Check(layout->height != 0 && layout->height >= -orv::kMaxBitmapSide && layout->height <= orv::kMaxBitmapSide);
  Check(kFileHeaderSize + layout->info_size <= layout->pixel_offset);
  Check(layout->pixel_offset <= size && layout->pixel_bytes <= size - layout->pixel_offset);
  const std::size_t rows = static_cast<std::size_t>(layout->height < 0 ? -layout->height : layout->height);
  const std::size_t stride = layout->pixel_bytes / rows;
  Check(stride * rows == layout->pixel_bytes && stride % 4 == 0 &&
        stride * 8 >= static_cast<std::size_t>(layout->width) * layout->bits_per_pixel);
  // A copy made as the logo builder makes it, so that the sanitizer sees any
  // byte outside the file.
  std::vector<std::uint8_t> header(data + kFileHeaderSize, data + kFileHeaderSize + layout->info_size);
  std::vector<std::uint8_t> pixels(data + layout->pixel_offset, data + layout->pixel_offset + layout->pixel_bytes);
  return header.empty() || pixels.empty() ? 1 : 0;
}
