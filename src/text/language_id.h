#pragma once
// The system's default language as a Windows language id (LANGID): the value
// the texts choose their language from. Each platform file defines it.

#include <cstdint>

namespace orv {

std::uint16_t SystemDefaultLanguageId();

}  // namespace orv
