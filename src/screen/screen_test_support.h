#pragma once
// For tests: the picture a viewer of a given depth must see, made from the
// 32-bit frame with the colour conversions alone, independently of the
// encoder and its band bookkeeping.

#include "screen/colour_convert.h"
#include "screen/colour_tables.h"

namespace orv::test {

// The whole of `frame32` at `depth` (4, 8 or 16); 8 bits map to `palette`.
inline DibImage ConvertedFrame(const DibImage& frame32, int depth, const Palette& palette) {
  DibImage out(frame32.width, frame32.height, depth);
  const ScreenRect whole{0, 0, frame32.width - 1, frame32.height - 1};
  if (depth == 4) {
    ConvertBandTo4(frame32, whole, SixteenColourMap(), out);
  } else if (depth == 16) {
    ConvertBandTo16(frame32, whole, out);
  } else {
    ConvertBandTo8(frame32, whole, NearestColourTable(palette), out);
  }
  return out;
}

}  // namespace orv::test
