#include "settings/bitmap_file.h"

namespace orv {

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kMinInfoHeaderSize = 40;
constexpr std::uint32_t kUncompressed = 0;

struct InfoHeader {
  std::uint32_t size = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t planes = 0;
  std::uint16_t bits_per_pixel = 0;
  std::uint32_t compression = 0;
  std::uint32_t colours_used = 0;
};

bool ReadInfoHeader(ByteView file, InfoHeader& info) {
  LeReader reader(file);
  std::uint32_t ignored = 0;
  reader.Skip(kFileHeaderSize);
  reader.U32(info.size);
  reader.I32(info.width);
  reader.I32(info.height);
  reader.U16(info.planes);
  reader.U16(info.bits_per_pixel);
  reader.U32(info.compression);
  reader.U32(ignored);  // image size: often 0 for uncompressed files
  reader.U32(ignored);
  reader.U32(ignored);
  reader.U32(info.colours_used);
  return reader.Ok();
}

bool KnownDepth(std::uint16_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

}  // namespace

std::optional<BitmapFileLayout> CheckBitmapFile(ByteView file) {
  LeReader reader(file);
  std::uint8_t b = 0, m = 0;
  std::uint32_t pixel_offset = 0;
  reader.U8(b);
  reader.U8(m);
  reader.Skip(8);  // file size and reserved fields: not trusted, the data is
  reader.U32(pixel_offset);
  InfoHeader info;
  if (!reader.Ok() || b != 'B' || m != 'M' || !ReadInfoHeader(file, info)) return std::nullopt;
  if (info.size < kMinInfoHeaderSize || info.size > file.size() - kFileHeaderSize) return std::nullopt;
  if (info.planes != 1 || !KnownDepth(info.bits_per_pixel) || info.compression != kUncompressed) return std::nullopt;
  // Negated as 64 bits: the most negative height has no 32-bit opposite.
  const std::int64_t rows = info.height < 0 ? -std::int64_t{info.height} : info.height;
  if (info.width <= 0 || info.width > kMaxBitmapSide || rows == 0 || rows > kMaxBitmapSide) return std::nullopt;

  const std::uint32_t table_limit = info.bits_per_pixel <= 8 ? (1u << info.bits_per_pixel) : 256u;
  const std::uint32_t colours = info.colours_used != 0 ? info.colours_used : info.bits_per_pixel <= 8 ? table_limit : 0;
  if (colours > table_limit) return std::nullopt;

  BitmapFileLayout layout;
  layout.width = info.width;
  layout.height = info.height;
  layout.bits_per_pixel = info.bits_per_pixel;
  layout.info_size = info.size + std::size_t{colours} * 4;
  layout.pixel_offset = pixel_offset;
  const std::size_t stride = ((static_cast<std::size_t>(info.width) * info.bits_per_pixel + 31) / 32) * 4;
  layout.pixel_bytes = stride * static_cast<std::size_t>(rows);
  // All sizes are bounded above (4096 square, 32 bits): no sum can wrap.
  if (layout.pixel_offset < kFileHeaderSize + layout.info_size) return std::nullopt;
  if (layout.pixel_offset > file.size() || layout.pixel_bytes > file.size() - layout.pixel_offset) return std::nullopt;
  return layout;
}

}  // namespace orv
