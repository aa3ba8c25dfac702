/*
 * Runs a modal dialog from an empty in-memory template: AskLine passes a LineDialogState on its
 * own stack as the creation parameter, the procedure stores it in DWLP_USER, and OnInit adds the
 * described controls, skins the frame and the OK and Cancel buttons, sizes the client area and
 * focuses the edit. OK copies the edit's text out through the state and marks it taken, which
 * AskLine returns once the modal loop ends.
 */
#include "ui/line_dialog_win.h"

#include <windows.h>

#include "ui/skin_win.h"

namespace orv {

namespace {

constexpr COLORREF kEditBackground = RGB(255, 255, 255);

// Lives on AskLine's stack for the whole modal loop; the font is held here so it outlasts every
// control it was given to.
struct LineDialogState {
  const LineDialog* dialog = nullptr;
  std::string* typed = nullptr;
  bool taken = false;
  ScopedFont font;
};

void OnInit(HWND window, LineDialogState& state) {
  const LineDialog& dialog = *state.dialog;
  SetWindowText1252(window, dialog.caption);
  ApplySkinnedFrame(window);
  state.font.Reset(MakeDialogFont(9, false));
  for (const DialogControl& control : dialog.controls) {
    HWND made = AddControl(window, control.place, control.text);
    if (made) SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(state.font.Get()), FALSE);
  }
  HWND edit = GetDlgItem(window, dialog.edit_id);
  // A limit of 0 sends nothing, leaving the edit's default limit.
  if (dialog.most != 0) SendMessageW(edit, EM_LIMITTEXT, dialog.most, 0);
  // Selects all of the edit's text (0 to -1), so typing replaces any preset text.
  SendMessageW(edit, EM_SETSEL, 0, -1);
  MakeSkinnedButton(window, IDOK);
  MakeSkinnedButton(window, IDCANCEL);
  // Makes OK the default button, so Enter in the edit presses it.
  SendMessageW(window, DM_SETDEFID, IDOK, 0);
  SetClientSize(window, dialog.width, dialog.height, true);
  ShowWindow(window, SW_SHOW);
  BringToForeground(window);
  SetFocus(edit);
}

// The edit black on white, everything else in the skin's colours.
INT_PTR OnColour(UINT message, HDC dc) {
  if (message == WM_CTLCOLOREDIT) {
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, kEditBackground);
    return reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
  }
  SetTextColor(dc, SkinTextColour());
  SetBkColor(dc, SkinBackgroundColour());
  return reinterpret_cast<INT_PTR>(SkinBackgroundBrush());
}

INT_PTR CALLBACK LineDialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    // Stored before OnInit so messages caused by OnInit's own calls already find the state.
    SetWindowLongPtrW(window, DWLP_USER, lparam);
    OnInit(window, *reinterpret_cast<LineDialogState*>(lparam));
    return FALSE;  // the focus is on the edit
  }
  // Messages arriving before WM_INITDIALOG find no state yet and get the default handling.
  auto* state = reinterpret_cast<LineDialogState*>(GetWindowLongPtrW(window, DWLP_USER));
  if (state == nullptr) return FALSE;
  switch (message) {
    case WM_CTLCOLORDLG:
      return reinterpret_cast<INT_PTR>(SkinBackgroundBrush());
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
      return OnColour(message, reinterpret_cast<HDC>(wparam));
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case IDOK:
          *state->typed = WindowText1252(GetDlgItem(window, state->dialog->edit_id));
          // Only OK sets taken, so Cancel, Escape and the close box leave typed unchanged and
          // AskLine returns false.
          state->taken = true;
          EndDialog(window, IDOK);
          return TRUE;
        case IDCANCEL:  // also Escape and the close box
          EndDialog(window, IDCANCEL);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

}  // namespace

bool AskLine(const LineDialog& dialog, std::string& typed) {
  const EmptyDialogTemplate frame(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, WS_EX_TOPMOST | WS_EX_APPWINDOW);
  LineDialogState state;
  state.dialog = &dialog;
  state.typed = &typed;
  DialogBoxIndirectParamW(GetModuleHandleW(nullptr), frame.Get(), nullptr, LineDialogProc,
                          reinterpret_cast<LPARAM>(&state));
  return state.taken;
}

}  // namespace orv
