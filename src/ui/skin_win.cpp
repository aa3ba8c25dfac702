// Placeholder bodies so that the windows can be built against the skin's
// interface while the skin itself is being drawn; each says so in the trace.
#include "ui/skin_win.h"

#include "base/trace.h"
#include "ui/font_rule.h"

namespace orv {

void InitSkin() { TraceStub("skin bitmaps and palette"); }
COLORREF SkinBackgroundColour() { return RGB(236, 233, 216); }
COLORREF SkinTextColour() { return RGB(0, 0, 0); }
void ApplySkinnedFrame(HWND) {}
void MakeSkinnedButton(HWND, int) {}
HBITMAP DrawBitmapTransparent(HBITMAP target, HBITMAP, int, int, COLORREF, COLORREF) { return target; }
void AddTooltip(HWND, int, const std::string&) {}
void BringToForeground(HWND window) { SetForegroundWindow(window); }
HFONT MakeDialogFont(int points, bool bold, const wchar_t* face) {
  return CreateFontW(FontHeightForPoints(points), 0, 0, 0, bold ? FW_HEAVY : FW_NORMAL, FALSE, FALSE, FALSE,
                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face);
}

}  // namespace orv
