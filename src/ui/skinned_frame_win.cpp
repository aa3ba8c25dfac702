// The skinned window frame: a bitmap caption band and borders painted over
// the non-client area, the caption buttons with hover and pressed looks, the
// caption drag, and a window region with round top corners.
#include <windows.h>

#include <windowsx.h>

#include <memory>
#include <string>

#include "ui/frame_hit_test.h"
#include "ui/skin_state_win.h"
#include "ui/skin_win.h"

namespace orv {
namespace {

// The record lives in a window property, which holds a whole pointer in
// either build; the window owns it until WM_NCDESTROY.
constexpr wchar_t kFrameProperty[] = L"OrvaloSkinnedFrame";

// Top edge of every caption button, in window coordinates.
constexpr int kCaptionButtonTop = 5;
// Origin of the caption text's shadow; the text itself is drawn one pixel up and to the left of
// it.
constexpr int kCaptionTextShadowX = 41;
constexpr int kCaptionTextShadowY = 6;
constexpr int kIconX = 5;
// The 32 x 32 icon starts three pixels above the window's top edge, so its top rows fall outside
// the window.
constexpr int kIconY = -3;
// Width and height of the ellipses that round the top corners in UpdateRegion.
constexpr int kCornerEllipse = 11;
// The system's requests to draw the caption and the frame of a themed
// window, which would otherwise paint its own over ours.
constexpr UINT kDrawCaptionRequest = 0x00AE;
constexpr UINT kDrawFrameRequest = 0x00AF;

// Per-window state, made by ApplySkinnedFrame, stored in the window property and freed on
// WM_NCDESTROY.
struct FrameRecord {
  WNDPROC previous = nullptr;
  // The frame part the pointer was last seen over; LookOf shows only that caption button as hot or
  // down.
  FrameHit last_hit = FrameHit::kNowhere;
  FrameHit pressed = FrameHit::kNowhere;  // the caption button (or menu area) the left button went down on
  // A caption drag is in progress; last_drag is its previous screen point.
  bool dragging = false;
  POINT last_drag = {};
  // The size and zoom state the current region was built for, so UpdateRegion skips the rebuild
  // when neither changed.
  RECT last_rect = {};
  bool last_zoomed = false;
  bool region_known = false;
  // Set by WM_NCACTIVATE; picks the active or inactive frame pieces and caption text colour.
  bool active = false;
  // True while a TrackMouseEvent request for leaving the non-client area is pending;
  // WM_NCMOUSELEAVE clears it.
  bool tracking_leave = false;
  // The big icon from WM_SETICON or read in ApplySkinnedFrame; when null, the class icon is drawn.
  HICON large_icon = nullptr;
};

FrameRecord* RecordOf(HWND window) { return static_cast<FrameRecord*>(GetPropW(window, kFrameProperty)); }

FrameStyle StyleOf(HWND window) {
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  FrameStyle out;
  // Both bits of WS_CAPTION must be set (border and dialog frame); a window with only one gets
  // none of the skinned non-client handling.
  out.caption = (style & WS_CAPTION) == WS_CAPTION;
  out.sizing_border = (style & WS_THICKFRAME) != 0;
  out.maximise_box = (style & WS_MAXIMIZEBOX) != 0;
  out.minimise_box = (style & WS_MINIMIZEBOX) != 0;
  return out;
}

SIZE WindowSize(HWND window, RECT* rect_out = nullptr) {
  RECT rect = {};
  GetWindowRect(window, &rect);
  if (rect_out) *rect_out = rect;
  return {rect.right - rect.left, rect.bottom - rect.top};
}

// Turns the screen point into window-relative coordinates and passes them, with the window's size
// and style, to HitTestFrame.
FrameHit HitAtScreen(HWND window, POINT screen) {
  RECT rect = {};
  const SIZE size = WindowSize(window, &rect);
  return HitTestFrame(screen.x - rect.left, screen.y - rect.top, size.cx, size.cy, StyleOf(window));
}

// A mouse message's point in client coordinates (signed), on the screen.
POINT ClientPointOnScreen(HWND window, LPARAM lparam) {
  // GET_X_LPARAM keeps the sign, so while captured a point left of or above the client area stays
  // negative instead of wrapping.
  POINT point = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  ClientToScreen(window, &point);
  return point;
}

// Maps each FrameHit to its WM_NCHITTEST code; any other value gives HTNOWHERE.
LRESULT HitCode(FrameHit hit) {
  switch (hit) {
    case FrameHit::kNowhere:
      return HTNOWHERE;
    case FrameHit::kClient:
      return HTCLIENT;
    case FrameHit::kCaption:
      return HTCAPTION;
    case FrameHit::kSystemMenu:
      return HTSYSMENU;
    case FrameHit::kClose:
      return HTCLOSE;
    case FrameHit::kMaximise:
      return HTMAXBUTTON;
    case FrameHit::kMinimise:
      return HTMINBUTTON;
    case FrameHit::kLeft:
      return HTLEFT;
    case FrameHit::kRight:
      return HTRIGHT;
    case FrameHit::kTop:
      return HTTOP;
    case FrameHit::kBottom:
      return HTBOTTOM;
    case FrameHit::kTopLeft:
      return HTTOPLEFT;
    case FrameHit::kTopRight:
      return HTTOPRIGHT;
    case FrameHit::kBottomLeft:
      return HTBOTTOMLEFT;
    case FrameHit::kBottomRight:
      return HTBOTTOMRIGHT;
  }
  return HTNOWHERE;
}

// Normal unless the pointer is over this button; there it looks down while the left button is
// held, otherwise hot.
skin::CaptionLook LookOf(const FrameRecord& record, FrameHit button) {
  if (record.last_hit != button) return skin::CaptionLook::kNormal;
  return GetKeyState(VK_LBUTTON) < 0 ? skin::CaptionLook::kDown : skin::CaptionLook::kHot;
}

// The caption buttons at their places for a window `width` wide; returns the
// left end of the leftmost, so that the caption text stops before it.
int DrawCaptionButtons(HDC dc, HWND window, const FrameRecord& record, int width) {
  // Close always sits at width - 24; maximise at width - 43 and minimise at width - 62 only with
  // their style boxes. For width 300 with both boxes they land at 276, 257 and 238, and 238 is
  // returned; with only the close box, 276.
  const FrameStyle style = StyleOf(window);
  skin::Draw(dc, skin::Caption(skin::CaptionGlyph::kClose, LookOf(record, FrameHit::kClose)), width - 24,
             kCaptionButtonTop);
  int left = width - 24;
  if (style.maximise_box) {
    const skin::CaptionGlyph glyph = IsZoomed(window) ? skin::CaptionGlyph::kRestore : skin::CaptionGlyph::kMaximise;
    skin::Draw(dc, skin::Caption(glyph, LookOf(record, FrameHit::kMaximise)), width - 43, kCaptionButtonTop);
    left = width - 43;
  }
  if (style.minimise_box) {
    skin::Draw(dc, skin::Caption(skin::CaptionGlyph::kMinimise, LookOf(record, FrameHit::kMinimise)), width - 62,
               kCaptionButtonTop);
    left = width - 62;
  }
  return left;
}

// Drawn twice with ETO_CLIPPED: a dark grey shadow first, then the text itself, in the skin text
// colour when active and grey when not.
void DrawCaptionText(HDC dc, const std::wstring& text, bool active, int right_end) {
  if (text.empty()) return;
  const UINT length = static_cast<UINT>(text.size());
  HFONT font = skin::CaptionFont();
  const HGDIOBJ previous_font = font ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  // Clipped four pixels before the leftmost caption button, so the text never runs under it:
  // right_end 238 gives a clip right edge of 234.
  const RECT clip = {kCaptionTextShadowX - 1, 0, right_end - 4, kFrameCaptionHeight};
  SetTextColor(dc, RGB(90, 90, 90));
  ExtTextOutW(dc, kCaptionTextShadowX, kCaptionTextShadowY, ETO_CLIPPED, &clip, text.c_str(), length, nullptr);
  SetTextColor(dc, active ? SkinTextColour() : RGB(120, 120, 120));
  ExtTextOutW(dc, kCaptionTextShadowX - 1, kCaptionTextShadowY - 1, ETO_CLIPPED, &clip, text.c_str(), length, nullptr);
  if (previous_font) SelectObject(dc, previous_font);
}

// The window text, up to 255 characters.
std::wstring WindowText(HWND window) {
  wchar_t text[256] = {};
  const int length = GetWindowTextW(window, text, 256);
  // A zero length gives an empty string.
  return std::wstring(text, length > 0 ? static_cast<std::size_t>(length) : 0);
}

HICON LargeIconOf(HWND window, const FrameRecord& record) {
  if (record.large_icon) return record.large_icon;
  return reinterpret_cast<HICON>(GetClassLongPtrW(window, GCLP_HICON));
}

// Paints the whole frame, or with `buttons_only` just the caption buttons.
void PaintFrame(HWND window, const FrameRecord& record, bool buttons_only) {
  // Without a full caption nothing is painted, whichever caller asks.
  if (!StyleOf(window).caption) return;
  const SIZE size = WindowSize(window);
  const int w = size.cx;
  const int h = size.cy;
  if (w <= 0 || h <= 0) return;
  // The DC covers the whole window, so its origin is the window's top-left, the same origin
  // HitTestFrame uses.
  const ScopedWindowDc dc = ScopedWindowDc::WholeWindowOf(window);
  if (!dc) return;
  const HICON icon = LargeIconOf(window, record);
  // Read before the skin lock is taken: it is a message to the window.
  std::wstring text;
  if (!buttons_only) text = WindowText(window);
  // Every skin piece below is drawn under the lock, held until return.
  const auto hold = skin::Lock();
  // Hover and press changes repaint only the buttons, straight onto the window and without the
  // band.
  if (buttons_only) {
    DrawCaptionButtons(dc.Get(), window, record, w);
    return;
  }
  using skin::FramePiece;
  const bool active = record.active;
  // The caption band is composed off screen and shown in one step.
  const ScopedMemoryDc band(CreateCompatibleDC(dc.Get()));
  const ScopedBitmap band_bitmap(CreateCompatibleBitmap(dc.Get(), w, kFrameCaptionHeight));
  HDC target = dc.Get();
  ScopedSelection band_selected;
  // If the band DC, its bitmap or the selection fails, the caption is drawn straight onto the
  // window.
  if (band && band_bitmap) {
    band_selected = ScopedSelection(band.Get(), band_bitmap.Get());
    if (band_selected) target = band.Get();
  }
  skin::Draw(target, skin::Frame(active, FramePiece::kLeftUp), 0, 0);
  // Source columns 1 to 51 of the title piece, at caption height, are stretched across the band
  // between the two top corners.
  skin::Stretch(target, skin::Frame(active, FramePiece::kTitle), {1, 0, 51, kFrameCaptionHeight},
                {kFrameBorder, 0, w - kFrameBorder, kFrameCaptionHeight});
  skin::Draw(target, skin::Frame(active, FramePiece::kRightUp), w - kFrameBorder, 0);
  const int text_end = DrawCaptionButtons(target, window, record, w);
  DrawCaptionText(target, text, active, text_end);
  // The icon is drawn last, over the band, the buttons and the text.
  if (icon) DrawIconEx(target, kIconX, kIconY, icon, 32, 32, 0, nullptr, DI_NORMAL);
  // Only a band composed off screen needs copying; otherwise it is already on the window.
  if (target != dc.Get()) BitBlt(dc.Get(), 0, 0, w, kFrameCaptionHeight, target, 0, 0, SRCCOPY);
  // Borders, straight onto the window.
  const skin::Piece& left = skin::Frame(active, FramePiece::kLeft);
  const skin::Piece& right = skin::Frame(active, FramePiece::kRight);
  const skin::Piece& down = skin::Frame(active, FramePiece::kDown);
  // The side borders run from below the caption band down to the bottom corners at h -
  // kFrameBorder.
  skin::Stretch(dc.Get(), left, {0, 0, left.width, left.height},
                {0, kFrameCaptionHeight, kFrameBorder, h - kFrameBorder});
  skin::Stretch(dc.Get(), right, {0, 0, right.width, right.height},
                {w - kFrameBorder, kFrameCaptionHeight, w, h - kFrameBorder});
  skin::Draw(dc.Get(), skin::Frame(active, FramePiece::kLeftDown), 0, h - kFrameBorder);
  skin::Draw(dc.Get(), skin::Frame(active, FramePiece::kRightDown), w - kFrameBorder, h - kFrameBorder);
  // The bottom edge is stretched between the two bottom corners.
  skin::Stretch(dc.Get(), down, {0, 0, down.width, down.height}, {kFrameBorder, h - kFrameBorder, w - kFrameBorder, h});
}

// No region while maximised; otherwise round top corners (11 x 11 ellipses)
// joined with the rectangle from y = 6 down.
void UpdateRegion(HWND window, FrameRecord& record) {
  RECT rect = {};
  const SIZE size = WindowSize(window, &rect);
  const bool zoomed = IsZoomed(window) != FALSE;
  // The region is rebuilt only when the zoom state or the size changed; a plain move keeps it.
  if (record.region_known && zoomed == record.last_zoomed &&
      size.cx == record.last_rect.right - record.last_rect.left &&
      size.cy == record.last_rect.bottom - record.last_rect.top) {
    return;
  }
  record.region_known = true;
  record.last_zoomed = zoomed;
  record.last_rect = rect;
  // Maximised and captionless windows get no region, leaving the plain window rectangle.
  if (zoomed || !StyleOf(window).caption) {
    SetWindowRgn(window, nullptr, TRUE);
    return;
  }
  // The rounded rectangle is one pixel wider and taller than the window; the body from y = 6 then
  // fills its rounded bottom corners, so only the top corners stay round. A 300 x 200 window gives
  // the rounded rectangle 0..301 x 0..201 joined with 0..300 x 6..200.
  ScopedRegion region(CreateRoundRectRgn(0, 0, size.cx + 1, size.cy + 1, kCornerEllipse, kCornerEllipse));
  const ScopedRegion body(CreateRectRgn(0, 6, size.cx, size.cy));
  // If either region cannot be made, the window keeps its previous region, although record already
  // holds the new size.
  if (!region || !body) return;
  CombineRgn(region.Get(), region.Get(), body.Get(), RGN_OR);
  // The system owns the region once it is set.
  if (SetWindowRgn(window, region.Get(), TRUE)) region.Release();
}

// Sent, not posted, so the command has run when this returns.
void SystemCommand(HWND window, WPARAM command) { SendMessageW(window, WM_SYSCOMMAND, command, 0); }

// What releasing the left button on `hit` does.
void ReleaseOn(HWND window, FrameHit hit, POINT screen) {
  switch (hit) {
    case FrameHit::kClose:
      SystemCommand(window, SC_CLOSE);
      break;
    case FrameHit::kMinimise:
      SystemCommand(window, SC_MINIMIZE);
      break;
    case FrameHit::kMaximise:
      SystemCommand(window, IsZoomed(window) ? SC_RESTORE : SC_MAXIMIZE);
      break;
    case FrameHit::kSystemMenu: {
      HMENU menu = GetSystemMenu(window, FALSE);
      if (!menu) break;
      // TPM_RETURNCMD returns the chosen command instead of posting it; 0 means the menu was
      // dismissed.
      const UINT command = static_cast<UINT>(
          TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, screen.x, screen.y, 0, window, nullptr));
      if (command) SystemCommand(window, command);
      break;
    }
    default:
      break;
  }
}

// Repaints just the caption buttons, and only when CaptionButtonsConcerned holds for the old and
// new hit.
void SetLastHit(HWND window, FrameRecord& record, FrameHit hit) {
  const FrameHit before = record.last_hit;
  record.last_hit = hit;
  if (CaptionButtonsConcerned(before, hit)) PaintFrame(window, record, true);
}

// The fields are cleared before ReleaseCapture, so the WM_CAPTURECHANGED it causes finds nothing
// pending and paints nothing.
void EndPress(HWND window, FrameRecord& record) {
  record.dragging = false;
  record.pressed = FrameHit::kNowhere;
  if (GetCapture() == window) ReleaseCapture();
}

LRESULT Previous(const FrameRecord& record, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return CallWindowProcW(record.previous, window, message, wparam, lparam);
}

// The mouse on the non-client area and, while captured, everywhere.
bool HandleMouse(HWND window, FrameRecord& record, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  // True means the message was handled and `result` holds its answer; false sends it on to
  // FrameProc's own switch.
  switch (message) {
    case WM_NCLBUTTONDOWN: {
      const POINT screen = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      // WM_NCLBUTTONDOWN carries screen coordinates.
      const FrameHit hit = HitAtScreen(window, screen);
      SetLastHit(window, record, hit);
      if (hit == FrameHit::kCaption) {
        if (GetActiveWindow() != window) SetFocus(window);
        // With the capture, the next moves and the release arrive as client WM_MOUSEMOVE and
        // WM_LBUTTONUP, handled below; the drag is done here rather than by the system's move
        // loop.
        SetCapture(window);
        record.dragging = true;
        record.last_drag = screen;
      } else if (hit == FrameHit::kClose || hit == FrameHit::kMaximise || hit == FrameHit::kMinimise ||
                 hit == FrameHit::kSystemMenu) {
        // The action waits for the release over this same button.
        record.pressed = hit;
        SetCapture(window);
        PaintFrame(window, record, true);
      } else {
        return false;  // the sizing borders: the system's own handling
      }
      result = 0;
      return true;
    }
    case WM_NCLBUTTONDBLCLK: {
      const FrameHit hit = HitAtScreen(window, {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
      // A double click first ends whatever the first click started.
      EndPress(window, record);
      // A caption double click toggles maximise only with a maximise box; a double click on the
      // system menu closes the window.
      if (hit == FrameHit::kCaption && StyleOf(window).maximise_box) {
        SystemCommand(window, IsZoomed(window) ? SC_RESTORE : SC_MAXIMIZE);
      } else if (hit == FrameHit::kSystemMenu) {
        SystemCommand(window, SC_CLOSE);
      } else if (hit == FrameHit::kCaption || hit == FrameHit::kClose || hit == FrameHit::kMaximise ||
                 hit == FrameHit::kMinimise) {
        // A quick second press on a caption button counts as a press.
        if (hit != FrameHit::kCaption) {
          record.pressed = hit;
          SetCapture(window);
          PaintFrame(window, record, true);
        }
      } else {
        // The sizing borders and the rest go to the system.
        return false;
      }
      result = 0;
      return true;
    }
    case WM_MOUSEMOVE: {
      // Without a drag or press, this is an ordinary client move for the previous procedure.
      if (!record.dragging && record.pressed == FrameHit::kNowhere) return false;
      const POINT screen = ClientPointOnScreen(window, lparam);
      if (record.dragging) {
        // The button came up unseen (no MK_LBUTTON in the flags), so the drag ends.
        if (!(wparam & MK_LBUTTON)) {
          EndPress(window, record);
        } else if (!IsZoomed(window) && (screen.x != record.last_drag.x || screen.y != record.last_drag.y)) {
          RECT rect = {};
          GetWindowRect(window, &rect);
          SetWindowPos(window, nullptr, rect.left + screen.x - record.last_drag.x,
                       rect.top + screen.y - record.last_drag.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
          record.last_drag = screen;
        }
      } else {
        // During a press the hover still follows the pointer, so the pressed button looks down
        // only while the pointer is back over it.
        SetLastHit(window, record, HitAtScreen(window, screen));
      }
      result = 0;
      return true;
    }
    case WM_LBUTTONUP: {
      if (!record.dragging && record.pressed == FrameHit::kNowhere) return false;
      const POINT screen = ClientPointOnScreen(window, lparam);
      // Read before EndPress clears it.
      const FrameHit pressed = record.pressed;
      EndPress(window, record);
      const FrameHit hit = HitAtScreen(window, screen);
      // Set directly, then all caption buttons are repainted whatever changed.
      record.last_hit = hit;
      PaintFrame(window, record, true);
      // Pressed on one button and released elsewhere does nothing.
      if (pressed != FrameHit::kNowhere && hit == pressed) ReleaseOn(window, pressed, screen);
      result = 0;
      return true;
    }
    case WM_CAPTURECHANGED:
      // The capture went to another window: the drag or press is dropped without acting. False
      // lets the previous procedure see the message too.
      if (reinterpret_cast<HWND>(lparam) != window && (record.dragging || record.pressed != FrameHit::kNowhere)) {
        record.dragging = false;
        record.pressed = FrameHit::kNowhere;
        PaintFrame(window, record, true);
      }
      return false;
    case WM_NCMOUSELEAVE:
      record.tracking_leave = false;
      // The pointer left the frame: hover is cleared unless a press is still held.
      if (record.pressed == FrameHit::kNowhere) SetLastHit(window, record, FrameHit::kNowhere);
      return false;
    default:
      return false;
  }
}

// Mouse messages go through HandleMouse first; whatever is not answered below reaches the previous
// procedure.
LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  FrameRecord* record = RecordOf(window);
  if (!record) return DefWindowProcW(window, message, wparam, lparam);
  LRESULT result = 0;
  if (HandleMouse(window, *record, message, wparam, lparam, result)) return result;
  switch (message) {
    case WM_NCCALCSIZE: {
      if (!StyleOf(window).caption) break;
      // With wparam set, rgrc[0] of NCCALCSIZE_PARAMS holds the proposed window rectangle;
      // otherwise lparam is a plain RECT. Either is shrunk to the client area.
      RECT* proposed =
          wparam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam)->rgrc[0] : reinterpret_cast<RECT*>(lparam);
      proposed->left += kFrameBorder;
      proposed->right -= kFrameBorder;
      proposed->bottom -= kFrameBorder;
      proposed->top += kFrameCaptionHeight;
      // A window smaller than its frame gets an empty client area instead of an inverted one.
      if (proposed->right < proposed->left) proposed->right = proposed->left;
      if (proposed->bottom < proposed->top) proposed->bottom = proposed->top;
      return 0;
    }
    case WM_NCHITTEST: {
      if (!StyleOf(window).caption) break;
      const FrameHit hit = HitAtScreen(window, {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
      // During a press the hover is left to WM_MOUSEMOVE, which sees the captured pointer.
      if (record->pressed == FrameHit::kNowhere) SetLastHit(window, *record, hit);
      // Leave tracking is requested once per stay over the frame; a failed request is tried again
      // on the next hit test.
      if (!record->tracking_leave && hit != FrameHit::kClient && hit != FrameHit::kNowhere) {
        TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE | TME_NONCLIENT, window, 0};
        record->tracking_leave = TrackMouseEvent(&track) != FALSE;
      }
      return HitCode(hit);
    }
    case WM_NCPAINT:
      if (!StyleOf(window).caption) break;
      PaintFrame(window, *record, false);
      return 0;
    case WM_NCACTIVATE: {
      if (!StyleOf(window).caption) break;
      record->active = wparam != FALSE;
      // -1: the system's own bookkeeping without drawing its frame.
      Previous(*record, window, message, wparam, -1);
      PaintFrame(window, *record, false);
      // TRUE lets the activation change go ahead.
      return TRUE;
    }
    case kDrawCaptionRequest:
    case kDrawFrameRequest:
      if (!StyleOf(window).caption) break;
      PaintFrame(window, *record, false);
      return 0;
    case WM_SETTEXT:
    case WM_SETICON: {
      // Only the big icon is recorded; the small one is passed on but never drawn by this frame.
      if (message == WM_SETICON && wparam == ICON_BIG) record->large_icon = reinterpret_cast<HICON>(lparam);
      // The previous procedure stores the new text or icon before the repaint reads it.
      result = Previous(*record, window, message, wparam, lparam);
      PaintFrame(window, *record, false);
      return result;
    }
    case WM_GETMINMAXINFO: {
      result = Previous(*record, window, message, wparam, lparam);
      // Maximised, the side and bottom borders lie just off the work area
      // and the whole caption band stays on it.
      RECT work = {};
      if (StyleOf(window).caption && SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
        // The maximised window starts kFrameBorder left of the work area and is 2 * kFrameBorder
        // wider and kFrameBorder taller, which puts the side and bottom borders off it.
        limits->ptMaxPosition = {work.left - kFrameBorder, work.top};
        limits->ptMaxSize = {work.right - work.left + 2 * kFrameBorder, work.bottom - work.top + kFrameBorder};
      }
      return result;
    }
    case WM_SIZE:
      result = Previous(*record, window, message, wparam, lparam);
      // Each size change rebuilds the region before repainting.
      UpdateRegion(window, *record);
      PaintFrame(window, *record, false);
      return result;
    case WM_DRAWITEM: {
      // A skinned control draws itself; anything else is the window's own.
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      // Menu items and controls that are not skinned buttons go to the previous procedure.
      if (item && item->CtlType != ODT_MENU && item->hwndItem && skin::IsSkinnedButton(item->hwndItem)) {
        SendMessageW(item->hwndItem, WM_DRAWITEM, wparam, lparam);
        return TRUE;
      }
      break;
    }
    case WM_NCDESTROY: {
      const std::unique_ptr<FrameRecord> owned(static_cast<FrameRecord*>(RemovePropW(window, kFrameProperty)));
      // The previous procedure is restored before it is called, so no later message reaches
      // FrameProc; the record is freed on return.
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(owned->previous));
      return CallWindowProcW(owned->previous, window, message, wparam, lparam);
    }
    default:
      break;
  }
  return Previous(*record, window, message, wparam, lparam);
}

// With desktop composition on, the system would draw its own frame around a
// window without a region (a maximised one): that is switched off. Looked up
// by name, as systems before composition lack it.
void KeepCompositionOffTheFrame(HWND window) {
  using SetAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
  constexpr DWORD kNonClientRenderingPolicy = 2;  // DWMWA_NCRENDERING_POLICY
  constexpr DWORD kRenderingDisabled = 1;         // DWMNCRP_DISABLED
  // Looked up once per process; when the library or function is missing it stays null and nothing
  // is set.
  static const SetAttribute set_attribute =
      SystemFunction<SetAttribute>(SystemLibrary("dwmapi.dll"), "DwmSetWindowAttribute");
  if (set_attribute) set_attribute(window, kNonClientRenderingPolicy, &kRenderingDisabled, sizeof(kRenderingDisabled));
}

}  // namespace

void ApplySkinnedFrame(HWND window) {
  // Null or already-skinned windows are left as they are.
  if (!window || RecordOf(window)) return;
  auto record = std::make_unique<FrameRecord>();
  record->active = GetForegroundWindow() == window;
  record->large_icon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_BIG, 0));
  // On failure the unique_ptr frees the record and the window stays unskinned.
  if (!SetPropW(window, kFrameProperty, record.get())) return;
  record->previous =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FrameProc)));
  // Subclassing failed: the property is removed and the record freed.
  if (!record->previous) {
    RemovePropW(window, kFrameProperty);
    return;
  }
  // Owned by the window from here on: freed on WM_NCDESTROY.
  FrameRecord* kept = record.release();
  KeepCompositionOffTheFrame(window);
  // One pixel smaller and back, so that the new frame is laid out.
  RECT rect = {};
  GetWindowRect(window, &rect);
  const int w = rect.right - rect.left;
  const int h = rect.bottom - rect.top;
  constexpr UINT kFlags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED;
  SetWindowPos(window, nullptr, 0, 0, w - 1, h - 1, kFlags);
  SetWindowPos(window, nullptr, 0, 0, w, h, kFlags);
  // UpdateRegion's cache makes this a no-op if the WM_SIZE of the resize already built the region
  // for this size.
  UpdateRegion(window, *kept);
}

}  // namespace orv
