#pragma once
// Base64 with the standard alphabet and "=" padding, no line breaks.

#include <string>
#include <string_view>

#include "base/byte_io.h"

namespace orv {

std::string Base64Encode(ByteView bytes);

// Skips carriage returns and line feeds; stops at the first "=" or any other
// character outside the alphabet. Bits of an incomplete last group that do
// not make a whole byte are dropped.
Bytes Base64Decode(std::string_view text);

}  // namespace orv
