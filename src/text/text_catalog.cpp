/*
 * Implements TextCatalog over a LanguageTable, plus the process-wide catalog behind the free
 * functions. A lookup chooses the language column once through ChooseOnce, finds the key's row,
 * falls back to English for a blank cell and passes the text through ApplyLookupRules. ByNumber
 * turns a status-message number into a key and looks that up; Inline reads the built-in texts by
 * an index chosen once in the same way. The process catalog is a function-local static that reads
 * SystemDefaultLanguageId.
 */
#include "text/text_catalog.h"

#include <array>
#include <cstddef>
#include <utility>

#include "base/text_util.h"
#include "text/inline_text.h"
#include "text/language_id.h"

// Generated at build time from language_table.txt.
extern const unsigned char kLanguageTableData[];
// EmbeddedLanguageTable uses this as the view's length, so the block needs no terminator.
extern const std::size_t kLanguageTableDataSize;

namespace orv {

namespace {

struct NumberedKey {
  std::int32_t number;
  std::string_view key;
};

// Status-message numbers that older call sites still pass instead of keys.
constexpr std::array<NumberedKey, 6> kNumberedKeys{{
    {10, "WRONGSESSION"},
    {31, "CONNECTINGSESSION"},
    {32, "CONNECTINGEVENTS"},
    {33, "CLIENTINFO"},
    {35, "CONNLOST"},
    {36, "SHUTTINGDOWN"},
}};

// Numbers not listed, such as 0, 34 or negatives, give nullopt and so the empty text from
// ByNumber.
std::optional<std::string_view> KeyForNumber(std::int32_t number) {
  for (const NumberedKey& entry : kNumberedKeys) {
    if (entry.number == number) return entry.key;
  }
  return std::nullopt;
}

// A chosen value is never 0, so 0 marks "not chosen yet". Racing threads
// store the same value, so no ordering is needed.
template <typename Choose>
int ChooseOnce(std::atomic<int>& slot, Choose choose) {
  int value = slot.load(std::memory_order_relaxed);
  // While the slot holds 0 each call recomputes; once a value is stored, later calls only load it.
  if (value == 0) {
    value = choose();
    slot.store(value, std::memory_order_relaxed);
  }
  return value;
}

TextCatalog& ProcessCatalog() {
  // Built on the first call to any of the free functions below; C++ makes that first construction
  // thread-safe.
  static TextCatalog catalog(&SystemDefaultLanguageId);
  return catalog;
}

}  // namespace

TextCatalog::TextCatalog(std::function<std::uint16_t()> language_id_source)
    : language_id_source_(std::move(language_id_source)) {}

bool TextCatalog::Parse(std::string_view source) { return table_.Parse(source); }

std::string TextCatalog::Lookup(std::string_view key, std::optional<std::string_view> first,
                                std::optional<std::string_view> second, std::optional<std::string_view> third) const {
  // Chosen before the key is searched, so even a lookup of an unknown key fixes the language.
  const int column = Column();
  const int row = table_.FindRow(key);
  if (row < 0) return {};
  std::string_view text = table_.Cell(row, column);
  // A cell of only blanks counts as empty; the English cell is then used as it is, even if it is
  // blank too.
  if (TrimBlanks(text).empty()) text = table_.Cell(row, LanguageTable::kEnglishColumn);
  return ApplyLookupRules(std::string(text), first, second, third);
}

std::string TextCatalog::ByNumber(std::int32_t number) const {
  const std::optional<std::string_view> key = KeyForNumber(number);
  return key ? Lookup(*key) : std::string();
}

std::string TextCatalog::Inline(std::int32_t number) const { return std::string(BuiltInText(number, InlineIndex())); }

int TextCatalog::Column() const {
  return ChooseOnce(column_, [this] { return LanguageColumnFor(LanguageId()); });
}

int TextCatalog::InlineIndex() const {
  return ChooseOnce(inline_index_, [this] { return InlineLanguageIndexFor(LanguageId()); });
}

// With no source, 0 is returned: sublanguage 0 matches no range, so both maps give English.
std::uint16_t TextCatalog::LanguageId() const { return language_id_source_ ? language_id_source_() : std::uint16_t{0}; }

std::string_view EmbeddedLanguageTable() {
  return std::string_view(reinterpret_cast<const char*>(kLanguageTableData), kLanguageTableDataSize);
}

// False, leaving the catalog empty, when the block has more lines than the table has rows.
bool ParseLanguageTable() { return ProcessCatalog().Parse(EmbeddedLanguageTable()); }

std::string LookupText(std::string_view key, std::optional<std::string_view> first,
                       std::optional<std::string_view> second, std::optional<std::string_view> third) {
  return ProcessCatalog().Lookup(key, first, second, third);
}

std::string TextByNumber(std::int32_t number) { return ProcessCatalog().ByNumber(number); }

std::string InlineText(std::int32_t number) { return ProcessCatalog().Inline(number); }

}  // namespace orv
