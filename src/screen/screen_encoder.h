#pragma once
// The host's encoder: one pass converts the dirty bands of the 32-bit
// capture to the current depth, codes them against what the viewers already
// have, packs the blocks into ScreenUpdate messages and hands them to the
// sink. It owns the current and previous images of all three depths, which
// start black, like the images a viewer builds on ScreenInfo.
//
// Thread-safety: none; the capture worker owns it (ResetPrevious is called
// under the same lock as passes, so a resync never splits a pass).
#include <cstdint>
#include <functional>
#include <span>

#include "base/byte_io.h"
#include "screen/colour_tables.h"
#include "screen/dirty_list.h"
#include "screen/screen_image.h"
#include "screen/screen_messages.h"

namespace orv {

// Receives each finished screen message, to be sent to every participant.
// Returns whether the send succeeded; encoder passes ignore it (a later
// refresh repairs the image), the first ScreenInfo of a worker does not.
class ScreenMessageSink {
 public:
  virtual ~ScreenMessageSink() = default;
  virtual bool SendScreenMessage(ByteView message) = 0;
};

// Draws over a converted band before it is coded (the locked-workstation
// notice); called only for depths 4 and 8.
using BandOverlay = std::function<void(DibImage& converted, const ScreenRect& band)>;

// A message is flushed once its zlib form reaches this size.
inline constexpr std::size_t kFlushZlibBytes = 50'000;

// max(B, 1,200 x R / 1,024), B = 3,000 for 65K colours and 2,500 otherwise;
// `throughput` is the delivery window's estimate in bytes per second.
std::int64_t FlushThreshold(int depth, std::int64_t throughput);
// zlib when its result is below the threshold, else the block compressor.
PayloadKind ChoosePayloadKind(std::size_t zlib_size, int depth, std::int64_t throughput);

// Work buffer for one coded band of any shape in an image of this size.
std::size_t BlockBufferSize(int width, int height);

class ScreenEncoder {
 public:
  ScreenEncoder(std::int32_t owner, int width, int height, const Palette& palette);

  // One pass over `bands` (inclusive, top-down pixels) of `frame32` (a
  // depth-32 image of the screen's size) at `depth`. Returns true when at
  // least one block was produced.
  bool EncodePass(const DibImage& frame32, std::span<const ScreenRect> bands, int depth, std::int64_t throughput,
                  ScreenMessageSink& sink, const BandOverlay& overlay = {});
  // Makes the previous images black again, as a viewer's fresh ones are.
  void ResetPrevious();

  const DibImage& Current(int depth) const { return Images(depth).current; }
  const DibImage& Previous(int depth) const { return Images(depth).previous; }

 private:
  struct ImagePair {
    DibImage current;
    DibImage previous;
  };
  ImagePair& Images(int depth);
  const ImagePair& Images(int depth) const;
  bool EncodeBand(const DibImage& frame32, ScreenRect band, int depth, const BandOverlay& overlay);
  void Flush(int depth, std::int64_t throughput, ScreenMessageSink& sink);

  const std::int32_t owner_;
  const int width_;
  const int height_;
  NearestColourTable nearest_;
  SixteenColourMap sixteen_;
  ImagePair images4_;
  ImagePair images8_;
  ImagePair images16_;
  Bytes block_buffer_;
  Bytes accumulator_;
  Bytes zlib_;
  Bytes send_buffer_;
};

}  // namespace orv
