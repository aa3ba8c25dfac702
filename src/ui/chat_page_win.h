#pragma once
// The chat page of the collaboration window: the history (a first-
// generation rich edit, read-only), the input line and the Send button.
//
// Threads: the collaboration window's thread, for its own page.
#include <windows.h>

#include <cstdint>
#include <string>

namespace orv {

// The page's controls.
inline constexpr int kChatHistory = 1001;
inline constexpr int kChatInput = 1002;
inline constexpr int kChatSend = 1003;

// Makes the page's controls in `page` (570 x 460 at first) with the page's
// font for the input line. No history when the rich edit library is absent.
void CreateChatPage(HWND page, HFONT font);
// The history fills the page above the input line, which keeps to the
// bottom; the Send button keeps to the bottom right corner.
void LayoutChatPage(HWND page, int width, int height);

// Appends an entry at `counter` (characters inserted so far) and advances
// it: with a name, "name: " in bold Tahoma 9 points of `colour`, then the
// text in Tahoma 8.5 points black and CR LF.
void AppendChatEntry(HWND history, std::int64_t& counter, const std::string* name, COLORREF colour,
                     const std::string& text);

// The input line's text, at most 2,500 bytes.
std::string ReadChatInput(HWND input);

}  // namespace orv
