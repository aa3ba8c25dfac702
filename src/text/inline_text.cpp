#include "text/inline_text.h"

#include <array>

namespace orv {

namespace {

constexpr int kEnglishIndex = 1;

struct InlineRow {
  std::int32_t number;
  // English, German, French, Italian, Polish, Dutch; empty = use English.
  std::array<std::string_view, kInlineLanguageCount> texts;
};

// Non-ASCII letters are written as byte escapes so the source stays ASCII;
// a string is split after an escape when the next letter is a hex digit.
constexpr std::array<InlineRow, 6> kRows{{
    {4,
     {"Cancel", "Abbrechen",
      "r\xE9"
      "silier",  // e acute (1252)
      "cancellare", "Skasoj", "Annuleren"}},
    {6,
     {"File transfer", "Dateitransfer",
      "Transfert de donn\xE9"
      "es",                      // e acute (1252)
      "Trasferimento di file ",  // the trailing blank is part of the text
      "Przekazanie faj\xB3",     // l with stroke, Windows-1250
      "Bestandtransfer"}},
    {69, {"Yes", "Ja", "", "", "", ""}},
    {70, {"No", "Nein", "", "", "", ""}},
    {71, {"Yes, all", "Ja, alle", "", "", "", ""}},
    {74,
     {"File transfer is active - therefore, the selected operation currently is not possible.",
      "Der Dateitransfer l\xE4"
      "uft derzeit, diese Aktion ist daher nicht m\xF6"
      "glich.",  // a/o umlaut (1252)
      "", "", "", ""}},
}};

}  // namespace

std::string_view BuiltInText(std::int32_t number, int language_index) {
  for (const InlineRow& row : kRows) {
    if (row.number != number) continue;
    const std::string_view english = row.texts[kEnglishIndex - 1];
    if (language_index < 1 || language_index > kInlineLanguageCount) return english;
    const std::string_view text = row.texts[language_index - 1];
    return text.empty() ? english : text;
  }
  return {};
}

}  // namespace orv
