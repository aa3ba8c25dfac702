#include "settings/bitmap_file.h"

#include <array>

#include "base/byte_layout.h"

namespace orv {

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kMinInfoHeaderSize = 40;
constexpr std::uint32_t kUncompressed = 0;
constexpr std::array<std::uint8_t, 2> kBitmapMagic = {'B', 'M'};

// The file header and the part of the information header every version
// shares.
struct BitmapHeaders {
  std::uint32_t pixel_offset = 0;
  std::uint32_t info_size = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t planes = 0;
  std::uint16_t bits_per_pixel = 0;
  std::uint32_t compression = 0;
  std::uint32_t colours_used = 0;
};

void Fields(auto& v, LayoutOf<BitmapHeaders> auto& h) {
  v.Tag(kBitmapMagic);
  v.Pad(8);  // file size and reserved fields: not trusted, the data is
  v.Field(h.pixel_offset);
  v.Field(h.info_size);
  v.Field(h.width);
  v.Field(h.height);
  v.Field(h.planes);
  v.Field(h.bits_per_pixel);
  v.Field(h.compression);
  v.Pad(12);  // image size (often 0 when uncompressed) and resolution
  v.Field(h.colours_used);
}

bool KnownDepth(std::uint16_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

}  // namespace

std::optional<BitmapFileLayout> CheckBitmapFile(ByteView file) {
  BitmapHeaders info;
  if (!ReadLayout(file, info)) return std::nullopt;
  if (info.info_size < kMinInfoHeaderSize || info.info_size > file.size() - kFileHeaderSize) return std::nullopt;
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
  layout.info_size = info.info_size + std::size_t{colours} * 4;
  layout.pixel_offset = info.pixel_offset;
  const std::size_t stride = ((static_cast<std::size_t>(info.width) * info.bits_per_pixel + 31) / 32) * 4;
  layout.pixel_bytes = stride * static_cast<std::size_t>(rows);
  // All sizes are bounded above (4096 square, 32 bits): no sum can wrap.
  if (layout.pixel_offset < kFileHeaderSize + layout.info_size) return std::nullopt;
  if (layout.pixel_offset > file.size() || layout.pixel_bytes > file.size() - layout.pixel_offset) return std::nullopt;
  return layout;
}

}  // namespace orv
