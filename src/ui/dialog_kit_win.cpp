/*
 * Converts between Windows-1252 text and the wide strings the W functions take, builds an empty
 * in-memory dialog template, places child controls and sizes windows in pixels, measures dialog
 * units for a font, loads named icons and wipes secret text. WindowText1252 reads a window's text
 * through a wide buffer, narrows it, then zeroes the wide copy; SetWindowText1252 and AddControl
 * widen their text first. SetClientSize works on a live window, since it measures that window's
 * frame.
 */
#include "ui/dialog_kit_win.h"

namespace orv {

namespace {

constexpr UINT kWindows1252 = 1252;
// More than any frame takes from a window's size.
constexpr int kFrameAllowance = 200;

}  // namespace

std::wstring WideFrom1252(std::string_view text) {
  if (text.empty()) return {};
  // Each byte of a single-byte code page becomes one wide character, so the input's length is
  // enough; a result of 0 (failure) leaves an empty string.
  std::wstring wide(text.size(), L'\0');
  const int n = MultiByteToWideChar(kWindows1252, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                    static_cast<int>(wide.size()));
  wide.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return wide;
}

std::string NarrowTo1252(std::wstring_view text) {
  if (text.empty()) return {};
  // The buffer holds twice the wide length; characters with no Windows-1252 form are written as
  // "?", and a result of 0 gives an empty string.
  std::string narrow(text.size() * 2, '\0');
  const int n = WideCharToMultiByte(kWindows1252, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                                    static_cast<int>(narrow.size()), "?", nullptr);
  narrow.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return narrow;
}

std::string WindowText1252(HWND window) {
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  // The extra slot takes the terminator GetWindowTextW writes; the string is then cut to the count
  // actually copied, so text that shrank between the two calls is not padded with zeros.
  std::wstring wide(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(window, wide.data(), length + 1);
  wide.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
  std::string text = NarrowTo1252(wide);
  // The wide copy is zeroed because the text may be a password; the narrowed copy returned is the
  // caller's to wipe.
  Wipe(wide);
  return text;
}

void SetWindowText1252(HWND window, std::string_view text) { SetWindowTextW(window, WideFrom1252(text).c_str()); }

// The words follow DLGTEMPLATE's order: style, extended style, control count, position and size,
// then one zero word each for menu, class and caption.
EmptyDialogTemplate::EmptyDialogTemplate(DWORD style, DWORD extended_style) {
  const auto dword = [this](DWORD value) {
    words_.push_back(LOWORD(value));
    words_.push_back(HIWORD(value));
  };
  dword(style);
  dword(extended_style);
  words_.push_back(0);                              // no controls
  for (int i = 0; i < 4; ++i) words_.push_back(0);  // x, y, cx, cy: set in pixels later
  words_.push_back(0);                              // no menu
  words_.push_back(0);                              // the standard dialog class
  words_.push_back(0);                              // the caption is set later
}

HWND AddControl(HWND dialog, const ControlPlace& place, std::string_view text) {
  // A child window takes its control id through the menu parameter; WS_CHILD is always added to
  // the given style.
  return CreateWindowExW(0, place.window_class, WideFrom1252(text).c_str(), place.style | WS_CHILD, place.x, place.y,
                         place.width, place.height, dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(place.id)),
                         GetModuleHandleW(nullptr), nullptr);
}

void SetClientSize(HWND window, int width, int height, bool centre) {
  // The frame is measured on a window at least as large as asked for: on a
  // smaller one (a new dialog is 0 x 0) the client area is clipped to
  // nothing and the frame would seem smaller than it is.
  SetWindowPos(window, nullptr, 0, 0, width + kFrameAllowance, height + kFrameAllowance,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT outer = {}, inner = {};
  GetWindowRect(window, &outer);
  GetClientRect(window, &inner);
  // The frame's thickness is the window rectangle less the client rectangle (whose left and top
  // are 0): asked 400 wide, a 600-wide window with a 584-wide client gives 400 + 600 - 584 = 416.
  const int outer_width = width + (outer.right - outer.left) - inner.right;
  const int outer_height = height + (outer.bottom - outer.top) - inner.bottom;
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  int x = 0, y = 0;
  if (centre) {
    // Centred on the primary screen; on a screen smaller than the window x or y goes negative.
    x = (GetSystemMetrics(SM_CXSCREEN) - outer_width) / 2;
    y = (GetSystemMetrics(SM_CYSCREEN) - outer_height) / 2;
  } else {
    flags |= SWP_NOMOVE;
  }
  SetWindowPos(window, nullptr, x, y, outer_width, outer_height, flags);
}

DialogUnits::DialogUnits(HFONT font) {
  const ScopedWindowDc dc = ScopedWindowDc::ClientOf(nullptr);
  // Without a DC, or below when a measurement fails or is zero, base_ keeps its default.
  if (!dc) return;
  ScopedSelection selected;
  if (font) selected = ScopedSelection(dc.Get(), font);
  TEXTMETRICW metrics = {};
  SIZE letters = {};
  static constexpr wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  if (GetTextMetricsW(dc.Get(), &metrics) && GetTextExtentPoint32W(dc.Get(), kLetters, 52, &letters) &&
      letters.cx > 0 && metrics.tmHeight > 0) {
    // The average letter width is the 52 letters' extent over 52, rounded half up: cx 364 gives
    // 364 / 26 = 14, then (14 + 1) / 2 = 7.
    base_ = {(letters.cx / 26 + 1) / 2, metrics.tmHeight};
  }
}

ScopedIcon LoadNamedIcon(const wchar_t* name, int size) {
  return ScopedIcon(static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), name, IMAGE_ICON, size, size, 0)));
}

void Wipe(std::string& text) {
  // SecureZeroMemory zeroes the size() bytes in a way that is not optimised away before clear
  // empties the string.
  SecureZeroMemory(text.data(), text.size());
  text.clear();
}

void Wipe(std::wstring& text) {
  SecureZeroMemory(text.data(), text.size() * sizeof(wchar_t));
  text.clear();
}

}  // namespace orv
