#pragma once
// The session password as the master types it in the Set Password dialog.
//
// Portable, stateless; any thread.

#include <cstddef>
#include <string>
#include <string_view>

#include "wire/session_requests.h"

namespace orv {

// The most characters the request's 32-byte field carries (it ends in a
// zero); the dialog's edit line takes no more.
inline constexpr std::size_t kSessionPasswordMost = kShortTextSize - 1;

// Without leading and trailing blanks and cut to kSessionPasswordMost, so
// that what is kept is what travelled.
std::string SessionPasswordFromInput(std::string_view typed);

}  // namespace orv
