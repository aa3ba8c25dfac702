/*
 * Parses the text block into the fixed grid of LanguageTable, maps a Windows language id to a
 * table column or a built-in text index, and rewrites a cell's text before it is shown. Parse
 * clears the grid, splits the source into CR LF lines and each trimmed line into at most kColumns
 * fields; lookups then only read cells by row and column. Both language maps share ValueFor, which
 * splits the id into primary language and sublanguage and looks them up in its own range list.
 */
#include "text/language_table.h"

#include <algorithm>
#include <utility>

#include "base/text_util.h"

namespace orv {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// One primary language and the sublanguage range that maps to value; no entry matches sublanguage
// 0.
struct LanguageRange {
  std::uint16_t primary;          // low 10 bits of a LANGID
  std::uint16_t max_sublanguage;  // sublanguages 1..max share the entry
  int value;
};

// The column for each language the table is shown in; the rest read English.
constexpr std::array<LanguageRange, 4> kColumnRanges{{
    {0x07, 5, 2},   // German
    {0x0C, 5, 3},   // French
    {0x10, 2, 5},   // Italian
    {0x0A, 21, 6},  // Spanish
}};

// Built-in text indexes, not table columns: Italian is column 5 but index 4, and Polish and Dutch
// have an index but no column.
constexpr std::array<LanguageRange, 5> kInlineRanges{{
    {0x07, 5, 2},  // German
    {0x0C, 5, 3},  // French
    {0x10, 2, 4},  // Italian
    {0x15, 1, 5},  // Polish
    {0x13, 2, 6},  // Dutch
}};

constexpr int kEnglish = 1;

template <std::size_t N>
int ValueFor(const std::array<LanguageRange, N>& ranges, std::uint16_t langid) {
  // A LANGID keeps the primary language in its low 10 bits and the sublanguage above them: 0x0807
  // gives primary 0x07 and sublanguage 2, which falls in German's 1..5.
  const std::uint16_t primary = langid & 0x3FF;
  const std::uint16_t sublanguage = langid >> 10;
  for (const LanguageRange& range : ranges) {
    // Sublanguage 0 never matches, so 0x0007 reads English, as does any primary language not
    // listed, such as 0x3FF from 0xFFFF.
    if (range.primary == primary && sublanguage >= 1 && sublanguage <= range.max_sublanguage) return range.value;
  }
  return kEnglish;
}

std::string ReplaceIfGiven(std::string text, std::string_view placeholder, std::optional<std::string_view> argument) {
  if (!argument) return text;
  return ReplaceAll(text, placeholder, *argument);
}

}  // namespace

// Each line is a view into source, so source must outlive the result; an empty source yields no
// lines, and a lone LF stays inside its line.
std::vector<std::string_view> SplitTableLines(std::string_view source) {
  std::vector<std::string_view> lines;
  while (!source.empty()) {
    const std::size_t end = source.find(kLineEnd);
    if (end == std::string_view::npos) {
      lines.push_back(source);
      break;
    }
    lines.push_back(source.substr(0, end));
    source.remove_prefix(end + kLineEnd.size());
  }
  return lines;
}

// The result always holds at least one field: an empty line gives one empty field, and "K;;x"
// gives "K", "" and "x".
std::vector<std::string_view> SplitTableFields(std::string_view line) {
  std::vector<std::string_view> fields;
  bool quoting = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') {
      quoting = !quoting;
    } else if (line[i] == ';' && !quoting) {
      fields.push_back(line.substr(start, i - start));
      start = i + 1;
    }
  }
  // The text after the last unquoted ';' is the final field, even when it is empty.
  fields.push_back(line.substr(start));
  return fields;
}

LanguageTable::LanguageTable() : rows_(kRows) {}

bool LanguageTable::Parse(std::string_view source) {
  Clear();
  const std::vector<std::string_view> lines = SplitTableLines(source);
  // Checked after Clear, so a refused source leaves every cell empty rather than keeping the
  // previous table.
  if (lines.size() > rows_.size()) return false;
  // Line n fills row n even when it is blank, so a blank line keeps its row and the rows after it
  // keep their numbers.
  for (std::size_t row = 0; row < lines.size(); ++row) StoreLine(static_cast<int>(row), TrimBlanks(lines[row]));
  return true;
}

std::string_view LanguageTable::Cell(int row, int column) const {
  // This also catches FindRow's -1, so Cell(FindRow(key), column) is the empty text for an unknown
  // key.
  if (row < 0 || row >= kRows || column < 0 || column >= kColumns) return {};
  return rows_[row][column];
}

int LanguageTable::FindRow(std::string_view key) const {
  for (int row = 0; row < kRows; ++row) {
    if (EqualsIgnoreCaseAscii(rows_[row][kKeyColumn], key)) return row;
  }
  return -1;
}

void LanguageTable::Clear() {
  for (Row& row : rows_) {
    for (std::string& cell : row) cell.clear();
  }
}

void LanguageTable::StoreLine(int row, std::string_view line) {
  // A blank line leaves its row as Clear left it, with every cell empty.
  if (line.empty()) return;
  const std::vector<std::string_view> fields = SplitTableFields(line);
  // Fields past kColumns are dropped; a short line leaves the rest of its row empty.
  const std::size_t count = std::min<std::size_t>(fields.size(), kColumns);
  for (std::size_t column = 0; column < count; ++column) rows_[row][column] = std::string(fields[column]);
}

int LanguageColumnFor(std::uint16_t langid) { return ValueFor(kColumnRanges, langid); }

int InlineLanguageIndexFor(std::uint16_t langid) { return ValueFor(kInlineRanges, langid); }

std::string ApplyLookupRules(std::string text, std::optional<std::string_view> first,
                             std::optional<std::string_view> second, std::optional<std::string_view> third) {
  // Arguments go in first, so the ellipsis, ampersand and $CR rules also rewrite the text they
  // bring in.
  text = ReplaceIfGiven(std::move(text), "%1", first);
  text = ReplaceIfGiven(std::move(text), "%2", second);
  text = ReplaceIfGiven(std::move(text), "%3", third);
  text = ReplaceAll(text, "\x85", "...");
  // Collapsing before doubling makes every run end doubled: "a && b" becomes "a & b" and then "a
  // && b" again, and "&&&" becomes "&&" and then "&&&&".
  text = ReplaceAll(text, "&&", "&");
  text = ReplaceAll(text, "&", "&&");
  return ReplaceAll(text, "$CR", "\r\n");
}

}  // namespace orv
