#pragma once
// What the program's own dialogs share: texts of the language table
// (Windows-1252) shown through the wide functions, a dialog built from an
// empty in-memory template whose controls are then placed in pixels, and the
// named icons of the program's resources.
//
// Threads: any window's thread, for its own windows.

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/scoped_handle_win.h"

namespace orv {

std::wstring WideFrom1252(std::string_view text);
std::string NarrowTo1252(std::wstring_view text);

// A window's or control's text as Windows-1252; the caller wipes a password.
std::string WindowText1252(HWND window);
void SetWindowText1252(HWND window, std::string_view text);

// A dialog template without controls: the dialog procedure creates them in
// pixels (dialog units would scale with the font) and sizes the dialog.
class EmptyDialogTemplate {
 public:
  EmptyDialogTemplate(DWORD style, DWORD extended_style);
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  std::vector<WORD> words_;
};

// One child control at pixel coordinates of the dialog's client area.
struct ControlPlace {
  const wchar_t* window_class;
  DWORD style;  // WS_CHILD is added
  int x, y, width, height;
  int id;
};
HWND AddControl(HWND dialog, const ControlPlace& place, std::string_view text);

// Sizes the window so that its client area is width x height, whatever frame
// it has (the system's or the skinned one), and with `centre` centres it on
// the primary screen; otherwise its top-left corner stays.
void SetClientSize(HWND window, int width, int height, bool centre);

// Dialog units of a window whose text is in `font`, as the system measures
// them for a dialog with that font: a horizontal unit is a quarter of the
// font's average letter width, a vertical one an eighth of its height.
class DialogUnits {
 public:
  explicit DialogUnits(HFONT font);
  int X(int units) const { return MulDiv(units, base_.cx, 4); }
  int Y(int units) const { return MulDiv(units, base_.cy, 8); }

 private:
  SIZE base_{6, 13};  // the usual 8-point dialog font, when nothing can be measured
};

// An icon resource of the program by name, at its own size when `size` is
// 0; empty when the program has none of that name.
ScopedIcon LoadNamedIcon(const wchar_t* name, int size = 0);

// Overwrites a text that held a secret before it goes.
void Wipe(std::string& text);
void Wipe(std::wstring& text);

}  // namespace orv
