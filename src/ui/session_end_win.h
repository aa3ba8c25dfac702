#pragma once
// The windows at the end of a session: the session-ended window and the
// termination warning a master of a session with several participants sees.
// Both are modal (each runs its own message loop on the calling thread) and
// top-most; texts and colours come from the branded copy.
#include <windows.h>

#include <functional>

namespace orv {

// Returns when the window is closed. The links open with the shell in a
// normal window and leave the window open.
void ShowSessionEndedWindow();

enum class TerminationChoice { kTerminate, kOtherMaster, kCancel };
// The termination warning; the close box counts as Cancel.
TerminationChoice AskTermination();
// Whether ending here may go ahead: a master whose end would end a session
// of more than two members is asked first; everyone else ends at once. The
// choice of another master brings up the collaboration window through
// `show_collaboration` (may be empty) and ends nothing.
bool ConfirmEndOfSession(bool is_master, int member_count, const std::function<void()>& show_collaboration);

}  // namespace orv
