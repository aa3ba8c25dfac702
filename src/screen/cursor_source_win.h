#pragma once
// The Windows pointer as the cursor reporter reads it: the position from
// GetCursorPos relative to the virtual screen, the shape from GetCursorInfo
// (looked up at run time; the standard arrow without it), matched against
// the system's standard cursors 32512..32651 (loaded once), and a custom
// shape's bitmaps read with GetIconInfo and GetDIBits.
//
// Threads: made on any thread; its members are called from the reporter's
// thread only. `capturing` answers whether the capture runs.
#include <functional>
#include <memory>

#include "screen/cursor_reporter.h"

namespace orv {

std::unique_ptr<CursorSource> MakeWindowsCursorSource(std::function<bool()> capturing);

}  // namespace orv
