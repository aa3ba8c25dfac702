/*
 * Shows the modal session-number dialog, built from an empty template. AskSessionNumberInDialog
 * passes a DialogState that lives on its stack, and the dialog procedure keeps a pointer to it in
 * DWLP_USER. WM_INITDIALOG builds every control from the kControls table, adds icons, fonts and
 * the logo, and fills the fields from the setup. A click on More toggles the optional rows through
 * SetExpanded. Connect checks the number with the session-number rules and fills the answer, and
 * Cancel resets the answer. The state owns every font, icon, brush and bitmap that is handed to a
 * control, so each one stays valid for as long as the dialog shows it.
 */
#include "ui/session_number_dialog_win.h"

#include <vector>

#include "settings/branding_settings.h"
#include "settings/logo_bitmap_win.h"
#include "text/text_catalog.h"
#include "ui/dialog_kit_win.h"
#include "ui/skin_win.h"

namespace orv {

namespace {

// OnColour uses these: red for the number edit, green for the alias and password edits, bright red
// for the error label, all on white edits.
constexpr COLORREF kNumberTextColour = RGB(200, 0, 0);
constexpr COLORREF kCredentialTextColour = RGB(0, 150, 0);
constexpr COLORREF kErrorTextColour = RGB(255, 0, 0);
constexpr COLORREF kEditBackground = RGB(255, 255, 255);
// The logo's pixels of this colour are left out, so the background shows.
constexpr COLORREF kLogoTransparentColour = RGB(192, 192, 192);
// The expanded button row at y = 210 sits below the password field, which ends at 172 + 25 = 197.
constexpr int kButtonsCollapsedY = 145;
constexpr int kButtonsExpandedY = 210;
// Both kControls and SetExpanded use these x positions, so the buttons keep their columns when
// they move up or down.
constexpr int kButtonX[] = {220, 330};  // Connect, Cancel
// This is only an upper bound. Connect still requires exactly five digits, and TakenCredential
// cuts each credential to 31 characters.
constexpr int kFieldCharsMax = 255;     // what a field takes at most; the rules cut further
constexpr wchar_t kStatic[] = L"Static";
constexpr wchar_t kEdit[] = L"Edit";
constexpr wchar_t kButton[] = L"Button";
constexpr DWORD kLabel = SS_LEFT | SS_NOPREFIX;
constexpr DWORD kRightLabel = SS_RIGHT | SS_NOPREFIX;
constexpr DWORD kField = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;

// Each entry describes one control. CreateControls walks this table to create the controls, and
// SetExpanded walks it to show or hide the optional ones.
struct ControlEntry {
  ControlPlace place;
  const char* key;  // language-table key of its text; nullptr: none
  int points;       // Tahoma bold; 0: no font of its own
  bool optional;    // hidden until the dialog is expanded
};

// Top to bottom, which is also the order of the Tab key. The expanded part's
// explanation and alias label meet at x = 155 (not 180 and 165 overlapping),
// so that neither paints over the other and the alias label fits one line.
const ControlEntry kControls[] = {
    {{kStatic, SS_BITMAP | SS_CENTERIMAGE | WS_VISIBLE, 5, 15, 150, 110, kSessionLogoId}, nullptr, 0, false},
    // The icon is drawn at the control's size (24 x 24) from its 32 x 32 image.
    {{kStatic, SS_ICON | SS_REALSIZECONTROL | WS_VISIBLE, 160, 10, 24, 24, kSessionIconId}, nullptr, 0, false},
    {{kStatic, kLabel | WS_VISIBLE, 188, 5, 250, 35, kSessionPromptId}, "ENTERSESSIONID", 10, false},
    {{kStatic, kLabel | WS_VISIBLE, 160, 45, 130, 20, kSessionLabelId}, "SESSIONID", 11, false},
    {{kEdit, kField | ES_NUMBER | WS_VISIBLE, 310, 42, 75, 25, kSessionNumberId}, nullptr, 13, false},
    {{kStatic, kLabel | WS_VISIBLE, 160, 70, 280, 50, kSessionWarningId}, "SESSIONWARNING", 8, false},
    {{kStatic, kLabel | WS_VISIBLE, 160, 121, 180, 50, kSessionMoreLabelId}, "MULTISESSIONOPT", 8, false},
    {{kButton, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 350, 113, 80, 30, kSessionMoreId}, "BUTMORE", 9, false},
    {{kStatic, kLabel, 10, 145, 145, 80, kSessionCredentialsLabelId}, "USERNAMEPWD", 8, true},
    {{kStatic, kRightLabel, 155, 145, 145, 20, kSessionAliasLabelId}, "NEWALIAS", 10, true},
    {{kEdit, kField, 310, 143, 120, 25, kSessionAliasId}, nullptr, 13, true},
    {{kStatic, kRightLabel, 165, 175, 135, 20, kSessionPasswordLabelId}, "PASSWORD", 10, true},
    {{kEdit, kField | ES_PASSWORD, 310, 172, 120, 25, kSessionPasswordId}, nullptr, 13, true},
    {{kStatic, kLabel, 10, 220, 180, 30, kSessionErrorId}, nullptr, 8, false},
    {{kButton, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, kButtonX[0], kButtonsCollapsedY, 100, 30, kSessionConnectId},
     "BUTCONNECT",
     9,
     false},
    {{kButton, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, kButtonX[1], kButtonsCollapsedY, 100, 30, kSessionCancelId},
     "BUTCANCEL",
     9,
     false},
};

// The Scoped members keep their handles alive until AskSessionNumberInDialog returns, which
// happens after the dialog and its controls are gone.
struct DialogState {
  const SessionNumberDialogSetup* setup = nullptr;
  SessionNumberAnswer answer;
  bool expanded = false;
  ScopedBrush background;
  std::vector<ScopedFont> fonts;
  std::vector<ScopedIcon> icons;
  ScopedBitmap logo;
};

HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }

// A control receives only the handle, so the icon is kept in state.icons. With WM_SETICON, `which`
// picks the big or small icon. With STM_SETIMAGE, it names the image type.
void SetIconOf(HWND control, UINT message, WPARAM which, DialogState& state, const wchar_t* name, int size) {
  ScopedIcon icon = LoadNamedIcon(name, size);
  if (!icon) return;  // a missing icon leaves the control without one
  SendMessageW(control, message, which, reinterpret_cast<LPARAM>(icon.Get()));
  state.icons.push_back(std::move(icon));
}

// Controls that fail to be created get no font and no further setup. When the branding has a start
// text, that text replaces the warning label's language text.
void CreateControls(HWND dialog, DialogState& state) {
  for (const ControlEntry& entry : kControls) {
    std::string text = entry.key != nullptr ? LookupText(entry.key) : std::string();
    if (entry.place.id == kSessionWarningId && !Branding().start_text.Empty()) text = Branding().start_text.Str();
    HWND control = AddControl(dialog, entry.place, text);
    if (control == nullptr || entry.points == 0) continue;
    // Each control that has a point size gets its own font, which state.fonts keeps alive.
    ScopedFont font(MakeDialogFont(entry.points, true));
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.Get()), FALSE);
    state.fonts.push_back(std::move(font));
  }
  // The limit is applied after the loop, because by then all three edits exist.
  for (const int id : {kSessionNumberId, kSessionAliasId, kSessionPasswordId}) {
    SendMessageW(Item(dialog, id), EM_LIMITTEXT, kFieldCharsMax, 0);
  }
}

