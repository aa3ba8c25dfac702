/*
 * Converts screen images between the host's DIB formats and a top-down RGB byte layout, and reads
 * binary PPM screenshots. ImageToRgb decodes each pixel by depth through PixelAt. ConvertLikeHost
 * packs a screenshot into a 32-bit frame, runs the same band converters the host uses, then
 * decodes the result through ImageToRgb, so both sides of a comparison share one decoder. ParsePpm
 * walks the text header with PpmHeader and then copies the pixel bytes unchanged.
 */
#include "screen_rgb.h"

#include "screen/colour_convert.h"
#include "screen/screen_messages.h"

namespace orv {
namespace {

struct Rgb {
  std::uint8_t red = 0, green = 0, blue = 0;
};

// An index at or past the table size yields black instead of reading outside the table.
Rgb SixteenColour(unsigned value) {
  if (value >= static_cast<unsigned>(kColours4)) return {};
  const TableColour& colour = SixteenColourTable()[value];
  return {colour.red, colour.green, colour.blue};
}

Rgb PixelAt(const DibImage& image, const std::uint8_t* row, int x, const Palette& palette) {
  switch (image.depth) {
    case 4:
      // Each byte holds two pixels, with the even x in the high nibble: x=3 reads the low nibble
      // of byte 1.
      return SixteenColour(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F);
    case 8:
      // Palette entries store blue, green and red at bytes 0, 1 and 2, hence the reversed indices.
      return {PaletteByte(palette, row[x], 2), PaletteByte(palette, row[x], 1), PaletteByte(palette, row[x], 0)};
    case 16: {
      // The layout is little-endian 5-5-5: red in bits 10-14, green in bits 5-9, blue in bits 0-4.
      // For example, 0x7C00 sets only the red field, to 31.
      const std::uint16_t v = LoadLe16(row + static_cast<std::size_t>(x) * 2);
      return {static_cast<std::uint8_t>(WidenChannel(v >> 10 & 31)),
              static_cast<std::uint8_t>(WidenChannel(v >> 5 & 31)), static_cast<std::uint8_t>(WidenChannel(v & 31))};
    }
    default: {  // 32: blue, green, red, unused
      const std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
      return {p[2], p[1], p[0]};
    }
  }
}

// Builds a 32-bit frame in blue, green, red order from top-down RGB. DibRow maps the top-down row
// y to the row the DIB stores. The fourth byte of each pixel is left as the constructor made it.
DibImage ToFrame32(const RgbImage& shot) {
  DibImage frame(shot.width, shot.height, 32);
  const std::uint8_t* in = shot.pixels.data();
  for (int y = 0; y < shot.height; ++y) {
    std::uint8_t* out = frame.Row(frame.DibRow(y));
    for (int x = 0; x < shot.width; ++x, in += 3, out += 4) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  }
  return frame;
}

// PPM header fields: whitespace and '#' comments between decimal numbers.
class PpmHeader {
 public:
  explicit PpmHeader(ByteView file) : file_(file) {}
  // Reads at most six digits after any blanks and comments. It fails when there are no digits or
  // when a seventh digit follows, so a value above 999999 is rejected instead of overflowing int.
  bool Number(int& value) {
    SkipBlanks();
    int digits = 0;
    value = 0;
    while (at_ < file_.size() && file_[at_] >= '0' && file_[at_] <= '9' && digits < 6) {
      value = value * 10 + (file_[at_++] - '0');
      ++digits;
    }
    return digits > 0 && (at_ == file_.size() || !(file_[at_] >= '0' && file_[at_] <= '9'));
  }
  // The single whitespace byte that ends the header.
  bool EndOfHeader() { return at_ < file_.size() && IsBlank(file_[at_++]); }
  std::size_t Position() const { return at_; }
  void Skip(std::size_t count) { at_ += count; }

 private:
  static bool IsBlank(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  void SkipBlanks() {
    while (at_ < file_.size()) {
      // A '#' comment runs up to the newline, which the next pass of the loop then skips as a
      // blank.
      if (file_[at_] == '#') {
        while (at_ < file_.size() && file_[at_] != '\n') ++at_;
      } else if (IsBlank(file_[at_])) {
        ++at_;
      } else {
        return;
      }
    }
  }

  ByteView file_;
  std::size_t at_ = 0;
};

}  // namespace

RgbImage ImageToRgb(const DibImage& image, const Palette& palette) {
  RgbImage out{image.width, image.height, {}};
  out.pixels.reserve(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3);
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* row = image.Row(image.DibRow(y));
    for (int x = 0; x < image.width; ++x) {
      const Rgb pixel = PixelAt(image, row, x, palette);
      out.pixels.insert(out.pixels.end(), {pixel.red, pixel.green, pixel.blue});
    }
  }
  return out;
}

RgbImage ConvertLikeHost(const RgbImage& shot, int depth, const Palette& palette) {
  // Rejects an unknown depth, an empty image, or a pixel buffer whose size is not width*height*3,
  // returning an empty image in each case.
  if (!IsScreenDepth(depth) || shot.width < 1 || shot.height < 1 ||
      shot.pixels.size() != static_cast<std::size_t>(shot.width) * static_cast<std::size_t>(shot.height) * 3) {
    return {};
  }
  const DibImage frame = ToFrame32(shot);
  DibImage converted(shot.width, shot.height, depth);
  // The right and bottom edges are inclusive here, so a 640x480 shot covers columns 0..639 and
  // rows 0..479.
  const ScreenRect whole{0, 0, shot.width - 1, shot.height - 1};
  if (depth == 4) {
    ConvertBandTo4(frame, whole, SixteenColourMap(), converted);
  } else if (depth == 8) {
    ConvertBandTo8(frame, whole, NearestColourTable(palette), converted);
  } else {
    ConvertBandTo16(frame, whole, converted);
  }
  return ImageToRgb(converted, palette);
}

bool ParsePpm(ByteView file, RgbImage& image, std::string& error) {
  if (file.size() < 2 || file[0] != 'P' || file[1] != '6') {
    error = "not a binary PPM (P6)";
    return false;
  }
  PpmHeader header(file);
  // Moves past the "P6" magic, which was already checked above.
  header.Skip(2);
  int width = 0, height = 0, maxval = 0;
  if (!header.Number(width) || !header.Number(height) || !header.Number(maxval) || !header.EndOfHeader()) {
    error = "bad PPM header";
    return false;
  }
  // Only maxval 255 is accepted, because the pixel bytes are then copied as-is, one byte per
  // channel.
  if (width < 1 || width > kMaxScreenSide || height < 1 || height > kMaxScreenSide || maxval != 255) {
    error = "unsupported PPM: " + std::to_string(width) + "x" + std::to_string(height) + " maxval " +
            std::to_string(maxval);
    return false;
  }
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
  // EndOfHeader consumed the single separator byte, so Position is the first pixel byte. The pixel
  // data must fill exactly the rest of the file: extra or missing bytes are both errors.
  if (file.size() - header.Position() != size) {
    error =
        "PPM holds " + std::to_string(file.size() - header.Position()) + " pixel bytes, not " + std::to_string(size);
    return false;
  }
  image = {width, height, Bytes(file.begin() + static_cast<std::ptrdiff_t>(header.Position()), file.end())};
  return true;
}

}  // namespace orv
