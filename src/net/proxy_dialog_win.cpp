/*
 * Shows the proxy credentials dialog without a resource: BuildCredentialsDialog lays out its eight
 * controls as a DialogTemplate in memory, and DialogBoxIndirectParamW runs that template modally
 * with a DialogState as its init parameter. CredentialsDialogProc keeps the state pointer in
 * DWLP_USER from WM_INITDIALOG on. OnInit sets the bold prompt font, the input limits and the
 * focus, and OnLogin turns the two fields into the result text. Text crosses between the caller's
 * Windows-1252 strings and the wide API through code page 1252.
 */
#include "net/proxy_dialog_win.h"

#include <string_view>
#include <vector>

#include "net/tunnel_url.h"

namespace orv {
namespace {

constexpr UINT kWindows1252 = 1252;
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kEditClass = 0x0081;
constexpr WORD kStaticClass = 0x0082;
constexpr WORD kNoId = 0xFFFF;
constexpr int kBoldFontHeight = -11;  // 8 points at 96 pixels per inch
constexpr wchar_t kFontFace[] = L"MS Sans Serif";
constexpr WORD kFontPoints = 8;
constexpr wchar_t kPromptLine[] = L"Der Server hat ein Passwort angefordert f\u00fcr: \r\n";
constexpr wchar_t kUserMissing[] = L"Bitte geben Sie einen Benutzernamen an";

struct DialogItem {
  DWORD style;
  short x, y, cx, cy;
  WORD id;
  WORD window_class;
  std::wstring text;
};

// A dialog template in memory: DLGTEMPLATE, then one DLGITEMTEMPLATE per
// control, each on a DWORD boundary (the vector's storage is aligned).
class DialogTemplate {
 public:
  // The template's item count must equal the number of Add calls that follow. The point size and
  // face are read only because the dialog style includes DS_SETFONT.
  DialogTemplate(DWORD style, short cx, short cy, std::wstring_view title, std::size_t items) {
    Dword(style);
    Dword(0);
    Word(static_cast<WORD>(items));
    Shorts({0, 0, cx, cy});
    Word(0);  // no menu
    Word(0);  // the standard dialog class
    Text(title);
    Word(kFontPoints);
    Text(kFontFace);
  }

  void Add(const DialogItem& item) {
    // Every DLGITEMTEMPLATE must start on a DWORD boundary. An odd word count means the previous
    // text ended halfway into a DWORD, so one pad word is added.
    if (words_.size() % 2 != 0) Word(0);
    Dword(item.style | WS_CHILD | WS_VISIBLE);
    Dword(0);
    Shorts({item.x, item.y, item.cx, item.cy});
    Word(item.id);
    // 0xFFFF says the class follows as an ordinal, the next word, instead of as a name.
    Word(0xFFFF);
    Word(item.window_class);
    Text(item.text);
    Word(0);  // no creation data
  }

  // The pointer points into words_, so it stays valid only while this template lives and no item
  // is added.
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void Word(WORD value) { words_.push_back(value); }
  void Dword(DWORD value) {
    Word(LOWORD(value));
    Word(HIWORD(value));
  }
  void Shorts(std::initializer_list<short> values) {
    for (short value : values) Word(static_cast<WORD>(value));
  }
  void Text(std::wstring_view text) {
    for (wchar_t c : text) Word(static_cast<WORD>(c));
    Word(0);
  }

