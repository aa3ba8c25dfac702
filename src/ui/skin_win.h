#pragma once
// The one look every window of the program shares: a painted frame with a
// bitmap caption and caption buttons, owner-drawn push buttons built from
// nine bitmap pieces, one background and one text colour. The skin bitmaps
// are program resources, recoloured once at start-up by the branding's
// colour shift, so a branded copy gets its own colours without new bitmaps.
//
// Threads: InitSkin runs once on the start-up thread before any window is
// skinned. Everything else may be called on any window's thread (the status
// window, the session bar, the viewer and the collaboration window each have
// their own); drawing that selects a skin bitmap into the one shared memory
// DC takes the skin lock, so windows of several threads paint safely.

#include <windows.h>

#include <string>

#include "base/scoped_handle_win.h"

namespace orv {

// Messages a skinned button takes (wParam as said; lParam unused).
inline constexpr UINT kSkinButtonSetTextFormat = 41025;  // DrawText flags, 0 = automatic
inline constexpr UINT kSkinButtonSmallIcon = 41026;      // non-zero: 16 x 16, else 32 x 32
inline constexpr UINT kSkinButtonBlink = 41027;          // non-zero: blinking on
inline constexpr UINT kSkinButtonShowPressed = 41028;    // non-zero: looks pressed until sent 0
inline constexpr UINT kSkinButtonNoFocusLook = 41029;    // non-zero: focus does not look hot
inline constexpr UINT kSkinButtonSetUserValue = 41030;   // stores wParam
inline constexpr UINT kSkinButtonGetUserValue = 41031;   // returns the stored value

// Loads and recolours the skin bitmaps, derives the skin colours and creates
// the shared skin DC and its lock. Call once, after the branding settings
// were applied. A missing bitmap leaves its piece undrawn.
void InitSkin();

// The skin's background colour (a fixed yellow moved by the colour shift)
// and its text colour (the branding's frame text colour).
COLORREF SkinBackgroundColour();
COLORREF SkinTextColour();

// A brush of the skin background colour for WM_CTLCOLOR... answers; shared,
// never deleted (do not delete it).
HBRUSH SkinBackgroundBrush();

// A named bitmap of the program recoloured by the skin's colour shift (for
// backgrounds that follow the skin); none when it is missing. Call after
// InitSkin.
ScopedBitmap LoadShiftedBitmap(const wchar_t* name);

// Gives a top-level window the skinned frame; every own dialog calls it right
// after it is created. The window keeps its record until it is destroyed.
void ApplySkinnedFrame(HWND window);

// Turns push button `id` of a skinned dialog into a skinned button.
void MakeSkinnedButton(HWND dialog, int id);

// Copies every pixel of `source` whose colour is not `transparent` into
// `target` at (x, y). With no target, a new bitmap of the source's size
// filled with `fill` is made first and returned (the caller owns it);
// otherwise `target` is returned. CLR_INVALID as `transparent` means the
// colour of the source's top-left pixel.
HBITMAP DrawBitmapTransparent(HBITMAP target, HBITMAP source, int x, int y, COLORREF transparent, COLORREF fill);

// One tooltip window per call, owned by `dialog`, showing `text` (cut to 249
// characters) over control `id`.
void AddTooltip(HWND dialog, int id, const std::string& text);

// Makes `window` the foreground window even when another thread's window has
// the input, and brings it to the top.
void BringToForeground(HWND window);

// A dialog font: Tahoma (or `face`) of `points` points at 96 pixels per inch
// whatever the display says; bold asks for the heaviest weight. The caller
// owns the font (each control gets its own).
HFONT MakeDialogFont(int points, bool bold, const wchar_t* face = L"Tahoma");

}  // namespace orv
