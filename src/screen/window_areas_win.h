#pragma once
// The screen areas that window activity points at: the top-level window
// under a point, the area around the caret or the active window, and
// whether a window shows anything at all. Rectangles are in screen
// coordinates, as GetWindowRect gives them (right and bottom just outside).
//
// Threads: any; GetAncestor and GetGUIThreadInfo are looked up once.
#include <windows.h>

#include <optional>

#include "screen/dirty_list.h"

namespace orv {

inline constexpr int kCaretMargin = 30;

// The window under `point` together with its root window (the union of both
// rectangles); nullopt when there is no window there.
std::optional<ScreenRect> WindowAreaAt(POINT point);

// Where keyboard input shows: the caret's rectangle grown by 30 pixels on
// every side (kept inside `screen`) while the caret blinks, else the active
// window of the foreground thread, else the foreground window; nullopt
// without a foreground window.
std::optional<ScreenRect> FocusArea(const ScreenRect& screen);

// False when the window is hidden or its visible region is empty (covered
// or minimised); a region that cannot be read counts as visible, so that a
// change is marked rather than lost.
bool ShowsOnScreen(HWND window);

}  // namespace orv
