/*
 * Builds, lays out and fills the chat page. CreateChatPage makes the history, input and Send
 * controls under fixed IDs, and LayoutChatPage moves them on a resize. AppendChatEntry writes
 * formatted entries into the history at a character count the caller keeps, and ReadChatInput
 * copies out the input's text. The counter must match what the history holds, since each entry's
 * insertion point comes from it.
 */
#include "ui/chat_page_win.h"

#include <richedit.h>

#include <vector>

#include "collab/chat_message.h"
#include "text/text_catalog.h"
#include "ui/dialog_kit_win.h"

namespace orv {
namespace {

constexpr int kInputHeight = 19;
constexpr int kSendWidth = 63, kSendHeight = 26;

void SetFormat(HWND history, bool bold, LONG twips, COLORREF colour) {
  CHARFORMATA format = {};
  format.cbSize = sizeof(format);
  format.dwMask = CFM_FACE | CFM_SIZE | CFM_BOLD | CFM_COLOR;
  format.dwEffects = bold ? CFE_BOLD : 0;
  format.yHeight = twips;
  format.crTextColor = colour;
  lstrcpynA(format.szFaceName, "Tahoma", LF_FACESIZE);
  SendMessageA(history, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
}

// Inserts at the selection; the inserted characters counted as the control
// counts them (CR LF two).
void Insert(HWND history, std::int64_t& counter, const std::string& text) {
  SendMessageA(history, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  counter += static_cast<std::int64_t>(text.size());
}

}  // namespace

void CreateChatPage(HWND page, HFONT font) {
  AddControl(page,
             {L"RichEdit", WS_VISIBLE | WS_VSCROLL | WS_BORDER | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0, 0, 570,
              430, kChatHistory},
             "");
  HWND input = AddControl(page,
                          {L"Edit", WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN | ES_AUTOHSCROLL | ES_AUTOVSCROLL,
                           0, 435, 500, kInputHeight, kChatInput},
                          "");
  if (input && font) SendMessageW(input, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SendMessageW(input, EM_LIMITTEXT, kChatInputMax, 0);
  HWND send = AddControl(
      page, {L"Button", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 505, 432, kSendWidth, kSendHeight, kChatSend},
      LookupText("BUTSEND"));
  if (send && font) SendMessageW(send, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

void LayoutChatPage(HWND page, int width, int height) {
  MoveWindow(GetDlgItem(page, kChatHistory), 0, 0, width, height - 30, TRUE);
  // The input line sits 25 pixels above the bottom and is 70 narrower than the page, leaving room
  // for the button. At 570 x 460 this gives input y 435 and button x 505, y 432, as CreateChatPage
  // placed them.
  MoveWindow(GetDlgItem(page, kChatInput), 0, height - 25, width - 70, kInputHeight, TRUE);
  MoveWindow(GetDlgItem(page, kChatSend), width - 65, height - 28, kSendWidth, kSendHeight, TRUE);
}

void AppendChatEntry(HWND history, std::int64_t& counter, const std::string* name, COLORREF colour,
                     const std::string& text) {
  if (!history) return;
  // The selection goes to the counted end, so an entry follows the last one even after the user
  // has clicked elsewhere in the history.
  const auto at = static_cast<LPARAM>(counter);
  SendMessageA(history, EM_SETSEL, static_cast<WPARAM>(at), at);
  if (name) {
    SetFormat(history, true, 180, colour);
    Insert(history, counter, *name + ": ");
  }
  // The format is set again before the text, so the name's bold and colour stop at the name.
  SetFormat(history, false, 170, RGB(0, 0, 0));
  Insert(history, counter, text + "\r\n");
  SendMessageA(history, EM_SCROLLCARET, 0, 0);
}

std::string ReadChatInput(HWND input) {
  // One byte past kChatInputMax leaves room for the terminator, so the longest input the edit's
  // limit allows is read whole.
  std::vector<char> text(kChatInputMax + 1, '\0');
  const int length = GetWindowTextA(input, text.data(), static_cast<int>(text.size()));
  return std::string(text.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
}

}  // namespace orv
