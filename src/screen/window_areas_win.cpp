/*
 * Answers three questions about the Windows desktop in screen coordinates: the area of the window
 * under a point together with its top-level window, where the user's focus is (the caret, else the
 * active window, else the foreground window), and whether a window has any visible region.
 * GetAncestor and GetGUIThreadInfo are looked up in user32 once at run time, and each caller has a
 * fallback for when a lookup fails.
 */
#include "screen/window_areas_win.h"

#include <algorithm>

#include "base/scoped_handle_win.h"

namespace orv {
namespace {

using GetAncestorFn = HWND(WINAPI*)(HWND, UINT);
using GetGuiThreadInfoFn = BOOL(WINAPI*)(DWORD, GUITHREADINFO*);

struct WindowFunctions {
  GetAncestorFn get_ancestor = nullptr;
  GetGuiThreadInfoFn get_gui_thread_info = nullptr;
};

// The lookup runs once, on the first call; either pointer stays null if its export is not found.
const WindowFunctions& Functions() {
  static const WindowFunctions functions = [] {
    const HMODULE user32 = SystemLibrary("user32.dll");
    return WindowFunctions{SystemFunction<GetAncestorFn>(user32, "GetAncestor"),
                           SystemFunction<GetGuiThreadInfoFn>(user32, "GetGUIThreadInfo")};
  }();
  return functions;
}

ScreenRect FromRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

ScreenRect Union(const ScreenRect& a, const ScreenRect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// Without GetAncestor only the immediate parent is found.
HWND RootOf(HWND window) {
  if (Functions().get_ancestor) return Functions().get_ancestor(window, GA_ROOT);
  return GetParent(window);
}

std::optional<ScreenRect> WindowRect(HWND window) {
  RECT r;
  if (!window || !GetWindowRect(window, &r)) return std::nullopt;
  return FromRect(r);
}

// Only a blinking caret counts; its client rectangle is mapped to screen coordinates, grown by
// kCaretMargin and clamped into `screen`.
std::optional<ScreenRect> CaretArea(const GUITHREADINFO& info, const ScreenRect& screen) {
  if (!(info.flags & GUI_CARETBLINKING) || !info.hwndCaret) return std::nullopt;
  POINT corners[2] = {{info.rcCaret.left, info.rcCaret.top}, {info.rcCaret.right, info.rcCaret.bottom}};
  MapWindowPoints(info.hwndCaret, nullptr, corners, 2);
  const auto low = [](LONG value, std::int32_t limit) { return std::max<std::int32_t>(value, limit); };
  const auto high = [](LONG value, std::int32_t limit) { return std::min<std::int32_t>(value, limit); };
  return ScreenRect{low(corners[0].x - kCaretMargin, screen.left), low(corners[0].y - kCaretMargin, screen.top),
                    high(corners[1].x + kCaretMargin, screen.right), high(corners[1].y + kCaretMargin, screen.bottom)};
}

}  // namespace

// Joining the child with its root makes a point on a control yield the whole top-level window.
std::optional<ScreenRect> WindowAreaAt(POINT point) {
  const HWND window = WindowFromPoint(point);
  std::optional<ScreenRect> area = WindowRect(window);
  if (!area) return std::nullopt;
  const HWND root = RootOf(window);
  if (root && root != window) {
    if (const auto root_area = WindowRect(root)) area = Union(*area, *root_area);
  }
  return area;
}

// Each step falls back to the next: caret, then active window, then the foreground window itself.
std::optional<ScreenRect> FocusArea(const ScreenRect& screen) {
  const HWND foreground = GetForegroundWindow();
  if (!foreground) return std::nullopt;
  GUITHREADINFO info = {};
  info.cbSize = sizeof(info);
  const auto get_info = Functions().get_gui_thread_info;
  if (get_info && get_info(GetWindowThreadProcessId(foreground, nullptr), &info)) {
    if (const auto caret = CaretArea(info, screen)) return caret;
    if (const auto active = WindowRect(info.hwndActive)) return active;
  }
  return WindowRect(foreground);
}

// If the DC, the region or the system-region query fails, the window counts as showing; an empty
// clip box means it is fully covered.
bool ShowsOnScreen(HWND window) {
  if (!window || !IsWindowVisible(window)) return false;
  const ScopedWindowDc dc = ScopedWindowDc::WholeWindowOf(window);
  const ScopedRegion region(CreateRectRgn(0, 0, 0, 0));
  if (!dc || !region || GetRandomRgn(dc.Get(), region.Get(), SYSRGN) != 1) return true;
  RECT box;
  return GetRgnBox(region.Get(), &box) != NULLREGION;
}

}  // namespace orv
