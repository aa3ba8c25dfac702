#pragma once
// The windows at the end of a session: the session-ended window and the
// termination warning a master of a session with several participants sees.
// Both are modal (each runs its own message loop on the calling thread) and
// top-most; texts and colours come from the branded copy.
#include <windows.h>

namespace orv {

// Returns when the window is closed. The links open with the shell in a
// normal window and leave the window open.
void ShowSessionEndedWindow();

enum class TerminationChoice { kTerminate, kOtherMaster, kCancel };
// The termination warning; the close box counts as Cancel.
TerminationChoice AskTermination();

}  // namespace orv
