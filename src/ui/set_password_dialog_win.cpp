#include "ui/set_password_dialog_win.h"

#include <windows.h>

#include "base/trace.h"
#include "text/text_catalog.h"
#include "ui/dialog_kit_win.h"
#include "ui/skin_win.h"

namespace orv {

namespace {

constexpr int kWidth = 300, kHeight = 90;
constexpr COLORREF kEditBackground = RGB(255, 255, 255);

struct PasswordDialog {
  std::string title;
  const std::string* current = nullptr;
  std::size_t most = 0;
  std::string* typed = nullptr;
  bool taken = false;
  ScopedFont font;
};

void OnInit(HWND dialog, PasswordDialog& state) {
  SetWindowText1252(dialog, state.title);
  ApplySkinnedFrame(dialog);
  state.font.Reset(MakeDialogFont(9, false));
  const struct {
    ControlPlace place;
    std::string text;
  } controls[] = {
      // The password is a secret: masked like any password field, even for
      // the master who set it.
      {{L"Edit", ES_AUTOHSCROLL | ES_PASSWORD | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 10, 15, 280, 20, kSetPasswordEdit},
       *state.current},
      {{L"Button", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 90, 50, 100, 30, IDOK}, LookupText("BUTSETPWD")},
      {{L"Button", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 200, 50, 90, 30, IDCANCEL}, LookupText("BUTCANCEL")},
  };
  for (const auto& control : controls) {
    HWND made = AddControl(dialog, control.place, control.text);
    if (made) SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(state.font.Get()), FALSE);
  }
  HWND edit = GetDlgItem(dialog, kSetPasswordEdit);
  SendMessageW(edit, EM_LIMITTEXT, state.most, 0);
  SendMessageW(edit, EM_SETSEL, 0, -1);
  MakeSkinnedButton(dialog, IDOK);
  MakeSkinnedButton(dialog, IDCANCEL);
  SendMessageW(dialog, DM_SETDEFID, IDOK, 0);
  SetClientSize(dialog, kWidth, kHeight, true);
  ShowWindow(dialog, SW_SHOW);
  BringToForeground(dialog);
  SetFocus(edit);
}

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

INT_PTR CALLBACK PasswordDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, DWLP_USER, lparam);
    OnInit(dialog, *reinterpret_cast<PasswordDialog*>(lparam));
    return FALSE;  // the focus is on the edit
  }
  auto* state = reinterpret_cast<PasswordDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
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
          *state->typed = WindowText1252(GetDlgItem(dialog, kSetPasswordEdit));
          state->taken = true;
          EndDialog(dialog, IDOK);
          return TRUE;
        case IDCANCEL:  // also Escape and the close box
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

}  // namespace

bool AskSessionPassword(const std::string& title, const std::string& current, std::size_t most, std::string& typed) {
  const EmptyDialogTemplate dialog(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, WS_EX_TOPMOST | WS_EX_APPWINDOW);
  PasswordDialog state;
  state.title = title;
  state.current = &current;
  state.most = most;
  state.typed = &typed;
  Trace("set password dialog: shown");
  DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.Get(), nullptr, PasswordDialogProc,
                          reinterpret_cast<LPARAM>(&state));
  Trace(std::string("set password dialog: ") + (state.taken ? "taken" : "cancelled"));
  return state.taken;
}

}  // namespace orv
