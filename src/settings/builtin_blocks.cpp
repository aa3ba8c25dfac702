/*
 * Lays out the three built-in customisation blocks as one compile-time byte array: the settings
 * text with its begin and end markers, then two 8-bit BMP logo files written byte by byte.
 * MakeImage writes each block at the position the previous writer returned, so the blocks end up
 * adjacent with no gaps. The static_asserts tie these computed sizes and offsets to the constants
 * in the header, so a change to the filler, bitmap sizes or markers fails to compile rather than
 * shifting the blocks. The three public functions return views into that single array.
 */
#include "settings/builtin_blocks.h"

#include <array>
#include <cstdint>

namespace orv {

namespace {

using Image = std::array<std::uint8_t, kBuiltInBlocksSize>;

// ---- settings block ---------------------------------------------------------

constexpr std::string_view kNoteLines[] = {
    "This section starts with the begin marker line and ends with the end marker line; the last character must be the",
    "full stop. At first it is filled with dummy data, as below.",
};
constexpr std::size_t kFillerLines = 36;
constexpr std::size_t kFillerWidth = 112;

// Copies the text byte by byte and returns the index just past it, so calls can be chained.
constexpr std::size_t Put(Image& image, std::size_t at, std::string_view text) {
  for (char c : text) image[at++] = static_cast<std::uint8_t>(c);
  return at;
}

constexpr std::size_t PutSettingsBlock(Image& image, std::size_t at) {
  at = Put(image, at, kSettingsBeginMarker);
  // Each note line is preceded by CRLF, so the marker and every line end up separated by CRLF with
  // no trailing break before the filler.
  for (std::string_view note : kNoteLines) at = Put(image, Put(image, at, "\r\n"), note);
  for (std::size_t line = 0; line < kFillerLines; ++line) {
    at = Put(image, at, "\r\n");
    for (std::size_t i = 0; i < kFillerWidth; ++i) image[at++] = 'X';
  }
  at = Put(image, at, "\r\n");
  return Put(image, at, kSettingsEndMarker);
}

// ---- logo bitmaps -------------------------------------------------------------
// 8 bits per pixel with a 256-entry colour table: a blue gradient behind the
// product name in block letters.

constexpr std::uint32_t kInfoHeaderSize = 40;
// File header, information header, then 256 four-byte colour entries: 14 + 40 + 1024 = 1,078,
// where the pixel rows start.
constexpr std::uint32_t kPixelOffset = 14 + kInfoHeaderSize + 256 * 4;  // 1,078
constexpr std::uint8_t kLetterColour = 255;
constexpr std::uint8_t kShadowColour = 0;
constexpr std::uint8_t kGradientTop = 247;

// Rows of 5-pixel glyphs, top row first, most significant bit leftmost.
struct Glyph {
  std::uint8_t rows[7];
};
constexpr Glyph kGlyphO = {{0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}};
constexpr Glyph kGlyphR = {{0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}};
constexpr Glyph kGlyphV = {{0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}};
constexpr Glyph kGlyphA = {{0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}};
constexpr Glyph kGlyphL = {{0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}};
constexpr const Glyph* kName[] = {&kGlyphO, &kGlyphR, &kGlyphV, &kGlyphA, &kGlyphL, &kGlyphO};
constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kNameLength = 6;

// Little-endian, as BMP headers require; Put32 builds on it as two 16-bit halves.
constexpr void Put16(Image& image, std::size_t at, std::uint32_t v) {
  image[at] = static_cast<std::uint8_t>(v);
  image[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

constexpr void Put32(Image& image, std::size_t at, std::uint32_t v) {
  Put16(image, at, v & 0xFFFF);
  Put16(image, at + 2, v >> 16);
}

// True when image pixel (x, y), y counted from the top, lies on a letter of
// the name drawn with `scale`-sized squares, centred.
constexpr bool OnLetter(int x, int y, int width, int height, int scale) {
  // Worked numbers for the 150x110 logo at scale 4: text_width = 6*5*4 + 5*4 = 140, left = 5, top
  // = (110 - 28) / 2 = 41, and each glyph cell plus gap is 24 pixels wide.
  const int gap = scale;
  const int text_width = kNameLength * kGlyphWidth * scale + (kNameLength - 1) * gap;
  const int left = (width - text_width) / 2;
  const int top = (height - kGlyphHeight * scale) / 2;
  // The left test also rejects the negative coordinates that PixelAt passes for the shadow on the
  // first row and column.
  if (x < left || y < top || y >= top + kGlyphHeight * scale) return false;
  const int cell = (x - left) / (kGlyphWidth * scale + gap);
  // With the numbers above, x = 30 gives cell 1, column 0 (on a glyph), while x = 28 gives column
  // 5, which falls in the gap and is rejected below.
  const int column = ((x - left) % (kGlyphWidth * scale + gap)) / scale;
  if (cell >= kNameLength || column >= kGlyphWidth) return false;
  const int row = (y - top) / scale;
  return (kName[cell]->rows[row] >> (kGlyphWidth - 1 - column)) & 1;
}

constexpr std::uint8_t PixelAt(int x, int y, int width, int height, int scale) {
  if (OnLetter(x, y, width, height, scale)) return kLetterColour;
  // A pixel whose upper-left neighbour is on a letter gets the shadow, so the shadow sits one
  // pixel right of and below each letter.
  if (OnLetter(x - 1, y - 1, width, height, scale)) return kShadowColour;
  // The diagonal gradient runs from index 0 at the top-left to exactly kGradientTop at (width-1,
  // height-1), so it never reaches the letter colour.
  return static_cast<std::uint8_t>((x + y) * kGradientTop / (width + height - 2));
}

constexpr std::size_t PutBitmap(Image& image, std::size_t at, int width, int height, int scale) {
  // BMP rows are padded to four bytes: 150 becomes 152 and 145 becomes 148. The padding bytes stay
  // zero from Image{}.
  const std::uint32_t stride = (static_cast<std::uint32_t>(width) + 3) & ~3u;
  const std::uint32_t pixel_bytes = stride * static_cast<std::uint32_t>(height);
  // File header.
  image[at] = 'B';
  image[at + 1] = 'M';
  Put32(image, at + 2, kPixelOffset + pixel_bytes);
  Put32(image, at + 10, kPixelOffset);
  // Information header.
  const std::size_t info = at + 14;
  Put32(image, info, kInfoHeaderSize);
  Put32(image, info + 4, static_cast<std::uint32_t>(width));
  // Like the reserved fields, the compression field and the fourth byte of each colour entry are
  // left unwritten; they rely on the zero-initialised Image.
  Put32(image, info + 8, static_cast<std::uint32_t>(height));  // bottom-up rows
  Put16(image, info + 12, 1);
  Put16(image, info + 14, 8);
  Put32(image, info + 20, pixel_bytes);
  Put32(image, info + 24, 2835);  // 72 pixels per inch
  Put32(image, info + 28, 2835);
  Put32(image, info + 32, 256);
  // Colour table (blue, green, red, 0): dark blue to pale blue, then white.
  for (std::uint32_t i = 0; i < 256; ++i) {
    // Indices above kGradientTop all map to t = 255, so 248 to 255 are white (255, 255, 255),
    // while index 0 is (90, 30, 10).
    const std::uint32_t t = i <= kGradientTop ? i : 255;
    const std::size_t entry = info + kInfoHeaderSize + i * 4;
    image[entry] = static_cast<std::uint8_t>(90 + t * 165 / 255);
    image[entry + 1] = static_cast<std::uint8_t>(30 + t * 225 / 255);
    image[entry + 2] = static_cast<std::uint8_t>(10 + t * 245 / 255);
  }
  std::size_t pixel = at + kPixelOffset;
  for (int file_row = 0; file_row < height; ++file_row) {
    // Rows are stored bottom-up, so the first row in the file is the bottom image row.
    const int y = height - 1 - file_row;
    for (int x = 0; x < width; ++x) image[pixel + static_cast<std::size_t>(x)] = PixelAt(x, y, width, height, scale);
    pixel += stride;
  }
  // Returns at + kPixelOffset + stride * height, which is the position where the next block
  // starts.
  return pixel;
}

constexpr std::size_t BitmapFileSize(std::uint32_t width, std::uint32_t height) {
  return kPixelOffset + ((width + 3) & ~3u) * height;
}
// 1078 + 152*110 = 17798 and 1078 + 148*33 = 5962, matching the header sizes.
static_assert(BitmapFileSize(150, 110) == kLogoBlockSize && BitmapFileSize(145, 33) == kSmallLogoBlockSize);

constexpr Image MakeImage() {
  Image image{};
  std::size_t at = PutSettingsBlock(image, 0);
  at = PutBitmap(image, at, 150, 110, 4);
  PutBitmap(image, at, 145, 33, 3);
  return image;
}

// Read at run time through the views below and nowhere else, so that what a
// branding tool wrote into the program file is what the program sees.
constexpr Image kImage = MakeImage();

constexpr bool EndsWith(const Image& image, std::size_t end, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (image[end - text.size() + i] != static_cast<std::uint8_t>(text[i])) return false;
  return true;
}
// Checks that the end marker finishes exactly at kSettingsBlockSize, so the settings writer and
// the header constant agree.
static_assert(EndsWith(kImage, kSettingsBlockSize, kSettingsEndMarker));
// Each logo block must begin with the BMP signature at the offset the views below use.
static_assert(kImage[kSettingsBlockSize] == 'B' && kImage[kSettingsBlockSize + kLogoBlockSize] == 'B');

}  // namespace

ByteView BuiltInSettingsBlock() { return ByteView(kImage.data(), kSettingsBlockSize); }
ByteView BuiltInLogoBlock() { return ByteView(kImage.data() + kSettingsBlockSize, kLogoBlockSize); }
ByteView BuiltInSmallLogoBlock() {
  return ByteView(kImage.data() + kSettingsBlockSize + kLogoBlockSize, kSmallLogoBlockSize);
}

}  // namespace orv
