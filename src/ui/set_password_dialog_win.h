#pragma once
// The master's Set Password dialog: one edit line, prefilled with the
// current session password, and the buttons Set Password and Cancel; modal,
// top-most, centred, skinned, captioned with the given title.
//
// Threads: any thread with no window of its own in the way (the
// collaboration window's action worker).
#include <cstddef>
#include <string>

namespace orv {

inline constexpr int kSetPasswordEdit = 1002;

// Shows the dialog until Set Password or Cancel. Set Password writes the
// edit's text (at most `most` characters) into `typed` and returns true;
// Cancel, Escape and the close box return false.
bool AskSessionPassword(const std::string& title, const std::string& current, std::size_t most, std::string& typed);

}  // namespace orv
