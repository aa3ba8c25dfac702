/*
 * Takes the system default language straight from Windows as a LANGID.
 */
#include "text/language_id.h"

#include <windows.h>

namespace orv {

std::uint16_t SystemDefaultLanguageId() { return static_cast<std::uint16_t>(GetSystemDefaultLangID()); }

}  // namespace orv
