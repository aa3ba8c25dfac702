// The skinned push button: owner-drawn from the four nine-piece bitmap sets,
// with hover and blink timers, a held-pressed look, an icon and its own font.
#include <windows.h>

#include <windowsx.h>

#include <memory>

#include "ui/button_look.h"
#include "ui/skin_state_win.h"
#include "ui/skin_win.h"

namespace orv {
namespace {

// The record lives in a window property (a whole pointer in either build);
// the button owns it until WM_NCDESTROY.
constexpr wchar_t kButtonProperty[] = L"OrvaloSkinnedButton";
constexpr UINT_PTR kHoverTimer = 1;
constexpr UINT kHoverMs = 50;
constexpr UINT_PTR kBlinkTimer = 2;
constexpr UINT kBlinkMs = 500;
constexpr int kPiece = 4;      // corner size and edge thickness
constexpr int kTextInset = 5;  // the text's rectangle inside the button

struct ButtonRecord {
  WNDPROC previous = nullptr;
  HICON icon = nullptr;  // the caller's; not destroyed here
  ScopedFont font;       // the button's own copy
  bool pointer_over = false;
  UINT text_format = 0;  // 0: automatic
  bool small_icon = false;
  bool blinking = false;
  bool blink_phase = false;
  bool focused = false;
  bool no_focus_look = false;
  bool pressed = false;
  WPARAM user_value = 0;
};

ButtonRecord* RecordOf(HWND button) { return static_cast<ButtonRecord*>(GetPropW(button, kButtonProperty)); }

void Redraw(HWND button) { InvalidateRect(button, nullptr, FALSE); }

void DrawNinePieces(HDC dc, ButtonLook look, int w, int h) {
  using skin::NinePiece;
  const auto piece = [look](NinePiece p) -> const skin::Piece& { return skin::Button(look, p); };
  const auto whole = [](const skin::Piece& p) { return RECT{0, 0, p.width, p.height}; };
  const int right = w - kPiece;
  const int bottom = h - kPiece;
  skin::Draw(dc, piece(NinePiece::kLeftUp), 0, 0);
  skin::Draw(dc, piece(NinePiece::kRightUp), right, 0);
  skin::Draw(dc, piece(NinePiece::kLeftDown), 0, bottom);
  skin::Draw(dc, piece(NinePiece::kRightDown), right, bottom);
  skin::Stretch(dc, piece(NinePiece::kUp), whole(piece(NinePiece::kUp)), {kPiece, 0, right, kPiece});
  skin::Stretch(dc, piece(NinePiece::kDown), whole(piece(NinePiece::kDown)), {kPiece, bottom, right, h});
  skin::Stretch(dc, piece(NinePiece::kLeft), whole(piece(NinePiece::kLeft)), {0, kPiece, kPiece, bottom});
  skin::Stretch(dc, piece(NinePiece::kRight), whole(piece(NinePiece::kRight)), {right, kPiece, w, bottom});
  skin::Stretch(dc, piece(NinePiece::kFace), whole(piece(NinePiece::kFace)), {kPiece, kPiece, right, bottom});
}

void DrawButton(HWND button, const ButtonRecord& record, const DRAWITEMSTRUCT& item) {
  const int w = item.rcItem.right - item.rcItem.left;
  const int h = item.rcItem.bottom - item.rcItem.top;
  if (w <= 0 || h <= 0) return;
  ButtonLookState state;
  state.shown_pressed = record.pressed;
  state.pointer_over = record.pointer_over;
  state.enabled = IsWindowEnabled(button) != FALSE;
  state.left_button_down = GetKeyState(VK_LBUTTON) < 0;
  state.focused = record.focused;
  state.no_focus_look = record.no_focus_look;
  state.blink_phase = record.blink_phase;
  const ButtonLook look = ChooseButtonLook(state);

  // Composed off screen and shown in one step, so that it never flickers.
  const ScopedMemoryDc buffer(CreateCompatibleDC(item.hDC));
  const ScopedBitmap buffer_bitmap(CreateCompatibleBitmap(item.hDC, w, h));
  ScopedSelection selected;
  if (buffer && buffer_bitmap) selected = ScopedSelection(buffer.Get(), buffer_bitmap.Get());
  HDC dc = selected ? buffer.Get() : item.hDC;
  const int origin_x = selected ? 0 : item.rcItem.left;
  const int origin_y = selected ? 0 : item.rcItem.top;
  {
    const auto hold = skin::Lock();
    if (selected) {
      DrawNinePieces(dc, look, w, h);
    } else {
      SetViewportOrgEx(dc, origin_x, origin_y, nullptr);
      DrawNinePieces(dc, look, w, h);
      SetViewportOrgEx(dc, 0, 0, nullptr);
    }
  }
  wchar_t text[256] = {};
  const int length = GetWindowTextW(button, text, 256);
  if (record.icon) {
    const int size = record.small_icon ? 16 : 32;
    const IconPlace place = PlaceButtonIcon(w, h, size, length > 0, record.text_format != 0);
    DrawIconEx(dc, origin_x + place.x, origin_y + place.y, record.icon, size, size, 0, nullptr, DI_NORMAL);
  }
  if (length > 0) {
    RECT area = {origin_x + kTextInset, origin_y + kTextInset, origin_x + w - kTextInset, origin_y + h - kTextInset};
    const UINT format =
        record.text_format ? record.text_format : ((record.icon ? DT_RIGHT : DT_CENTER) | DT_VCENTER | DT_SINGLELINE);
    const HGDIOBJ previous_font = record.font ? SelectObject(dc, record.font.Get()) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, state.enabled ? SkinTextColour() : GetSysColor(COLOR_GRAYTEXT));
    DrawTextW(dc, text, length, &area, format);
    if (previous_font) SelectObject(dc, previous_font);
  }
  if (selected) BitBlt(item.hDC, item.rcItem.left, item.rcItem.top, w, h, dc, 0, 0, SRCCOPY);
}

// A copy of `font` that the button owns; none for none.
ScopedFont CopyFont(HFONT font) {
  LOGFONTW description = {};
  if (!font || GetObjectW(font, sizeof(description), &description) != sizeof(description)) return ScopedFont();
  return ScopedFont(CreateFontIndirectW(&description));
}

bool PointInClient(HWND button, LPARAM lparam) {
  RECT client = {};
  GetClientRect(button, &client);
  const POINT point = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  return PtInRect(&client, point) != FALSE;
}

LRESULT CALLBACK ButtonProc(HWND button, UINT message, WPARAM wparam, LPARAM lparam) {
  ButtonRecord* record = RecordOf(button);
  if (!record) return DefWindowProcW(button, message, wparam, lparam);
  // An owner-drawn button turns the second click of a double click into a
  // double-click notification, which dialogs do not take as a press: a quick
  // second click on More would be lost. Each click is a press.
  if (message == WM_LBUTTONDBLCLK) message = WM_LBUTTONDOWN;
  const auto previous = [&] { return CallWindowProcW(record->previous, button, message, wparam, lparam); };
  switch (message) {
    case WM_MOUSEMOVE:
      // While the button holds the capture, moves outside it do not count.
      if (!record->pointer_over && PointInClient(button, lparam)) {
        record->pointer_over = true;
        SetTimer(button, kHoverTimer, kHoverMs, nullptr);
        Redraw(button);
      }
      break;
    case WM_TIMER:
      if (wparam == kHoverTimer) {
        POINT cursor = {};
        GetCursorPos(&cursor);
        if (WindowFromPoint(cursor) != button) {
          KillTimer(button, kHoverTimer);
          record->pointer_over = false;
          Redraw(button);
        }
        return 0;
      }
      if (wparam == kBlinkTimer) {
        record->blink_phase = !record->blink_phase;
        Redraw(button);
        return 0;
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_ENABLE: {
      const LRESULT result = previous();
      Redraw(button);
      return result;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      record->focused = message == WM_SETFOCUS;
      Redraw(button);
      break;
    case BM_SETSTYLE:
      // The dialog manager sets push-button styles on focus changes; the
      // button stays owner-drawn.
      return CallWindowProcW(record->previous, button, message, (wparam & ~BS_TYPEMASK) | BS_OWNERDRAW, lparam);
    case kSkinButtonSetTextFormat:
      record->text_format = static_cast<UINT>(wparam);
      Redraw(button);
      return 0;
    case kSkinButtonSmallIcon:
      record->small_icon = wparam != 0;
      Redraw(button);
      return 0;
    case kSkinButtonBlink:
      record->blinking = wparam != 0;
      if (record->blinking) {
        SetTimer(button, kBlinkTimer, kBlinkMs, nullptr);
      } else {
        KillTimer(button, kBlinkTimer);
        record->blink_phase = false;
      }
      Redraw(button);
      return 0;
    case kSkinButtonShowPressed:
      record->pressed = wparam != 0;
      Redraw(button);
      return 0;
    case kSkinButtonNoFocusLook:
      record->no_focus_look = wparam != 0;
      Redraw(button);
      return 0;
    case kSkinButtonSetUserValue:
      record->user_value = wparam;
      return 0;
    case kSkinButtonGetUserValue:
      return static_cast<LRESULT>(record->user_value);
    case WM_SETICON: {
      const HICON old = record->icon;
      record->icon = reinterpret_cast<HICON>(lparam);
      Redraw(button);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_SETFONT: {
      // A copy of its own: a font shared by several controls is never
      // deleted under the others, and the caller may delete its font.
      record->font = CopyFont(reinterpret_cast<HFONT>(wparam));
      CallWindowProcW(record->previous, button, message, reinterpret_cast<WPARAM>(record->font.Get()), FALSE);
      if (lparam) Redraw(button);
      return 0;
    }
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(record->font.Get());
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      if (item) DrawButton(button, *record, *item);
      return TRUE;
    }
    case WM_NCDESTROY: {
      KillTimer(button, kHoverTimer);
      KillTimer(button, kBlinkTimer);
      const std::unique_ptr<ButtonRecord> owned(static_cast<ButtonRecord*>(RemovePropW(button, kButtonProperty)));
      SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(owned->previous));
      return CallWindowProcW(owned->previous, button, message, wparam, lparam);
    }
    default:
      break;
  }
  return previous();
}

}  // namespace

namespace skin {
bool IsSkinnedButton(HWND control) { return RecordOf(control) != nullptr; }
}  // namespace skin

void MakeSkinnedButton(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  if (!button || RecordOf(button)) return;
  auto record = std::make_unique<ButtonRecord>();
  record->font = CopyFont(reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0)));
  record->focused = GetFocus() == button;
  const LONG_PTR style = GetWindowLongPtrW(button, GWL_STYLE);
  SetWindowLongPtrW(button, GWL_STYLE, (style & ~static_cast<LONG_PTR>(BS_TYPEMASK)) | BS_OWNERDRAW);
  if (!SetPropW(button, kButtonProperty, record.get())) return;
  record->previous =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ButtonProc)));
  if (!record->previous) {
    RemovePropW(button, kButtonProperty);
    return;
  }
  if (record->font)
    CallWindowProcW(record->previous, button, WM_SETFONT, reinterpret_cast<WPARAM>(record->font.Get()), FALSE);
  // Owned by the button from here on: freed on WM_NCDESTROY.
  static_cast<void>(record.release());
  InvalidateRect(button, nullptr, FALSE);
}

}  // namespace orv
