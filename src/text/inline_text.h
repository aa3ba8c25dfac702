#pragma once
// Six short texts that older call sites (the overwrite question of the file
// transfer and the host session bar) carry in the program itself, each in up
// to six languages. They are shown as they are: no placeholders, no ampersand
// or line-break handling.

#include <cstdint>
#include <string_view>

namespace orv {

inline constexpr int kInlineLanguageCount = 6;  // English, German, French, Italian, Polish, Dutch

// The text of `number` for inline language index 1..6 (see
// InlineLanguageIndexFor); English where that language has no own text or the
// index is out of range, the empty text for an unknown number. The Polish texts
// are Windows-1250 bytes, all others Windows-1252.
std::string_view BuiltInText(std::int32_t number, int language_index);

}  // namespace orv