  std::vector<WORD> words_;
};

std::wstring FromWindows1252(const std::string& text) {
  if (text.empty()) return {};
  // Windows-1252 is a single-byte code page, so each byte becomes at most one UTF-16 unit and
  // text.size() units always suffice. If the conversion fails, n is 0 and the result is empty.
  std::wstring wide(text.size(), L'\0');
  const int n = MultiByteToWideChar(kWindows1252, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                    static_cast<int>(wide.size()));
  wide.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return wide;
}

std::string ToWindows1252(const std::wstring& wide) {
  if (wide.empty()) return {};
  // Twice the wide length is the room given to the output. Characters that Windows-1252 cannot
  // hold become '?'.
  std::string text(wide.size() * 2, '\0');
  const int n = WideCharToMultiByte(kWindows1252, 0, wide.data(), static_cast<int>(wide.size()), text.data(),
                                    static_cast<int>(text.size()), "?", nullptr);
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return text;
}

// The field's text; the caller wipes it once used (it may be a password).
std::wstring FieldText(HWND dialog, int id) {
  HWND field = GetDlgItem(dialog, id);
  // The +1 makes room for the terminator GetWindowTextW writes. The resize then cuts the string to
  // the returned count, which does not include that terminator.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(field)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(field, text.data(), static_cast<int>(text.size()))));
  return text;
}

void Wipe(std::wstring& text) {
  // SecureZeroMemory overwrites the characters in place before clear(), which empties the string
  // but keeps its buffer.
  SecureZeroMemory(text.data(), text.size() * sizeof(wchar_t));
  text.clear();
}

struct DialogState {
  std::string result;
  ScopedFont bold;
};

void OnLogin(HWND dialog, DialogState& state) {
  std::wstring user = FieldText(dialog, kCredentialsUserId);
  // An empty user name keeps the dialog open: it warns, moves the focus back to the field and
  // returns without EndDialog.
  if (user.empty()) {
    MessageBoxW(dialog, kUserMissing, kCredentialsDialogTitle, MB_OK | MB_ICONEXCLAMATION);
    SetFocus(GetDlgItem(dialog, kCredentialsUserId));
    return;
  }
  std::wstring password = FieldText(dialog, kCredentialsPasswordId);
  state.result = CredentialsText(ToWindows1252(user), ToWindows1252(password));
  Wipe(password);
  Wipe(user);
  EndDialog(dialog, IDOK);
}

void OnInit(HWND dialog, DialogState& state) {
  // The font handle is kept in DialogState, which lives longer than the dialog, because the prompt
  // control goes on using the handle WM_SETFONT gave it. If creation fails, the prompt keeps the
  // dialog font.
  state.bold.Reset(CreateFontW(kBoldFontHeight, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, kFontFace));
  if (state.bold) {
    SendDlgItemMessageW(dialog, kCredentialsPromptId, WM_SETFONT, reinterpret_cast<WPARAM>(state.bold.Get()), FALSE);
  }
  SendDlgItemMessageW(dialog, kCredentialsUserId, EM_LIMITTEXT, kProxyUserMax, 0);
  SendDlgItemMessageW(dialog, kCredentialsPasswordId, EM_LIMITTEXT, kProxyPasswordMax, 0);
  SetFocus(GetDlgItem(dialog, kCredentialsUserId));
}

INT_PTR CALLBACK CredentialsDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    // Only WM_INITDIALOG carries the state. Messages that come before it read a null pointer from
    // DWLP_USER and are left unhandled.
    SetWindowLongPtrW(dialog, DWLP_USER, lparam);
    OnInit(dialog, *reinterpret_cast<DialogState*>(lparam));
    return FALSE;  // the focus is set
  }
  auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (message != WM_COMMAND || state == nullptr) return FALSE;
  // IDOK comes from the Login button, and from Enter because Login is the default push button.
  if (LOWORD(wparam) == IDOK) {
    OnLogin(dialog, *state);
    return TRUE;
  }
  if (LOWORD(wparam) == IDCANCEL) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

DialogTemplate BuildCredentialsDialog(const std::string& title) {
  const std::vector<DialogItem> items = {
      {SS_LEFT, 5, 5, 220, 25, kCredentialsPromptId, kStaticClass, kPromptLine + FromWindows1252(title)},
      {BS_GROUPBOX, 5, 30, 215, 45, kNoId, kButtonClass, L"Benutzerdaten"},
      {SS_RIGHT, 10, 42, 60, 10, kNoId, kStaticClass, L"Benutzername:"},
      {ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 75, 40, 140, 13, kCredentialsUserId, kEditClass, L""},
      {SS_LEFT, 10, 58, 60, 10, kNoId, kStaticClass, L"Passwort:"},
      {ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 75, 56, 140, 13, kCredentialsPasswordId, kEditClass, L""},
      {BS_DEFPUSHBUTTON | WS_TABSTOP, 95, 80, 60, 15, IDOK, kButtonClass, L"Login"},
      {BS_PUSHBUTTON | WS_TABSTOP, 160, 80, 60, 15, IDCANCEL, kButtonClass, L"Abbrechen"},
  };
  const DWORD style = DS_MODALFRAME | DS_SETFONT | DS_CENTER | DS_SETFOREGROUND | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  // The size is in dialog units. The title is the fixed constant, while the caller's title appears
  // only in the prompt text.
  DialogTemplate dialog(style, 230, 102, kCredentialsDialogTitle, items.size());
  for (const DialogItem& item : items) dialog.Add(item);
  return dialog;
}

}  // namespace

std::string ShowProxyCredentialsDialog(const std::string& title) {
  const DialogTemplate dialog = BuildCredentialsDialog(title);
  DialogState state;
  // The template stays alive as a local until the modal loop returns, and `state` is only touched
  // by the dialog procedure during that call.
  const INT_PTR chosen = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.Get(), nullptr,
                                                 CredentialsDialogProc, reinterpret_cast<LPARAM>(&state));
  // Only IDOK returns the text. Cancel, the close box (which sends IDCANCEL) and a failed dialog
  // creation all give an empty string.
  return chosen == IDOK ? state.result : std::string();
}

std::string ProxyCredentialsDialog::Ask(const std::string& title) {
  // An empty hook is skipped. A session that is ending gets an empty answer without showing any
  // dialog.
  if (session_ending_ && session_ending_()) return {};
  if (hide_status_) hide_status_();
  return ShowProxyCredentialsDialog(title);
}

}  // namespace orv
