#pragma once
// Where the view draws the showing side's pointer: the 20 x 20 marker
// centred on the remote position mapped into the client area. Scroll mode
// moves it by the scroll position; zoom mode scales it by client / remote,
// the inverse of MapToRemote (view_geometry.h), so the marker sits on the
// pixel a click there would hit.
//
// Thread-safety: pure functions.
#include "screen/dirty_list.h"
#include "view/view_geometry.h"

namespace orv {

inline constexpr int kMarkerSide = 20;

// The client point of remote pixel `remote_point`; (-1, -1) without a
// remote screen or client area, or outside modes 1 and 2.
ViewPoint MarkerPoint(ViewMode mode, ViewPoint remote_point, ViewSize client, ViewSize remote, ViewPoint scroll);

// The marker's box around a client point (right and bottom exclusive).
ScreenRect MarkerBox(ViewPoint at);

}  // namespace orv
