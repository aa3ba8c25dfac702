/*
 * Draws a text notice into a 4- or 8-bit converted image by letting GDI render it into a scratch
 * DIB section. The scratch DIB has the same depth and colour table as the image, so its pixel
 * values can be copied across unchanged. DrawLockedNotice builds the font, measures the text,
 * creates the top-down DIB with FillColourTable's table, and draws red text on the DC's default
 * background. Paste then copies the values pixel by pixel into the image at (kLockedNoticeLeft,
 * kLockedNoticeTop), keeping only the pixels inside the band and the image.
 */
#include "screen/locked_notice_win.h"

#include <windows.h>

#include <cstring>

#include "base/scoped_handle_win.h"

namespace orv {
namespace {

constexpr int kNoticePoints = 12;
constexpr LONG kNoticeWeight = 2500;
constexpr COLORREF kNoticeColour = RGB(255, 0, 0);

// A BITMAPINFO with room for a full colour table.
struct PaletteDibInfo {
  BITMAPINFOHEADER header;
  RGBQUAD colours[kPaletteEntries];
};

// For depth 4 the fixed 16-colour table is used and `palette` is ignored. For any other depth,
// kColours8 entries are read from `palette`. Each entry is stored in RGBQUAD order (blue, green,
// red, reserved), and biClrUsed tells GDI how many entries are valid.
void FillColourTable(PaletteDibInfo& info, int depth, const Palette& palette) {
  if (depth == 4) {
    const auto& table = SixteenColourTable();
    for (int i = 0; i < kColours4; ++i) info.colours[i] = {table[i].blue, table[i].green, table[i].red, 0};
    info.header.biClrUsed = kColours4;
    return;
  }
  for (int i = 0; i < kColours8; ++i) {
    info.colours[i] = {PaletteByte(palette, i, 0), PaletteByte(palette, i, 1), PaletteByte(palette, i, 2), 0};
  }
  info.header.biClrUsed = kColours8;
}

// At depth 4 two pixels share a byte, with the even pixel in the high nibble. For example, x = 3
// reads the low nibble of row[1].
std::uint8_t ValueAt(const std::uint8_t* row, int x, int depth) {
  if (depth == 8) return row[x];
  return (x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2]) & 0x0F;
}

// At depth 4 only this pixel's nibble changes and its neighbour in the same byte is kept. For
// example, x = 2 with value 0xA turns byte 0x37 into 0xA7.
void SetValue(std::uint8_t* row, int x, int depth, std::uint8_t value) {
  if (depth == 8) {
    row[x] = value;
  } else if (x % 2 == 0) {
    row[x / 2] = static_cast<std::uint8_t>((row[x / 2] & 0x0F) | (value << 4));
  } else {
    row[x / 2] = static_cast<std::uint8_t>((row[x / 2] & 0xF0) | (value & 0x0F));
  }
}

// Copies the drawn notice (top-down, `size` pixels) into the image at
// (10, 10), inside the band.
void Paste(const std::uint8_t* notice, SIZE size, DibImage& converted, const ScreenRect& band) {
  const int depth = converted.depth;
  // At depth 4 the band is widened to whole bytes. Band columns 5..8 become 4..9, so both nibbles
  // of each edge byte are copied.
  const int left = depth == 4 ? band.left & ~1 : band.left;
  const int right = depth == 4 ? band.right | 1 : band.right;
  // Row size of the scratch DIB, which has the notice's width and the image's depth.
  const std::size_t stride = static_cast<std::size_t>(DibStride(size.cx, depth));
  for (int ty = 0; ty < size.cy; ++ty) {
    const int y = kLockedNoticeTop + ty;
    // Rows above or below the band, or past the image's height, are skipped. The loop continues
    // rather than stops, because y grows with ty.
    if (y < band.top || y > band.bottom || y >= converted.height) continue;
    const std::uint8_t* source = notice + static_cast<std::size_t>(ty) * stride;
    // y counts from the top of the screen; DibRow maps it to the row index that Row expects.
    std::uint8_t* target = converted.Row(converted.DibRow(y));
    for (int tx = 0; tx < size.cx; ++tx) {
      const int x = kLockedNoticeLeft + tx;
      if (x >= left && x <= right && x < converted.width) SetValue(target, x, depth, ValueAt(source, tx, depth));
    }
  }
}

ScopedFont MakeNoticeFont(HDC dc) {
  LOGFONTA font = {};
  // A negative height asks for the character height rather than the cell height, converted from
  // points to device pixels. At 96 dpi, 12 points give -16.
  font.lfHeight = -kNoticePoints * GetDeviceCaps(dc, LOGPIXELSY) / 72;
  font.lfWeight = kNoticeWeight;
  font.lfCharSet = DEFAULT_CHARSET;
  // Copies the terminating NUL as well; the rest of the zeroed LOGFONTA stays zero.
  std::memcpy(font.lfFaceName, "Arial", sizeof("Arial"));
  return ScopedFont(CreateFontIndirectA(&font));
}

}  // namespace

void DrawLockedNotice(DibImage& converted, const ScreenRect& band, std::string_view text, const Palette& palette) {
  const int depth = converted.depth;
  // Unsupported depths and empty text return before any GDI object is made, leaving the image
  // untouched.
  if ((depth != 4 && depth != 8) || text.empty()) return;
  text = text.substr(0, kMaxLockedNoticeChars);
  const int length = static_cast<int>(text.size());
  const ScopedMemoryDc dc(CreateCompatibleDC(nullptr));
  // If the memory DC cannot be created, nothing is drawn.
  if (!dc) return;
  // Without the font GDI draws in the DC's own one: still a notice.
  const ScopedFont font = MakeNoticeFont(dc.Get());
  // Declared after `font`, so it is destroyed before the font it holds.
  ScopedSelection font_selection;
  if (font) font_selection = ScopedSelection(dc.Get(), font.Get());
  SIZE size = {};
  // The measured extent sets the scratch DIB's size. A failed measurement or an empty extent draws
  // nothing.
  if (!GetTextExtentPoint32A(dc.Get(), text.data(), length, &size) || size.cx <= 0 || size.cy <= 0) return;

  PaletteDibInfo info = {};
  info.header.biSize = sizeof(info.header);
  info.header.biWidth = size.cx;
  // A negative height makes the DIB top-down, so row ty of `bits` is row ty of the notice, as
  // Paste reads it.
  info.header.biHeight = -size.cy;
  info.header.biPlanes = 1;
  // Same depth and colour table as the image, so the indices GDI writes mean the same colours in
  // both.
  info.header.biBitCount = static_cast<WORD>(depth);
  info.header.biCompression = BI_RGB;
  FillColourTable(info, depth, palette);
  void* bits = nullptr;
  const ScopedBitmap dib(
      CreateDIBSection(dc.Get(), reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!dib || !bits) return;
  // Declared after `dib`, so it is destroyed before the bitmap; TextOutA draws into the DIB
  // through this selection.
  const ScopedSelection dib_selection(dc.Get(), dib.Get());
  if (!dib_selection) return;
  // The DC's defaults give the white, opaque background.
  SetTextColor(dc.Get(), kNoticeColour);
  TextOutA(dc.Get(), 0, 0, text.data(), length);
  // GDI may batch drawing, so GdiFlush makes sure the text is in `bits` before Paste reads it.
  GdiFlush();
  Paste(static_cast<const std::uint8_t*>(bits), size, converted, band);
}

}  // namespace orv
