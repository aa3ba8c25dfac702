#include "ui/session_info_dialog_win.h"

#include <windows.h>

#include "base/trace.h"
#include "text/text_catalog.h"
#include "ui/dialog_kit_win.h"
#include "ui/skin_win.h"

namespace orv {

namespace {

constexpr int kWidth = 350, kHeight = 120;
constexpr int kPromptId = 1001, kTextId = 1002;
constexpr COLORREF kEditBackground = RGB(255, 255, 255);

struct InfoDialog {
  SessionInfoMoment moment = SessionInfoMoment::kStart;
  std::string* text = nullptr;
  bool taken = false;
  ScopedFont font;
};

const char* CaptionKey(SessionInfoMoment moment) { return moment == SessionInfoMoment::kStart ? "INFO" : "INFOEND"; }

void OnInit(HWND dialog, InfoDialog& state) {
  SetWindowText1252(dialog, LookupText(CaptionKey(state.moment)));
  ApplySkinnedFrame(dialog);
  state.font.Reset(MakeDialogFont(9, false));
  const struct {
    ControlPlace place;
    std::string text;
  } controls[] = {
      {{L"Static", SS_LEFT | SS_NOPREFIX | WS_VISIBLE, 10, 10, 330, 30, kPromptId}, LookupText("INFOTEXT")},
      {{L"Edit", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 10, 50, 330, 20, kTextId}, std::string()},
      {{L"Button", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 150, 80, 90, 30, IDOK}, "OK"},
      {{L"Button", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 250, 80, 90, 30, IDCANCEL}, LookupText("BUTCANCEL")},
  };
  for (const auto& control : controls) {
    HWND made = AddControl(dialog, control.place, control.text);
    if (made) SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(state.font.Get()), FALSE);
  }
  MakeSkinnedButton(dialog, IDOK);
  MakeSkinnedButton(dialog, IDCANCEL);
  SendMessageW(dialog, DM_SETDEFID, IDOK, 0);
  SetClientSize(dialog, kWidth, kHeight, true);
  ShowWindow(dialog, SW_SHOW);
  BringToForeground(dialog);
  SetFocus(GetDlgItem(dialog, kTextId));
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

INT_PTR CALLBACK InfoDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, DWLP_USER, lparam);
    OnInit(dialog, *reinterpret_cast<InfoDialog*>(lparam));
    return FALSE;  // the focus is on the edit
  }
  auto* state = reinterpret_cast<InfoDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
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
          *state->text = WindowText1252(GetDlgItem(dialog, kTextId));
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

bool AskSessionInfoText(SessionInfoMoment moment, std::string& text) {
  const EmptyDialogTemplate dialog(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, WS_EX_TOPMOST | WS_EX_APPWINDOW);
  InfoDialog state;
  state.moment = moment;
  state.text = &text;
  const char* which = moment == SessionInfoMoment::kStart ? "start" : "end";
  Trace(std::string("session information dialog (") + which + "): shown");
  DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.Get(), nullptr, InfoDialogProc,
                          reinterpret_cast<LPARAM>(&state));
  Trace(std::string("session information dialog (") + which + "): " + (state.taken ? "text taken" : "cancelled"));
  return state.taken;
}

}  // namespace orv
