/*
 * Turns a Windows error code into the system's message text, or "Error <code>" when there is none.
 */
#include "base/system_error_win.h"

namespace orv {

std::string SystemErrorText(DWORD code) {
  char text[512] = {};
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                sizeof(text), nullptr);
  // A length that fills the buffer is treated as no text.
  if (length >= sizeof(text)) length = 0;
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ')) --length;
  if (length == 0) return "Error " + std::to_string(code);
  return std::string(text, length);
}

std::string LastErrorText() { return SystemErrorText(GetLastError()); }

}  // namespace orv
