#pragma once
// The two session-information dialogs: the one at the start (a bare "/info")
// and the one at the end ("/infoend"). Both ask for one line of text that the
// user log keeps and the relay is told; modal, top-most, centred, skinned.
//
// Threads: the main thread (command-line parsing and the end sequence).
#include <string>

namespace orv {

enum class SessionInfoMoment { kStart, kEnd };

// Shows the dialog until OK or Cancel. OK writes the edit's text into `text`
// and returns true; Cancel (also Escape and the close box) leaves `text` as
// it was and returns false.
bool AskSessionInfoText(SessionInfoMoment moment, std::string& text);

}  // namespace orv
