#pragma once
// The multilingual text table: one block of Windows-1252 text, one row per
// line ("KEY;English;German;French;Turkish;Italian;Spanish;Norwegian;Slovak"),
// parsed once into a fixed grid of cells and then only read.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// Splits a source block into lines at CR LF. A final CR LF ends the last line
// and does not start another one.
std::vector<std::string_view> SplitTableLines(std::string_view source);

// Splits one line into its ";"-separated fields. A double quote switches
// quoting on and off and stays part of the field, so a quoted ";" is text.
std::vector<std::string_view> SplitTableFields(std::string_view line);

class LanguageTable {
 public:
  static constexpr int kRows = 351;
  static constexpr int kColumns = 9;  // key, then eight languages
  static constexpr int kKeyColumn = 0;
  static constexpr int kEnglishColumn = 1;

  LanguageTable();

  // Replaces the whole table by the rows of source. Refuses (and leaves every
  // cell empty) a source with more lines than the table has rows.
  bool Parse(std::string_view source);

  // The empty text for a cell outside the grid.
  std::string_view Cell(int row, int column) const;

  // The first row whose key equals key, ignoring ASCII case; -1 if none.
  // Every row is searched, so the empty key finds the header (row 0).
  int FindRow(std::string_view key) const;

 private:
  using Row = std::array<std::string, kColumns>;

  void Clear();
  void StoreLine(int row, std::string_view line);

  std::vector<Row> rows_;
};

// Column 1..8 of the table for a Windows language id: German, French, Italian
// and Spanish systems get their own column, every other system English.
int LanguageColumnFor(std::uint16_t langid);

// Index 1..6 into the built-in texts (English, German, French, Italian,
// Polish, Dutch) for a Windows language id; English for every other system.
int InlineLanguageIndexFor(std::uint16_t langid);

// What a lookup does to a cell before returning it: fills in %1..%3 (an absent
// argument leaves its placeholder), expands the 0x85 ellipsis to "...", makes
// every ampersand a doubled one (so a control shows it instead of taking it as
// a mnemonic prefix; an already doubled one stays doubled) and turns "$CR"
// into CR LF. The last three also act on what the arguments brought in.
std::string ApplyLookupRules(std::string text, std::optional<std::string_view> first = {},
                             std::optional<std::string_view> second = {}, std::optional<std::string_view> third = {});

}  // namespace orv
