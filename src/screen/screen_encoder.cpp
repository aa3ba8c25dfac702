/*
 * Turns 32-bit captured bands into ScreenUpdate messages. Each band is converted to the chosen
 * depth, row-coded against that depth's previous image into a block, and appended to an
 * accumulator whose zlib form is recompressed after every block. EncodePass flushes after the last
 * band, or once the zlib form reaches kFlushZlibBytes. Flush then sends either the zlib form or a
 * block-compressed form, chosen against FlushThreshold. The previous images hold what was last
 * coded at each depth; ResetPrevious zeroes all three, so the next pass codes against all-zero
 * images.
 */
#include "screen/screen_encoder.h"

#include <algorithm>
#include <cstring>

#include "screen/colour_convert.h"
#include "screen/row_coder.h"
#include "wire/compression.h"

namespace orv {

// The threshold is at least 3000 bytes at 16 bits and 2500 otherwise, and grows by 1200/1024 per
// byte a second, with negative throughput counted as 0. At depth 8, 4096 B/s gives 4800; 1024 B/s
// gives 1200, so 2500 holds.
std::int64_t FlushThreshold(int depth, std::int64_t throughput) {
  const std::int64_t base = depth == 16 ? 3000 : 2500;
  return std::max(base, 1200 * std::max<std::int64_t>(0, throughput) / 1024);
}

// Smaller than the threshold means the zlib form is sent; 3000 zlib bytes at depth 8 with no
// throughput, against 2500, go as a block.
PayloadKind ChoosePayloadKind(std::size_t zlib_size, int depth, std::int64_t throughput) {
  return static_cast<std::int64_t>(zlib_size) < FlushThreshold(depth, throughput) ? PayloadKind::kZlib
                                                                                  : PayloadKind::kBlock;
}

std::size_t BlockBufferSize(int width, int height) {
  // 2.5 bytes a pixel covers wide bands; the exact worst case covers narrow
  // ones (each row record costs 8 bytes however few values it holds).
  const std::int64_t usual = static_cast<std::int64_t>(width) * height * 5 / 2;
  // Two bytes a value covers 16-bit rows; the 2ll keeps the product in 64 bits.
  const std::int64_t worst = kBlockHeaderSize + static_cast<std::int64_t>(height) * (kRowRecordSize + 2ll * width);
  return static_cast<std::size_t>(std::max(usual, worst));
}

// All three depth pairs are allocated up front, so a depth change needs no allocation; the block
// buffer fits the whole area coded as one band.
ScreenEncoder::ScreenEncoder(std::int32_t owner, int width, int height, const Palette& palette)
    : owner_(owner),
      width_(width),
      height_(height),
      nearest_(palette),
      images4_{DibImage(width, height, 4), DibImage(width, height, 4)},
      images8_{DibImage(width, height, 8), DibImage(width, height, 8)},
      images16_{DibImage(width, height, 16), DibImage(width, height, 16)},
      block_buffer_(BlockBufferSize(width, height)) {}

ScreenEncoder::ImagePair& ScreenEncoder::Images(int depth) {
  // Any depth other than 4 or 16 uses the 8-bit pair.
  return depth == 4 ? images4_ : depth == 16 ? images16_ : images8_;
}

const ScreenEncoder::ImagePair& ScreenEncoder::Images(int depth) const {
  return depth == 4 ? images4_ : depth == 16 ? images16_ : images8_;
}

void ScreenEncoder::ResetPrevious() {
  for (ImagePair* pair : {&images4_, &images8_, &images16_})
    std::fill(pair->previous.bits.begin(), pair->previous.bits.end(), 0);
}

bool ScreenEncoder::EncodePass(const DibImage& frame32, std::span<const ScreenRect> bands, int depth,
                               std::int64_t throughput, ScreenMessageSink& sink, const BandOverlay& overlay) {
  if (frame32.depth != 32 || frame32.width != width_ || frame32.height != height_ || width_ <= 0 || height_ <= 0) {
    return false;
  }
  // Nothing carries over between passes.
  accumulator_.clear();
  zlib_.clear();
  bool produced = false;
  for (std::size_t i = 0; i < bands.size(); ++i) {
    if (EncodeBand(frame32, bands[i], depth, overlay)) produced = true;
    const bool last = i + 1 == bands.size();
    // A pass in which no band coded anything sends no message.
    if ((last || zlib_.size() >= kFlushZlibBytes) && !accumulator_.empty()) Flush(depth, throughput, sink);
  }
  return produced;
}

bool ScreenEncoder::EncodeBand(const DibImage& frame32, ScreenRect band, int depth, const BandOverlay& overlay) {
  if (band.right < band.left) std::swap(band.left, band.right);
  if (band.bottom < band.top) std::swap(band.top, band.bottom);
  band = {std::clamp(band.left, 0, width_ - 1), std::clamp(band.top, 0, height_ - 1),
          std::clamp(band.right, 0, width_ - 1), std::clamp(band.bottom, 0, height_ - 1)};
  ImagePair& pair = Images(depth);
  if (depth == 4) {
    ConvertBandTo4(frame32, band, sixteen_, pair.current);
  } else if (depth == 16) {
    ConvertBandTo16(frame32, band, pair.current);
  } else {
    ConvertBandTo8(frame32, band, nearest_, pair.current);
  }
  // The overlay goes onto the 4- and 8-bit images before coding, so it is part of what is compared
  // and sent.
  if (depth != 16 && overlay) overlay(pair.current, band);
  const int scale = depth == 4 ? 2 : 1;
  // Coded rows are bottom-up, so top and bottom swap: with height 100, rows 10 to 20 become 79 to
  // 89. At 4 bits two pixels share a byte, so columns 5 to 10 become bytes 2 to 5.
  const CodeBand coded{band.left / scale, height_ - 1 - band.bottom, band.right / scale, height_ - 1 - band.top,
                       pair.current.stride};
  const std::int32_t n = depth == 16 ? EncodeRows16(pair.current.bits, pair.previous.bits, coded, block_buffer_)
                                     : EncodeRows(pair.current.bits, pair.previous.bits, coded, block_buffer_);
  // A result of only the header means no row differed.
  const bool produced = n > kBlockHeaderSize;
  if (produced) {
    FinishBlockHeader(block_buffer_, depth == 4 || depth == 16 ? depth : 8, owner_, n - kBlockHeaderSize);
    accumulator_.insert(accumulator_.end(), block_buffer_.begin(), block_buffer_.begin() + n);
    if (!ZlibCompress(accumulator_, zlib_)) zlib_.clear();
  }
  const std::size_t value_size = depth == 16 ? 2 : 1;
  // The previous image is updated for the coded area even when nothing was produced, so the next
  // pass compares against what was coded now.
  for (int row = coded.top; row <= coded.bottom; ++row) {
    const std::size_t offset = static_cast<std::size_t>(row) * pair.current.stride + coded.left * value_size;
    std::memcpy(pair.previous.bits.data() + offset, pair.current.bits.data() + offset,
                static_cast<std::size_t>(coded.right - coded.left + 1) * value_size);
  }
  return produced;
}

void ScreenEncoder::Flush(int depth, std::int64_t throughput, ScreenMessageSink& sink) {
  PayloadKind kind = ChoosePayloadKind(zlib_.size(), depth, throughput);
  ByteView payload = zlib_;
  if (kind == PayloadKind::kBlock) {
    send_buffer_.resize(BlockCompressBound(accumulator_.size()));
    const std::int32_t n = BlockCompress(accumulator_, send_buffer_);
    // A non-positive result means block compression failed.
    if (n > 0) {
      payload = ByteView(send_buffer_.data(), static_cast<std::size_t>(n));
    } else {
      kind = PayloadKind::kZlib;  // the zlib form is still valid
    }
  }
  sink.SendScreenMessage(SerializeScreenUpdate(kind, owner_, payload));
  zlib_.clear();
  accumulator_.clear();
}

}  // namespace orv
