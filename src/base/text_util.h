#pragma once
// Small text helpers shared by the portable core. Texts are byte strings
// (Windows-1252); only ASCII letters are case-folded.

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// Left-to-right, non-overlapping replacement of every occurrence of `from`.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// Removes leading and trailing blanks (spaces only).
std::string_view TrimBlanks(std::string_view text);

std::string ToUpperAscii(std::string_view text);
bool EqualsIgnoreCaseAscii(std::string_view a, std::string_view b);

// The value of the leading decimal digits of text (0 when there are none),
// saturated at cap.
std::uint64_t LeadingDigitsValue(std::string_view text, std::uint64_t cap);

// LeadingDigitsValue as a signed 32-bit number, saturated at its maximum.
std::int32_t LeadingNumber(std::string_view text);

// The text from the start up to the first blank (or all of it).
std::string_view UpToBlank(std::string_view text);

}  // namespace orv
