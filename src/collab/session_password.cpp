/*
 * Trims blanks from the typed password and then caps it at the field's length.
 */
#include "collab/session_password.h"

#include "base/text_util.h"

namespace orv {

std::string SessionPasswordFromInput(std::string_view typed) {
  const std::string_view trimmed = TrimBlanks(typed);
  return std::string(trimmed.substr(0, kSessionPasswordMost));
}

}  // namespace orv
