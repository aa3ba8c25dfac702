#pragma once
// The settings text of a branded copy: "key = value" lines separated by CR LF.
// Pure functions over byte strings (Windows-1252); any thread.
//
// Rules: a lone LF does not end a line; a line is examined only when more text
// follows its CR LF, so the text's last line is never read; everything from
// the first "//" of a line on is a comment; keys are compared without regard
// to case; the first matching line counts; "$CR" in a value becomes CR LF.

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// The value of `key` (given in lower case) in `text`, trimmed of blanks; the
// default when the key is missing or its value is empty.
std::string SettingValue(std::string_view text, std::string_view key, std::string_view default_value);

// A decimal number, rounded to the nearest whole number (halves away from
// zero) and kept within the signed 32-bit range. Text that does not begin with
// a number reads as 0; the number ends at the first character that cannot
// continue it ("12abc" is 12).
std::int32_t SettingNumber(std::string_view value);

// A colour written as hexadecimal digits after any leading "#" characters,
// taken as the 32-bit Windows colour value itself (0000FF is pure red). Text
// that is not hexadecimal, or a value beyond 32 bits, reads as 0 (black).
std::uint32_t SettingColour(std::string_view value);

std::string ToLowerAscii(std::string_view text);

}  // namespace orv