// Gives the window its big and small icons at the system sizes. The session icon is loaded at 32
// pixels. Each of the three buttons is skinned and gets a 16-pixel icon.
void DressControls(HWND dialog, DialogState& state) {
  SetIconOf(dialog, WM_SETICON, ICON_BIG, state, L"ICO_ORVALO", GetSystemMetrics(SM_CXICON));
  SetIconOf(dialog, WM_SETICON, ICON_SMALL, state, L"ICO_ORVALO", GetSystemMetrics(SM_CXSMICON));
  SetIconOf(Item(dialog, kSessionIconId), STM_SETIMAGE, IMAGE_ICON, state, L"ICO_SESSIONNR", 32);
  const struct {
    int id;
    const wchar_t* icon;
  } buttons[] = {{kSessionMoreId, L"ICO_DOWN"}, {kSessionConnectId, L"ICO_OK24"}, {kSessionCancelId, L"ICO_CANCEL24"}};
  for (const auto& button : buttons) {
    MakeSkinnedButton(dialog, button.id);
    HWND control = Item(dialog, button.id);
    SendMessageW(control, kSkinButtonSmallIcon, 1, 0);
    SetIconOf(control, WM_SETICON, ICON_SMALL, state, button.icon, 16);
  }
  // If the logo fails to load or to draw, the logo static stays empty.
  ScopedBitmap logo = LoadLogoBitmap();
  if (logo) {
    // The logo's grey pixels are redrawn in the skin background colour. Only the drawn result is
    // kept in state.logo, so it lives as long as the static shows it.
    state.logo.Reset(DrawBitmapTransparent(nullptr, logo.Get(), 0, 0, kLogoTransparentColour, SkinBackgroundColour()));
    if (state.logo) {
      SendMessageW(Item(dialog, kSessionLogoId), STM_SETIMAGE, IMAGE_BITMAP,
                   reinterpret_cast<LPARAM>(state.logo.Get()));
    }
  }
}

