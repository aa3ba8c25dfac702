#pragma once
// Inside the skin: the recoloured bitmaps, the one memory DC they are drawn
// from, and the lock that serialises every use of that DC. Shared by the
// skinned frame and the skinned button; not for the windows built on them.

#include <windows.h>

#include <mutex>

#include "base/scoped_handle_win.h"
#include "ui/button_look.h"

namespace orv::skin {

struct Piece {
  ScopedBitmap bitmap;  // none when the resource was missing: the piece is not drawn
  int width = 0;
  int height = 0;
};

enum class FramePiece { kLeftUp, kTitle, kRightUp, kLeft, kLeftDown, kDown, kRightDown, kRight };
inline constexpr int kFramePieces = 8;
enum class CaptionGlyph { kClose, kMaximise, kRestore, kMinimise };
inline constexpr int kCaptionGlyphs = 4;
enum class CaptionLook { kNormal, kHot, kDown };
inline constexpr int kCaptionLooks = 3;
enum class NinePiece { kLeftUp, kLeft, kLeftDown, kDown, kRightDown, kRight, kRightUp, kUp, kFace };
inline constexpr int kNinePieces = 9;
inline constexpr int kButtonLooks = 4;

// The skin lock. Hold it while any skin piece is drawn (the pieces are
// selected into the one shared DC); never send a message while holding it.
std::unique_lock<std::mutex> Lock();

// Under the lock: the pieces (empty before InitSkin).
const Piece& Frame(bool active, FramePiece piece);
const Piece& Caption(CaptionGlyph glyph, CaptionLook look);
const Piece& Button(ButtonLook look, NinePiece piece);

// Under the lock: draws a piece at (x, y) unstretched, or its part `from`
// stretched over `to`. A missing piece draws nothing.
void Draw(HDC target, const Piece& piece, int x, int y);
void Stretch(HDC target, const Piece& piece, const RECT& from, const RECT& to);

// The caption font, Tahoma 11 pt bold; lives as long as the process.
HFONT CaptionFont();

// Whether `control` was made a skinned button (it then draws itself when
// the skinned frame passes WM_DRAWITEM on).
bool IsSkinnedButton(HWND control);

}  // namespace orv::skin
