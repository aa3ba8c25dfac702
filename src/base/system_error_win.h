#pragma once
// The system's own wording of an error code (GetLastError's), for messages
// that show or report a failure. Any thread.

#include <windows.h>

#include <string>

namespace orv {

// The text of `code` in the system's language and code page, without the
// line break at its end; "Error <code>" when the system has none.
std::string SystemErrorText(DWORD code);

// SystemErrorText(GetLastError()).
std::string LastErrorText();

}  // namespace orv