// Shows or hides every optional row, moves Connect and Cancel to y = 145 or y = 210, and sets the
// client height to 215 or 282. The whole dialog is then invalidated, so the space uncovered by
// hidden controls is repainted with the background.
void SetExpanded(HWND dialog, DialogState& state, bool expanded) {
  state.expanded = expanded;
  for (const ControlEntry& entry : kControls) {
    if (entry.optional) ShowWindow(Item(dialog, entry.place.id), expanded ? SW_SHOW : SW_HIDE);
  }
  const int y = expanded ? kButtonsExpandedY : kButtonsCollapsedY;
  SetWindowPos(Item(dialog, kSessionConnectId), nullptr, kButtonX[0], y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  SetWindowPos(Item(dialog, kSessionCancelId), nullptr, kButtonX[1], y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  SetClientSize(dialog, kSessionDialogWidth, expanded ? kSessionDialogExpandedHeight : kSessionDialogHeight, false);
  InvalidateRect(dialog, nullptr, TRUE);
}

// The whole text is selected so that typing replaces it.
void FocusField(HWND dialog, int id) {
  HWND field = Item(dialog, id);
  SetFocus(field);
  SendMessageW(field, EM_SETSEL, 0, -1);
}

// The skinned frame and the background brush come first, because the WM_CTLCOLOR* handlers hand
// out state.background while the new controls paint. The error label has no WS_VISIBLE in its
// table row, so it is shown only when the opening carries an error key.
void OnInit(HWND dialog, DialogState& state) {
  SetWindowText1252(dialog, AppTitle() + " - Connect");
  ApplySkinnedFrame(dialog);
  state.background.Reset(CreateSolidBrush(SkinBackgroundColour()));
  CreateControls(dialog, state);
  DressControls(dialog, state);
  // Enter now sends kSessionConnectId, which is IDOK.
  SendMessageW(dialog, DM_SETDEFID, kSessionConnectId, 0);
  const SessionNumberDialogSetup& setup = *state.setup;
  SetWindowText1252(Item(dialog, kSessionAliasId), setup.alias);
  SetWindowText1252(Item(dialog, kSessionPasswordId), setup.password);
  const SessionNumberOpening& opening = setup.opening;
  SetWindowText1252(Item(dialog, kSessionNumberId), opening.number_text);
  if (!opening.error_key.empty()) {
    SetWindowText1252(Item(dialog, kSessionErrorId), LookupText(opening.error_key));
    ShowWindow(Item(dialog, kSessionErrorId), SW_SHOW);
  }
  // The collapsed size is set first, and SetExpanded then grows it when the opening is expanded.
  SetClientSize(dialog, kSessionDialogWidth, kSessionDialogHeight, true);
  SetExpanded(dialog, state, opening.expanded);
  ShowWindow(dialog, SW_SHOW);
  BringToForeground(dialog);
  // The password field gets the focus after a password error. Otherwise the number field does.
  FocusField(dialog, opening.focus == SessionNumberFocus::kPassword ? kSessionPasswordId : kSessionNumberId);
}

// When the number is refused, the WRONGSESSION box appears, the focus returns to the number field
// and the dialog stays open. When it is accepted, the answer is filled before EndDialog, because
// the caller reads it once the modal loop returns.
void OnConnect(HWND dialog, DialogState& state) {
  const std::int32_t number =
      AcceptedSessionNumber(WindowText1252(Item(dialog, kSessionNumberId)), state.setup->covered);
  if (number == 0) {
    MessageBoxW(dialog, WideFrom1252(LookupText("WRONGSESSION")).c_str(), WideFrom1252(AppTitle()).c_str(),
                MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
    FocusField(dialog, kSessionNumberId);
    return;
  }
  state.answer.number = number;
  state.answer.alias = TakenCredential(WindowText1252(Item(dialog, kSessionAliasId)));
  // The password is read into a local string so that this copy can be wiped once the trimmed
  // version has been taken.
  std::string password = WindowText1252(Item(dialog, kSessionPasswordId));
  state.answer.password = TakenCredential(password);
  Wipe(password);
  EndDialog(dialog, IDOK);
}

// Pasted text arrives with its line break; what is left must be the digits.
void OnNumberChanged(HWND dialog) {
  // Setting the text below raises EN_CHANGE again. The cleaned text has no line break, so the
  // second call gets nothing back and stops there.
  HWND field = Item(dialog, kSessionNumberId);
  const std::optional<std::string> cleaned = CleanedSessionNumberField(WindowText1252(field));
  if (!cleaned) return;
  SetWindowText1252(field, *cleaned);
  // The caret goes to the end of the cleaned digits.
  SendMessageW(field, EM_SETSEL, cleaned->size(), cleaned->size());
}

// Edits get red text (the number) or green text (the credentials) on white. Statics and buttons
// get the skin's text colour on the skin background, except the error label, which gets red text.
// The returned brush paints the control's background.
INT_PTR OnColour(UINT message, HDC dc, HWND control, const DialogState& state) {
  const int id = GetDlgCtrlID(control);
  if (message == WM_CTLCOLOREDIT) {
    SetTextColor(dc, id == kSessionNumberId ? kNumberTextColour : kCredentialTextColour);
    SetBkColor(dc, kEditBackground);
    return reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
  }
  SetTextColor(dc, id == kSessionErrorId ? kErrorTextColour : SkinTextColour());
  SetBkColor(dc, SkinBackgroundColour());
  return reinterpret_cast<INT_PTR>(state.background.Get());
}

INT_PTR CALLBACK SessionNumberDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    // lparam is the DialogState pointer passed to DialogBoxIndirectParamW. Storing it here lets
    // later messages find it.
    SetWindowLongPtrW(dialog, DWLP_USER, lparam);
    OnInit(dialog, *reinterpret_cast<DialogState*>(lparam));
    return FALSE;  // the focus is set
  }
  auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
  // Messages that arrive before WM_INITDIALOG find no state, and returning FALSE leaves them to
  // the default handling.
  if (state == nullptr) return FALSE;
  switch (message) {
    case WM_CTLCOLORDLG:
      return reinterpret_cast<INT_PTR>(state->background.Get());
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
      return OnColour(message, reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam), *state);
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case kSessionConnectId:
          OnConnect(dialog, *state);
          return TRUE;
        case kSessionCancelId:  // also Escape and the close command
          // Resetting the answer gives number 0, which tells the caller the dialog was cancelled.
          state->answer = {};
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        case kSessionMoreId:
          // Each click flips the expanded state.
          if (HIWORD(wparam) == BN_CLICKED) SetExpanded(dialog, *state, !state->expanded);
          return TRUE;
        case kSessionNumberId:
          if (HIWORD(wparam) == EN_CHANGE) OnNumberChanged(dialog);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

}  // namespace

// If the dialog never runs or is cancelled, the answer keeps number 0. `setup` is read through a
// pointer only while the modal loop runs.
SessionNumberAnswer AskSessionNumberInDialog(const SessionNumberDialogSetup& setup) {
  // WS_EX_TOPMOST keeps the dialog above other windows, and WS_EX_APPWINDOW gives it a taskbar
  // button.
  const EmptyDialogTemplate dialog(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, WS_EX_TOPMOST | WS_EX_APPWINDOW);
  DialogState state;
  state.setup = &setup;
  DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.Get(), nullptr, SessionNumberDialogProc,
                          reinterpret_cast<LPARAM>(&state));
  return std::move(state.answer);
}

}  // namespace orv
