// The skin's bitmaps and colours, and the small drawing helpers every
// dialog uses: transparent bitmaps, tooltips, the foreground and fonts.
#include "ui/skin_win.h"

#include <commctrl.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "base/trace.h"
#include "settings/branding_settings.h"
#include "ui/colour_shift.h"
#include "ui/dib_pixels_win.h"
#include "ui/font_rule.h"
#include "ui/skin_state_win.h"

namespace orv {
namespace {

// The unshifted skin background, the yellow every skin bitmap is drawn on.
constexpr COLORREF kSkinYellow = RGB(254, 244, 75);
// The inactive frame: the active one, lighter and paler.
constexpr ColourShift kInactiveShift{0, 40, 40};

// Resource names of the frame pieces, in FramePiece order: InitSkin stores each at the loop index
// and Frame() reads it back by static_cast<int>(piece), so this list and the enum must keep the
// same order.
constexpr std::array<const wchar_t*, skin::kFramePieces> kFrameNames = {
    L"BMP_LEFTUP",   L"BMP_TITLE", L"BMP_RIGHTUP",   L"BMP_LEFT",
    L"BMP_LEFTDOWN", L"BMP_DOWN",  L"BMP_RIGHTDOWN", L"BMP_RIGHT"};
// Caption glyph names in CaptionGlyph order; each is joined with one suffix from kCaptionSuffixes,
// so the close glyph in its hot look loads BMP_BUTTON_X_HOT.
constexpr std::array<const wchar_t*, skin::kCaptionGlyphs> kCaptionNames = {L"BMP_BUTTON_X", L"BMP_BUTTON_MAX",
                                                                            L"BMP_BUTTON_RES", L"BMP_BUTTON_MIN"};
// In CaptionLook order; the normal look takes the bare name.
constexpr std::array<const wchar_t*, skin::kCaptionLooks> kCaptionSuffixes = {L"", L"_HOT", L"_DOWN"};
// In NinePiece order; joined with kButtonSuffixes, the pressed look's top-left corner is
// BMP_BUTTON_LEFTUP_PRESSED.
constexpr std::array<const wchar_t*, skin::kNinePieces> kNineNames = {
    L"BMP_BUTTON_LEFTUP", L"BMP_BUTTON_LEFT",    L"BMP_BUTTON_LEFTDOWN", L"BMP_BUTTON_DOWN", L"BMP_BUTTON_RIGHTDOWN",
    L"BMP_BUTTON_RIGHT",  L"BMP_BUTTON_RIGHTUP", L"BMP_BUTTON_UP",       L"BMP_BUTTON_FACE"};
// By ButtonLook: normal, selected, hot, pressed.
constexpr std::array<const wchar_t*, skin::kButtonLooks> kButtonSuffixes = {L"", L"_SEL", L"_HOT", L"_PRESSED"};

// Everything InitSkin derives. Until InitSkin runs, every piece is empty (no bitmap, size 0), so
// Draw and Stretch draw nothing.
struct SkinState {
  // Kept so that LoadShiftedBitmap recolours later bitmaps exactly as the skin pieces were.
  ColourShift shift;
  COLORREF background = kSkinYellow;
  COLORREF text = RGB(0, 0, 0);
  ScopedBrush background_brush;
  // Index 0 holds the inactive set and 1 the active set, matching Frame's active ? 1 : 0.
  std::array<std::array<skin::Piece, skin::kFramePieces>, 2> frame;  // [inactive, active]
  std::array<std::array<skin::Piece, skin::kCaptionLooks>, skin::kCaptionGlyphs> caption;
  std::array<std::array<skin::Piece, skin::kNinePieces>, skin::kButtonLooks> button;
  // The one memory DC that Draw and Stretch select pieces into; only the first InitSkin creates
  // it, and it is used only under the skin lock.
  ScopedMemoryDc dc;
  ScopedFont caption_font;
};

// A function-local static is built on first use, and C++ makes that first construction
// thread-safe.
SkinState& State() {
  static SkinState state;
  return state;
}

std::mutex& SkinMutex() {
  static std::mutex lock;
  return lock;
}

// A named bitmap of the program as 32-bit pixels; false when it is missing.
bool LoadPixels(const wchar_t* name, DibPixels& out) {
  // LR_CREATEDIBSECTION loads the resource as a DIB section for ReadDibPixels; `loaded` frees the
  // bitmap on return, leaving only the pixels in `out`.
  const ScopedBitmap loaded(
      static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
  return loaded && ReadDibPixels(loaded.Get(), out);
}

// Width and height are set only when the DIB section was made, so a piece has a non-zero size only
// together with a bitmap.
skin::Piece MakePiece(const DibPixels& pixels) {
  skin::Piece piece;
  piece.bitmap = MakeDibSection(pixels);
  if (piece.bitmap) {
    piece.width = pixels.width;
    piece.height = pixels.height;
  }
  return piece;
}

// A null shift keeps the bitmap's own colours; a missing resource gives an empty piece.
skin::Piece LoadPiece(const std::wstring& name, const ColourShift* shift) {
  DibPixels pixels;
  if (!LoadPixels(name.c_str(), pixels)) return {};
  if (shift) ShiftPixels(pixels.pixels, *shift);
  return MakePiece(pixels);
}

}  // namespace

namespace skin {

// Returns the lock already held; callers keep it in a local for as long as they draw. The mutex is
// not recursive, so the holder must not call SkinBackgroundBrush or InitSkin, which lock it too.
std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(SkinMutex()); }

const Piece& Frame(bool active, FramePiece piece) { return State().frame[active ? 1 : 0][static_cast<int>(piece)]; }
const Piece& Caption(CaptionGlyph glyph, CaptionLook look) {
  return State().caption[static_cast<int>(glyph)][static_cast<int>(look)];
}
const Piece& Button(ButtonLook look, NinePiece piece) {
  return State().button[static_cast<int>(look)][static_cast<int>(piece)];
}

// Copies the whole piece at its own size from its top-left. It draws nothing when the piece is
// empty, the shared DC was never made or the bitmap cannot be selected; the selection is undone
// when `selected` goes out of scope.
void Draw(HDC target, const Piece& piece, int x, int y) {
  HDC dc = State().dc.Get();
  if (!piece.bitmap || !dc) return;
  const ScopedSelection selected(dc, piece.bitmap.Get());
  if (selected) BitBlt(target, x, y, piece.width, piece.height, dc, 0, 0, SRCCOPY);
}

void Stretch(HDC target, const Piece& piece, const RECT& from, const RECT& to) {
  HDC dc = State().dc.Get();
  // An empty or inverted target rectangle draws nothing; `from` is passed on unchecked.
  if (!piece.bitmap || !dc || to.right <= to.left || to.bottom <= to.top) return;
  const ScopedSelection selected(dc, piece.bitmap.Get());
  if (!selected) return;
  // COLORONCOLOR drops or repeats whole pixels instead of blending them, so stretched pieces keep
  // their exact colours.
  SetStretchBltMode(target, COLORONCOLOR);
  StretchBlt(target, to.left, to.top, to.right - to.left, to.bottom - to.top, dc, from.left, from.top,
             from.right - from.left, from.bottom - from.top, SRCCOPY);
}

HFONT CaptionFont() { return State().caption_font.Get(); }

}  // namespace skin

// Holds the skin lock for the whole load, so no window draws from half-replaced pieces. A second
// call replaces every piece, the brush and the font, but keeps the existing DC.
void InitSkin() {
  const BrandingSettings& branding = Branding();
  const ColourShift shift = SkinColourShift(branding.hsv_offset_h, branding.hsv_offset_s, branding.hsv_offset_v);
  SkinState& state = State();
  const auto hold = skin::Lock();
  state.shift = shift;
  // The frame: the inactive set is a lightened copy; both then follow the
  // branding's shift.
  for (int i = 0; i < skin::kFramePieces; ++i) {
    DibPixels active;
    // A missing frame bitmap empties both its inactive and active slots.
    if (!LoadPixels(kFrameNames[i], active)) {
      state.frame[0][i] = {};
      state.frame[1][i] = {};
      continue;
    }
    // The inactive copy gets kInactiveShift first and then the branding shift; the active copy
    // gets only the branding shift.
    DibPixels inactive = active;
    ShiftPixels(inactive.pixels, kInactiveShift);
    ShiftPixels(inactive.pixels, shift);
    ShiftPixels(active.pixels, shift);
    state.frame[0][i] = MakePiece(inactive);
    state.frame[1][i] = MakePiece(active);
  }
  // The close button keeps its colours whatever the branding says.
  for (int g = 0; g < skin::kCaptionGlyphs; ++g) {
    const bool keep = static_cast<skin::CaptionGlyph>(g) == skin::CaptionGlyph::kClose;
    for (int l = 0; l < skin::kCaptionLooks; ++l) {
      // For example g = 0, l = 2 loads BMP_BUTTON_X_DOWN with no shift, and g = 1, l = 1 loads
      // BMP_BUTTON_MAX_HOT with the branding shift.
      state.caption[g][l] = LoadPiece(std::wstring(kCaptionNames[g]) + kCaptionSuffixes[l], keep ? nullptr : &shift);
    }
  }
  for (int l = 0; l < skin::kButtonLooks; ++l) {
    for (int p = 0; p < skin::kNinePieces; ++p) {
      state.button[l][p] = LoadPiece(std::wstring(kNineNames[p]) + kButtonSuffixes[l], &shift);
    }
  }
  // The background is shifted as a bitmap pixel, so that it stays equal to
  // the bitmaps' pixels of the same yellow.
  state.background = PixelToColourRef(ShiftColour(ColourRefToPixel(kSkinYellow), shift));
  // Masking clears the top byte, leaving only red, green and blue.
  state.text = branding.frame_text_colour & 0x00FFFFFFu;
  state.background_brush.Reset(CreateSolidBrush(state.background));
  state.caption_font.Reset(MakeDialogFont(11, true));
  // The DC survives later calls: pieces already selected elsewhere never lose their DC.
  if (!state.dc) state.dc.Reset(CreateCompatibleDC(nullptr));
  Trace("skin: shift " + std::to_string(shift.hue) + "/" + std::to_string(shift.saturation) + "/" +
        std::to_string(shift.lightness) + ", background " + std::to_string(GetRValue(state.background)) + "," +
        std::to_string(GetGValue(state.background)) + "," + std::to_string(GetBValue(state.background)));
}

COLORREF SkinBackgroundColour() { return State().background; }
COLORREF SkinTextColour() { return State().text; }

// Creates the brush under the lock if InitSkin has not made it or its creation failed; later calls
// return the same handle.
HBRUSH SkinBackgroundBrush() {
  SkinState& state = State();
  const auto hold = skin::Lock();
  if (!state.background_brush) state.background_brush.Reset(CreateSolidBrush(state.background));
  return state.background_brush.Get();
}

ScopedBitmap LoadShiftedBitmap(const wchar_t* name) {
  DibPixels pixels;
  if (!LoadPixels(name, pixels)) return ScopedBitmap();
  // Uses the shift stored by InitSkin; before InitSkin it is a default ColourShift.
  ShiftPixels(pixels.pixels, State().shift);
  return MakeDibSection(pixels);
}

// Works on pixel copies: it reads the source, reads or makes the target, composes them, then
// writes back or makes a new bitmap.
HBITMAP DrawBitmapTransparent(HBITMAP target, HBITMAP source, int x, int y, COLORREF transparent, COLORREF fill) {
  DibPixels from;
  // An unreadable source returns `target` unchanged, which is null when no target was given.
  if (!ReadDibPixels(source, from)) return target;
  DibPixels to;
  if (target) {
    if (!ReadDibPixels(target, to)) return target;
  } else {
    to.width = from.width;
    to.height = from.height;
    to.pixels.assign(from.pixels.size(), ColourRefToPixel(fill & 0x00FFFFFFu));
  }
  // The key is compared without the top byte, as is every source pixel below, so stray alpha bits
  // never stop a match.
  const std::uint32_t key =
      transparent == CLR_INVALID ? from.pixels[0] & 0x00FFFFFFu : ColourRefToPixel(transparent & 0x00FFFFFFu);
  for (int sy = 0; sy < from.height; ++sy) {
    const int ty = y + sy;
    // Rows and columns that fall outside the target are skipped, so a negative position clips: x =
    // -3 skips the source's first three columns.
    if (ty < 0 || ty >= to.height) continue;
    for (int sx = 0; sx < from.width; ++sx) {
      const int tx = x + sx;
      if (tx < 0 || tx >= to.width) continue;
      const std::uint32_t pixel = from.At(sx, sy) & 0x00FFFFFFu;
      if (pixel != key) to.At(tx, ty) = pixel;
    }
  }
  if (target) {
    WriteDibPixels(target, to);
    return target;
  }
  // The caller owns the new bitmap.
  return MakeDibSection(to).Release();
}

void AddTooltip(HWND dialog, int id, const std::string& text) {
  HWND control = GetDlgItem(dialog, id);
  if (!dialog || !control) return;
  // The common controls are registered once per process, on the first call.
  static const bool registered = [] {
    INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_WIN95_CLASSES};
    return InitCommonControlsEx(&classes) != FALSE;
  }();
  (void)registered;
  // A new tooltip window on every call, owned by `dialog`, so it is destroyed with the dialog.
  HWND tip =
      CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!tip) return;
  // Texts are Windows-1252 and cut to 249 characters.
  const std::string_view cut = std::string_view(text).substr(0, 249);
  // Room for one wide character per byte plus one spare.
  std::wstring wide(cut.size() + 1, L'\0');
  const int length = cut.empty() ? 0
                                 : MultiByteToWideChar(1252, 0, cut.data(), static_cast<int>(cut.size()), wide.data(),
                                                       static_cast<int>(wide.size()));
  // A failed conversion gives length 0 and so an empty text.
  wide.resize(static_cast<std::size_t>(length > 0 ? length : 0));
  TTTOOLINFOW tool = {};
  // The size every version of the common controls takes.
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  // TTF_IDISHWND makes uId the control's handle; TTF_SUBCLASS lets the tooltip watch that
  // control's mouse messages itself, so the dialog relays none.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = dialog;
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = wide.data();
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void BringToForeground(HWND window) {
  HWND foreground = GetForegroundWindow();
  const DWORD own_thread = GetCurrentThreadId();
  const DWORD foreground_thread = foreground ? GetWindowThreadProcessId(foreground, nullptr) : 0;
  // Input is attached only when a window of another thread is in the foreground; sharing its input
  // state lets SetForegroundWindow take effect, and it is detached right after.
  const bool attach = foreground_thread != 0 && foreground_thread != own_thread;
  if (attach) AttachThreadInput(own_thread, foreground_thread, TRUE);
  SetForegroundWindow(window);
  if (attach) AttachThreadInput(own_thread, foreground_thread, FALSE);
  BringWindowToTop(window);
}

HFONT MakeDialogFont(int points, bool bold, const wchar_t* face) {
  // Bold means FW_HEAVY, not FW_BOLD.
  return CreateFontW(FontHeightForPoints(points), 0, 0, 0, bold ? FW_HEAVY : FW_NORMAL, FALSE, FALSE, FALSE,
                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face);
}

}  // namespace orv
