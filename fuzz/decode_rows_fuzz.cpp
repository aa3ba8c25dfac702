// DecodeRows and its 16-bit twin on arbitrary blocks. Input: [16-bit width]
// [16-bit height][depth selector][block]. A refused block writes nothing; an
// accepted one reports an area inside the image.

#include <cstdint>
#include <cstdlib>

#include "screen/row_coder.h"
#include "screen/screen_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orv::LeReader reader(orv::ByteView(data, size));
  std::uint16_t width = 0, height = 0;
  std::uint8_t selector = 0;
  if (!reader.U16(width) || !reader.U16(height) || !reader.U8(selector)) return 0;
  static constexpr int kDepths[3] = {4, 8, 16};
  const int depth = kDepths[selector % 3];
  orv::DibImage image(1 + width % 512, 1 + height % 512, depth);
  for (std::size_t i = 0; i < image.bits.size(); ++i) image.bits[i] = static_cast<std::uint8_t>(i * 7);
  const orv::Bytes before = image.bits;
  const orv::DecodeTarget target{image.bits, static_cast<int>(orv::ValuesPerRow(image.width, depth)), image.height,
                                 image.stride};
  const orv::ByteView block = data + 5 <= data + size ? orv::ByteView(data + 5, size - 5) : orv::ByteView();
  orv::DecodedArea area;
  const bool applied = depth == 16 ? orv::DecodeRows16(block, target, area) : orv::DecodeRows(block, target, area);
  if (!applied && image.bits != before) std::abort();
  if (applied && (area.left < 0 || area.top < 0 || area.right > target.values_per_row || area.bottom > image.height)) {
    std::abort();
  }
  return 0;
}
