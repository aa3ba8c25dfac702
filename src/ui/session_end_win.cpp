/*
 * Builds the two top-most modal windows of a session's end: the "session ended" notice with its
 * logo and link buttons, and the termination warning with three choices. Both use one window
 * procedure, which finds the caller's stack-held EndDialog through the window's user data, stored
 * at WM_NCCREATE. RunModal pumps messages until WM_DESTROY sets the dialog's done flag, and the
 * recorded command becomes the answer. ConfirmEndOfSession decides whether the warning is asked at
 * all. Link buttons open only what LinkAddress accepts.
 */
#include "ui/session_end_win.h"

#include <shellapi.h>

#include <string>

#include "base/scoped_handle_win.h"
#include "base/trace.h"
#include "settings/branding_settings.h"
#include "settings/logo_bitmap_win.h"
#include "text/text_catalog.h"
#include "ui/rr_button_state.h"
#include "ui/rr_button_win.h"
#include "ui/session_end_rules.h"
#include "ui/skin_win.h"

namespace orv {

namespace {

constexpr wchar_t kEndedClass[] = L"OrvSessionEnded";
constexpr wchar_t kTerminationClass[] = L"OrvTerminationWarning";
// Ids 1001 to 1003 are reused by both windows, so red_label 1001 means the heading in either one,
// and 1003 ends either window.
constexpr int kEndedText = 1001, kEndedHint = 1002, kEndedClose = 1003, kLogo = 9050, kUrlLink = 1100,
              kProviderLink = 1101;
constexpr int kWarnText = 1001, kWarnOtherMaster = 1002, kWarnTerminate = 1003, kWarnCancel = 1004;
constexpr COLORREF kAlertRed = RGB(200, 0, 0);

std::wstring Wide(const std::string& text) {
  std::wstring wide;
  // A first call with no buffer returns the needed length, which is 0 for empty text or a failed
  // conversion and then gives an empty string.
  const int length = MultiByteToWideChar(1252, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return wide;
  wide.resize(static_cast<std::size_t>(length));
  MultiByteToWideChar(1252, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

HWND Child(HWND parent, const wchar_t* kind, const std::wstring& text, DWORD style, int x, int y, int w, int h, int id,
           HFONT font) {
  // A child window's control id travels in the HMENU argument.
  HWND child = CreateWindowExW(0, kind, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  if (child && font) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return child;
}

// One modal window: its state, its fonts and the answer.
struct EndDialog {
  // Stays 0 when the window is closed from its close box or by a quit message.
  int result = 0;  // the command that ended it
  bool done = false;
  COLORREF text_colour = 0;
  int red_label = 0;  // the one label in red
  ScopedFont fonts[3];
  ScopedBitmap logo;
};

EndDialog* DialogOf(HWND window) { return reinterpret_cast<EndDialog*>(GetWindowLongPtrW(window, GWLP_USERDATA)); }

void OpenLink(const std::string& host) {
  const std::string address = LinkAddress(host);
  if (address.empty()) {
    Trace("session-ended window: link not opened, not a plain web address");
    return;
  }
  ShellExecuteA(nullptr, "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

LRESULT CALLBACK EndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Messages that come before WM_NCCREATE find no dialog and go to the default procedure below.
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(window, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
  }
  EndDialog* dialog = DialogOf(window);
  if (!dialog) return DefWindowProcW(window, message, wparam, lparam);
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wparam);
      if (id == kUrlLink) {
        OpenLink(Branding().url.Str());
      } else if (id == kProviderLink) {
        OpenLink(Branding().app_provider.Str());
      } else if (id == kEndedClose || id == kWarnOtherMaster || id == kWarnTerminate || id == kWarnCancel) {
        dialog->result = id;
        DestroyWindow(window);
      }
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wparam);
      SetBkMode(dc, TRANSPARENT);
      // Labels are drawn transparent on the skin brush; the one whose id matches red_label is
      // drawn in red.
      SetTextColor(dc,
                   GetDlgCtrlID(reinterpret_cast<HWND>(lparam)) == dialog->red_label ? kAlertRed : dialog->text_colour);
      return reinterpret_cast<LRESULT>(SkinBackgroundBrush());
    }
    case WM_DESTROY:
      // Ends the RunModal loop.
      dialog->done = true;
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

bool RegisterEndClass(const wchar_t* name) {
  WNDCLASSW window_class = {};
  window_class.lpfnWndProc = EndProc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
  window_class.hbrBackground = SkinBackgroundBrush();
  window_class.lpszClassName = name;
  // Registering the class again fails with ERROR_CLASS_ALREADY_EXISTS, which counts as success, so
  // the windows can be shown more than once.
  return RegisterClassW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// A centred, top-most window whose client area has the size given.
HWND MakeCentred(const wchar_t* window_class, const std::string& caption, int width, int height, EndDialog& dialog) {
  if (!RegisterEndClass(window_class)) return nullptr;
  constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  RECT outer = {0, 0, width, height};
  // Grows the rectangle by caption and border, so a 300 by 310 request gives a client area of
  // exactly 300 by 310.
  AdjustWindowRectEx(&outer, kStyle, FALSE, WS_EX_TOPMOST);
  const int w = outer.right - outer.left, h = outer.bottom - outer.top;
  return CreateWindowExW(WS_EX_TOPMOST, window_class, Wide(caption).c_str(), kStyle,
                         (GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2, w, h,
                         nullptr, nullptr, GetModuleHandleW(nullptr), &dialog);
}

void RunModal(HWND window, EndDialog& dialog) {
  ApplySkinnedFrame(window);
  ShowWindow(window, SW_SHOW);
  BringToForeground(window);
  MSG message;
  while (!dialog.done) {
    if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
      // The thread is asked to end (its other window went, e.g. the session
      // bar on the loop's close message): the caller's loop must see it too.
      PostQuitMessage(static_cast<int>(message.wParam));
      DestroyWindow(window);
      break;
    }
    // Gives Tab movement between WS_TABSTOP controls; a message it handles is not dispatched
    // again.
    if (IsDialogMessageW(window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void MakeLink(HWND window, int id, const std::string& text, int x, int y, int w, int h, HFONT font) {
  HWND link = CreateRRButton(window, id, text.c_str(), x, y, w, h, WS_VISIBLE | WS_TABSTOP, 0, FALSE, FALSE);
  if (!link) return;
  SendMessageW(link, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SendMessageW(link, kRrSetCursor, 0, reinterpret_cast<LPARAM>(LinkCursor()));
  SendMessageW(link, kRrSetLookOverride, kRrLookFlat, 0);
  SendMessageW(link, kRrSetFaceColour, SkinBackgroundColour(), 0);
  SendMessageW(link, kRrSetTextColour, RGB(0, 0, 255), 0);
  SendMessageW(link, kRrSetHotTextColour, RGB(0, 0, 255), 0);
  SendMessageW(link, kRrSetPressedTextColour, RGB(255, 0, 0), 0);
}

}  // namespace

// Blocks the calling thread until the notice is closed; the outcome is not reported.
void ShowSessionEndedWindow() {
  const BrandingSettings& branding = Branding();
  EndDialog dialog;
  dialog.text_colour = branding.frame_text_colour;
  dialog.red_label = kEndedText;
  HWND window = MakeCentred(kEndedClass, AppTitle(), 300, 310, dialog);
  if (!window) {
    Trace("session-ended window: could not be created");
    return;
  }
  const HICON icon =
      static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"ICO_ORVALO", IMAGE_ICON, 32, 32, LR_SHARED));
  SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  // Sizes 12, 8 and 9: the heading, the hint and "Powered by" link, and the address link.
  dialog.fonts[0].Reset(MakeDialogFont(12, true));
  dialog.fonts[1].Reset(MakeDialogFont(8, true));
  dialog.fonts[2].Reset(MakeDialogFont(9, true));
  Child(window, L"STATIC", Wide(LookupText("SESSIONENDED")), SS_CENTER, 10, 30, 280, 40, kEndedText,
        dialog.fonts[0].Get());

  // The logo on the window's own background; its silver pixels are left out.
  const ScopedBitmap source = LoadLogoBitmap();
  // Without a logo, no picture control is made and the space stays empty.
  if (source) {
    // dialog.logo keeps the redrawn copy alive for as long as the window shows it.
    dialog.logo.Reset(DrawBitmapTransparent(nullptr, source.Get(), 0, 0, RGB(192, 192, 192), SkinBackgroundColour()));
    HWND picture = Child(window, L"STATIC", L"", SS_BITMAP | SS_CENTERIMAGE, 75, 70, 150, 110, kLogo, nullptr);
    SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(dialog.logo.Get()));
  }
  // A non-empty branded end message replaces the catalogue's TERMHINT text.
  const std::string hint = branding.end_message.Empty() ? LookupText("TERMHINT") : branding.end_message.Str();
  Child(window, L"STATIC", Wide(hint), SS_CENTER, 10, 190, 280, 25, kEndedHint, dialog.fonts[1].Get());
  Child(window, L"BUTTON", Wide(LookupText("BUTCLOSE")), BS_PUSHBUTTON | WS_TABSTOP, 100, 230, 100, 30, kEndedClose,
        nullptr);
  MakeSkinnedButton(window, kEndedClose);
  InitRRButtonClass();
  MakeLink(window, kUrlLink, branding.url.Str(), 50, 265, 200, 15, dialog.fonts[2].Get());
  if (ShowPoweredBy(branding.url.Str(), branding.app_provider.Str())) {
    MakeLink(window, kProviderLink, "Powered by " + branding.product_name.Str(), 100, 290, 200, 12,
             dialog.fonts[1].Get());
  }
  Trace("session-ended window: shown");
  RunModal(window, dialog);
  Trace("session-ended window: closed");
}

TerminationChoice AskTermination() {
  EndDialog dialog;
  dialog.text_colour = Branding().frame_text_colour;
  dialog.red_label = kWarnText;
  HWND window = MakeCentred(kTerminationClass, AppTitle(), 500, 150, dialog);
  if (!window) {
    Trace("termination warning: could not be created; the session stays");
    // A window that cannot be made counts as Cancel, so the session keeps running.
    return TerminationChoice::kCancel;
  }
  dialog.fonts[0].Reset(MakeDialogFont(9, true));
  const HFONT font = dialog.fonts[0].Get();
  Child(window, L"STATIC", Wide(LookupText("TERMWARNING")), 0, 10, 20, 380, 50, kWarnText, font);
  // The three buttons lie on one row: 50+180 ends at 230, 240+140 at 380 and 390+100 at 490,
  // leaving 10-pixel gaps inside the 500-pixel client area.
  const struct {
    int id;
    const char* key;
    int x, w;
  } buttons[] = {{kWarnOtherMaster, "BUTTERMOTHER", 50, 180},
                 {kWarnTerminate, "BUTTERMSESSION", 240, 140},
                 {kWarnCancel, "BUTCANCEL", 390, 100}};
  for (const auto& b : buttons) {
    Child(window, L"BUTTON", Wide(LookupText(b.key)), BS_PUSHBUTTON | WS_TABSTOP, b.x, 100, b.w, 30, b.id, font);
    MakeSkinnedButton(window, b.id);
  }
  Trace("termination warning: shown");
  RunModal(window, dialog);
  if (dialog.result == kWarnTerminate) return TerminationChoice::kTerminate;
  if (dialog.result == kWarnOtherMaster) return TerminationChoice::kOtherMaster;
  // A result of 0, from the close box or a quit message, also lands here.
  return TerminationChoice::kCancel;
}

bool ConfirmEndOfSession(bool is_master, int member_count, const std::function<void()>& show_collaboration) {
  // Nothing is asked with two members or fewer, or when this side is not the master: member_count
  // 2 returns true at once, and 3 with is_master asks the warning.
  if (member_count <= 2 || !is_master) return true;
  switch (AskTermination()) {
    case TerminationChoice::kTerminate:
      return true;
    case TerminationChoice::kOtherMaster:
      // The session stays; the collaboration window is offered instead, when a callback was given.
      if (show_collaboration) show_collaboration();
      return false;
    case TerminationChoice::kCancel:
      return false;
  }
  // Reached only for a value outside the three cases.
  return false;
}

}  // namespace orv
