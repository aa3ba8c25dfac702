#pragma once
// Every text the user sees, looked up by key in the language of the system.
//
// Threads: Parse runs once, before any thread that shows texts exists; after
// that every method is const and may be called from any thread without a lock.
// The language is chosen at the first lookup that needs it; two threads that
// choose at the same time compute the same value.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "text/language_table.h"

namespace orv {

class TextCatalog {
 public:
  // language_id_source yields a Windows LANGID; it is asked at most once for
  // the table's column and once for the built-in texts.
  explicit TextCatalog(std::function<std::uint16_t()> language_id_source);

  TextCatalog(const TextCatalog&) = delete;
  TextCatalog& operator=(const TextCatalog&) = delete;

  bool Parse(std::string_view source);

  // The key's text in the chosen language (English where that cell is blank),
  // with the arguments filled in (see ApplyLookupRules); the empty text for an
  // unknown key.
  std::string Lookup(std::string_view key, std::optional<std::string_view> first = {},
                     std::optional<std::string_view> second = {}, std::optional<std::string_view> third = {}) const;

  // The text of a status-message number; the empty text for an unknown number.
  std::string ByNumber(std::int32_t number) const;

  // One of the built-in texts (see BuiltInText); the empty text for an unknown number.
  std::string Inline(std::int32_t number) const;

  const LanguageTable& Table() const { return table_; }

 private:
  int Column() const;
  int InlineIndex() const;
  std::uint16_t LanguageId() const;

  LanguageTable table_;
  std::function<std::uint16_t()> language_id_source_;
  mutable std::atomic<int> column_{0};        // 0 = not chosen yet
  mutable std::atomic<int> inline_index_{0};  // 0 = not chosen yet
};

// The table block compiled into the program.
std::string_view EmbeddedLanguageTable();

// The process's catalog, in the system's default language. ParseLanguageTable
// fills it from the embedded block; it is called once at start-up, and until
// then every lookup yields the empty text.
bool ParseLanguageTable();
std::string LookupText(std::string_view key, std::optional<std::string_view> first = {},
                       std::optional<std::string_view> second = {}, std::optional<std::string_view> third = {});
std::string TextByNumber(std::int32_t number);
std::string InlineText(std::int32_t number);

}  // namespace orv
