/*
 * Checks the table parser, the two language maps, the lookup rules and TextCatalog, first on small
 * hand-made sources and then on the embedded table. Most tests are arrays of cases run in a loop,
 * each case naming itself in the failure message. Catalogs are built with FixedLanguage so a test
 * sets the system language instead of reading it; only the last test uses the real system
 * language, comparing the process catalog with one built the same way.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_util.h"
#include "text/language_id.h"
#include "text/language_table.h"
#include "text/text_catalog.h"

namespace orv {
namespace {

using Arg = std::optional<std::string_view>;

// Each of these ids has sublanguage 1 in its upper bits, e.g. 0x0407 is primary 0x07 with
// sublanguage 1.
constexpr std::uint16_t kEnglishUs = 0x0409;
constexpr std::uint16_t kGerman = 0x0407;
constexpr std::uint16_t kFrench = 0x040C;
constexpr std::uint16_t kItalian = 0x0410;
constexpr std::uint16_t kTurkish = 0x041F;
constexpr std::uint16_t kPolish = 0x0415;
constexpr std::uint16_t kDutch = 0x0413;

// A language source that always answers langid, so the catalog's choice of column and built-in
// index is fixed by the test.
std::function<std::uint16_t()> FixedLanguage(std::uint16_t langid) {
  return [langid] { return langid; };
}

// count CR LF-terminated lines keyed K0, K1, and so on, so Lines(kRows) fills every row and one
// more line is refused.
std::string Lines(int count) {
  std::string source;
  for (int i = 0; i < count; ++i) source += "K" + std::to_string(i) + ";text\r\n";
  return source;
}

// ---- Parsing ---------------------------------------------------------------

struct CellCase {
  // Printed when the case fails.
  const char* what;
  std::string_view source;
  // Row and column read after parsing; 351 is one past the last row.
  int row;
  int column;
  std::string_view expected;
};

// Each case parses its source into a fresh table and reads one cell, covering quoting, short and
// long lines, trimming, blank lines and which line ends count.
TEST(LanguageTableParse, ExtractsFields) {
  const CellCase kCases[] = {
      {"plain field", "KEY;one;two", 0, 2, "two"},
      {"quoted ; is text, quotes stay", "K;\"a;b\";c", 0, 1, "\"a;b\""},
      {"field after a quoted ;", "K;\"a;b\";c", 0, 2, "c"},
      {"doubled quote stays doubled", "K;\"say \"\"hi\"\"\";x", 0, 1, "\"say \"\"hi\"\"\""},
      {"field after doubled quotes", "K;\"say \"\"hi\"\"\";x", 0, 2, "x"},
      {"unclosed quote runs to the end", "K;\"a;b", 0, 1, "\"a;b"},
      {"line with fewer fields", "K;only", 0, 2, ""},
      {"last column of a short line", "K;only", 0, 8, ""},
      {"empty field", "K;;x", 0, 1, ""},
      {"tenth field is not stored", "K;1;2;3;4;5;6;7;8;9", 0, 8, "8"},
      {"blanks around the line removed", "  K;1;x  ", 0, 2, "x"},
      {"key after leading blanks", "  K;1;x  ", 0, 0, "K"},
      {"blanks inside a field kept", "K; 1 ;x", 0, 1, " 1 "},
      {"empty line leaves an empty row", "A;1\r\n\r\nB;2\r\n", 1, 0, ""},
      {"row after an empty line", "A;1\r\n\r\nB;2\r\n", 2, 1, "2"},
      {"blank-only line is an empty row", "A;1\r\n   \r\nB;2", 1, 0, ""},
      {"last line without CR LF", "A;1\r\nB;2", 1, 1, "2"},
      {"lone LF does not end a line", "A;1\nB;2", 0, 1, "1\nB"},
      {"cell outside the grid", "A;1", 351, 0, ""},
  };
  for (const CellCase& c : kCases) {
    LanguageTable table;
    // A parse failure stops the test here, since the cell check would be meaningless.
    ASSERT_TRUE(table.Parse(c.source)) << c.what;
    EXPECT_EQ(table.Cell(c.row, c.column), c.expected) << c.what;
  }
}

// ALPHA appears twice, so the earlier row must win; the header line has an empty key, so the empty
// key finds row 0.
TEST(LanguageTableParse, FindsFirstRowIgnoringCase) {
  LanguageTable table;
  ASSERT_TRUE(table.Parse(";Englisch\r\nALPHA;1\r\nBETA;2\r\nALPHA;3\r\n"));
  EXPECT_EQ(table.FindRow("alpha"), 1);
  EXPECT_EQ(table.FindRow("Beta"), 2);
  EXPECT_EQ(table.FindRow(""), 0);
  // A key that no row holds gives -1.
  EXPECT_EQ(table.FindRow("GAMMA"), -1);
}

// 351 lines fill rows 0..350; 352 lines make Parse refuse and empty the grid that the first parse
// had filled.
TEST(LanguageTableParse, TakesAtMostOneLinePerRow) {
  LanguageTable table;
  ASSERT_TRUE(table.Parse(Lines(LanguageTable::kRows)));
  EXPECT_EQ(table.FindRow("K350"), 350);

  EXPECT_FALSE(table.Parse(Lines(LanguageTable::kRows + 1)));
  EXPECT_EQ(table.FindRow("K0"), -1) << "a refused source leaves the table empty";
  EXPECT_EQ(table.Cell(0, 1), "");
}

// ---- Language choice ----------------------------------------------------------

TEST(LanguageChoice, MapsLanguageIds) {
  // Expected table column and built-in index for one LANGID.
  struct Case {
    std::uint16_t langid;
    int column;
    int inline_index;
  };
  // Spanish sublanguages reach 21 (0x540A is sublanguage 21, 0x580A is 22 and reads English);
  // Spanish has a column but no built-in index, Polish and Dutch the reverse; ids with sublanguage
  // 0 or an unlisted primary read English in both.
  const Case kCases[] = {
      {0x0407, 2, 2}, {0x0807, 2, 2}, {0x0C07, 2, 2}, {0x1007, 2, 2}, {0x1407, 2, 2}, {0x1807, 1, 1},
      {0x040C, 3, 3}, {0x080C, 3, 3}, {0x140C, 3, 3}, {0x180C, 1, 1}, {0x0410, 5, 4}, {0x0810, 5, 4},
      {0x0C10, 1, 1}, {0x040A, 6, 1}, {0x0C0A, 6, 1}, {0x2C0A, 6, 1}, {0x540A, 6, 1}, {0x580A, 1, 1},
      {0x0415, 1, 5}, {0x0815, 1, 1}, {0x0413, 1, 6}, {0x0813, 1, 6}, {0x041F, 1, 1}, {0x0414, 1, 1},
      {0x041B, 1, 1}, {0x0409, 1, 1}, {0x0809, 1, 1}, {0x0000, 1, 1}, {0x0007, 1, 1}, {0xFFFF, 1, 1},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(LanguageColumnFor(c.langid), c.column) << std::hex << c.langid;
    EXPECT_EQ(InlineLanguageIndexFor(c.langid), c.inline_index) << std::hex << c.langid;
  }
}

// The source counts its calls and answers German only the first time, so German from both lookups
// shows it was asked once; the zero count after Parse shows parsing does not ask.
TEST(LanguageChoice, IsMadeOnceAtFirstUse) {
  int asked = 0;
  TextCatalog catalog([&asked] { return ++asked == 1 ? kGerman : kEnglishUs; });
  ASSERT_TRUE(catalog.Parse(";Englisch;Deutsch\r\n"));
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(catalog.Lookup(""), "Deutsch");
  EXPECT_EQ(catalog.Lookup(""), "Deutsch");
  EXPECT_EQ(asked, 1);
}

// ---- Lookup rules ---------------------------------------------------------------

TEST(LookupRules, ReplaceInOrder) {
  // Cases for ApplyLookupRules on its own, without a table.
  struct Case {
    const char* what;
    std::string_view text;
    Arg first, second, third;
    std::string_view expected;
  };
  // An absent argument keeps its placeholder while an empty one removes it; the last case shows
  // the later rules acting on an argument.
  const Case kCases[] = {
      {"arguments", "%1/%2/%3/%1", "a", "b", "c", "a/b/c/a"},
      {"absent argument keeps placeholder", "%1 %2", {}, "b", {}, "%1 b"},
      {"empty argument removes placeholder", "[%1]", "", {}, {}, "[]"},
      {"ellipsis character", "wait \x85", {}, {}, {}, "wait ..."},
      {"single ampersand doubled", "a & b", {}, {}, {}, "a && b"},
      {"doubled ampersand stays doubled", "a && b", {}, {}, {}, "a && b"},
      {"three ampersands", "&&&", {}, {}, {}, "&&&&"},
      {"line break marker", "a$CRb$CR", {}, {}, {}, "a\r\nb\r\n"},
      {"rules act on arguments", "<%1>", "x&y$CRz\x85", {}, {}, "<x&&y\r\nz...>"},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(ApplyLookupRules(std::string(c.text), c.first, c.second, c.third), c.expected) << c.what;
}

// German is chosen: the blank-only German cell of BLANK and the missing German cell of EMPTY both
// give the English text, which still passes through the rules, so "&" becomes "&&".
TEST(Lookup, BlankCellFallsBackToEnglish) {
  TextCatalog catalog(FixedLanguage(kGerman));
  ASSERT_TRUE(catalog.Parse(";Englisch;Deutsch\r\nBLANK;Blank &;   ;x\r\nEMPTY;Empty;\r\n"));
  EXPECT_EQ(catalog.Lookup("BLANK"), "Blank &&");
  EXPECT_EQ(catalog.Lookup("EMPTY"), "Empty");
}

// Before Parse every cell is empty: the empty key still finds row 0 but its text is empty, other
// keys find no row, and number 10 maps to a key that is not found, so all three yield the empty
// text.
TEST(Lookup, BeforeParseYieldsEmptyText) {
  TextCatalog catalog(FixedLanguage(kEnglishUs));
  EXPECT_EQ(catalog.Lookup(""), "");
  EXPECT_EQ(catalog.Lookup("BUTOK", "a"), "");
  EXPECT_EQ(catalog.ByNumber(10), "");
}

// ---- The real table -------------------------------------------------------------

struct RealLookupCase {
  // Printed when the case fails.
  const char* what;
  std::uint16_t langid;
  std::string_view key;
  Arg first, second, third;
  std::string_view expected;
};

// Lookups against the embedded table; each case builds and parses its own catalog so it can set a
// different language.
TEST(RealTable, LookupEdgeCases) {
  // OVERWRITEDATE keeps %4..%6 because only three arguments exist, STATUSBAR fills its
  // placeholders out of order, and the Swiss German id 0x0807 shares the German column.
  const RealLookupCase kCases[] = {
      {"mixed-case key", kEnglishUs, "masterSelected", "Bob", {}, {}, "Bob has been selected as master."},
      {"unknown key with arguments", kEnglishUs, "NOSUCHKEY", "a", "b", "c", ""},
      {"Turkish system reads English", kTurkish, "SHUTTINGDOWN", {}, {}, {}, "Application is shutting down ..."},
      {"ellipsis", kEnglishUs, "PLEASEWAIT", {}, {}, {}, "Please wait ..."},
      {"single ampersand doubled", kEnglishUs, "CLEANINGTERM", {}, {}, {}, "Cleaning up && terminating ..."},
      {"argument with & and $CR",
       kEnglishUs,
       "MASTERSELECTED",
       "A&B$CRC",
       {},
       {},
       "A&&B\r\nC has been selected as master."},
      {"quoted cell keeps its quotes",
       kEnglishUs,
       "FILENOTREADY",
       {},
       {},
       {},
       "\"The file you requested is not ready for download; it's still being uploaded to the server.\""},
      {"caller's placeholders stay", kEnglishUs, "OVERWRITEDATE", "a", "b", "c",
       "Do you want to overwrite the file \r\na, b, size %5 bytes\r\n with\r\n c, %4 , size %6 bytes?"},
      {"line breaks around an argument",
       kEnglishUs,
       "OVERWRITE",
       "f.txt",
       "remote",
       {},
       "The file: \r\nf.txt\r\nalready exists on the remote system. Do you want to overwrite it?"},
      {"arguments out of order", kEnglishUs, "STATUSBAR", "1", "2", "3", "Online: 2 - Offline: 1 - Busy: 3"},
      {"two arguments", kEnglishUs, "CONNSTATUS", "ok", "5", {}, "Connection: ok, Rate: 5"},
      {"empty key, English", kEnglishUs, "", {}, {}, {}, "Englisch"},
      {"empty key, German", kGerman, "", {}, {}, {}, "Deutsch"},
      {"empty key, Swiss German", 0x0807, "", {}, {}, {}, "Deutsch"},
  };
  for (const RealLookupCase& c : kCases) {
    TextCatalog catalog(FixedLanguage(c.langid));
    // Parsing is repeated for each case because the catalog's language is fixed at construction.
    ASSERT_TRUE(catalog.Parse(EmbeddedLanguageTable()));
    EXPECT_EQ(catalog.Lookup(c.key, c.first, c.second, c.third), c.expected) << c.what;
  }
}

// The stored cell already holds "&&", so the rules collapse it and double it back instead of
// producing a run of three or more.
TEST(RealTable, NewInfoCustKeepsItsDoubledAmpersand) {
  TextCatalog catalog(FixedLanguage(kEnglishUs));
  ASSERT_TRUE(catalog.Parse(EmbeddedLanguageTable()));
  const std::string text = catalog.Lookup("NEWINFOCUST");
  EXPECT_NE(text.find("see && control"), std::string::npos) << text;
  EXPECT_EQ(text.find("&&&"), std::string::npos) << text;
}

// Reads the raw German cell in column 2 and checks that lookup replaces its ellipsis character and
// changes nothing else; the last check shows German, not English, was chosen.
TEST(RealTable, GermanShuttingDownExpandsItsEllipsis) {
  TextCatalog catalog(FixedLanguage(kGerman));
  ASSERT_TRUE(catalog.Parse(EmbeddedLanguageTable()));
  const LanguageTable& table = catalog.Table();
  const std::string_view german = table.Cell(table.FindRow("SHUTTINGDOWN"), 2);
  ASSERT_NE(german.find('\x85'), std::string_view::npos) << "the German cell carries the ellipsis character";
  const std::string text = catalog.Lookup("SHUTTINGDOWN");
  EXPECT_EQ(text, ReplaceAll(german, "\x85", "..."));
  EXPECT_EQ(text.find('\x85'), std::string::npos);
  EXPECT_NE(text, "Application is shutting down ...");
}

// A key beyond row 300 must still resolve, and SHUTTINGDOWN and SCMCONNERR each appear twice:
// lookup returns the first row's English text, which differs from the second's.
TEST(RealTable, LastRowsAndDuplicateKeysResolve) {
  TextCatalog catalog(FixedLanguage(kEnglishUs));
  ASSERT_TRUE(catalog.Parse(EmbeddedLanguageTable()));
  const LanguageTable& table = catalog.Table();
  EXPECT_GT(table.FindRow("GLOBALUSERLOGININFO"), 300);
  EXPECT_NE(catalog.Lookup("globaluserlogininfo"), "");
  for (std::string_view key : {"SHUTTINGDOWN", "SCMCONNERR"}) {
    std::vector<int> rows;
    // Scans every row by exact key to find both occurrences, independently of FindRow.
    for (int row = 0; row < LanguageTable::kRows; ++row)
      if (table.Cell(row, 0) == key) rows.push_back(row);
    ASSERT_EQ(rows.size(), 2u) << key;
    EXPECT_EQ(table.FindRow(key), rows[0]) << key;
    EXPECT_EQ(catalog.Lookup(key), ApplyLookupRules(std::string(table.Cell(rows[0], 1)))) << key;
    EXPECT_NE(catalog.Lookup(key), ApplyLookupRules(std::string(table.Cell(rows[1], 1)))) << key;
  }
}

// Cells exactly as stored, before any lookup rule: placeholders, $CR, the ellipsis byte, single
// and doubled ampersands, and surrounding and doubled quotes, which the parser keeps.
TEST(RealTable, TellingRowsAsStored) {
  struct Case {
    std::string_view key;
    int column;
    std::string_view text;
  };
  const Case kCases[] = {
      {"MASTERSELECTED", 1, "%1 has been selected as master."},
      {"CONNSTATUS", 1, "Connection: %1, Rate: %2"},
      {"STATUSBAR", 1, "Online: %2 - Offline: %1 - Busy: %3"},
      {"ALLOWCTLFOR", 1, "Allow control for %1"},
      {"OVERWRITE", 1, "The file: $CR%1$CRalready exists on the %2 system. Do you want to overwrite it?"},
      {"OVERWRITEDATE", 1,
       "Do you want to overwrite the file $CR%1, %2, size %5 bytes$CR with$CR %3, %4 , size %6 bytes?"},
      {"USERNAMEPWD", 1,
       "OPTIONAL: Change your displayed username for this session (informational only). $CRIf the session "
       "is password-protected, enter the password."},
      {"TERMWARNING", 1,
       "You are the Master of a multi-user Session. If you terminate the program, the session will also "
       "terminate. $CRDo you wish to close the program?"},
      {"SHUTTINGDOWN", 1, "Application is shutting down \x85"},
      {"PLEASEWAIT", 1, "Please wait \x85"},
      {"CLEANINGTERM", 1, "Cleaning up & terminating ..."},
      {"APPFILTERTASKBAR", 1, "Share taskbar & start menu"},
      {"NEWINFOCUST", 1,
       "After the customer has entered the session number and clicked 'Connect', you will be able to see "
       "&& control your customer's computer. If you want to show your own screen to your customer, please "
       "choose 'Presentation' on the left side."},
      {"FILENOTREADY", 1,
       "\"The file you requested is not ready for download; it's still being uploaded to the server.\""},
      {"SCMNOINTERACTIVE", 1, "Service is not set as interactive service."},
      {"SCMNOINTERACTIVE", 2, "\"Dienst ist nicht als \"\"Interaktiv\"\" markiert.\""},
      {"CONNERR", 1,
       "Connection could not be established. Please check your internet connection and software firewall "
       "blacklist, or send file c:\\transfer.log to support."},
      {"BUTLOCK", 1, "Lock (F11)"},
  };
  LanguageTable table;
  ASSERT_TRUE(table.Parse(EmbeddedLanguageTable()));
  // Each key is looked up first, so a missing key reads row -1 and fails with the empty text.
  for (const Case& c : kCases) EXPECT_EQ(table.Cell(table.FindRow(c.key), c.column), c.text) << c.key;
}

// True only for keys made of A-Z and 0-9; the empty key also passes.
bool IsUpperAsciiKey(std::string_view key) {
  for (char ch : key) {
    if (!(ch >= 'A' && ch <= 'Z') && !(ch >= '0' && ch <= '9')) return false;
  }
  return true;
}

// The embedded block ends in CR LF, fits the grid, gives every line exactly nine fields, has the
// header as row 0 and holds 313 distinct keys, each with English and German text.
TEST(RealTable, Structure) {
  const std::string_view source = EmbeddedLanguageTable();
  ASSERT_GE(source.size(), 2u);
  EXPECT_EQ(source.substr(source.size() - 2), "\r\n");
  const std::vector<std::string_view> lines = SplitTableLines(source);
  EXPECT_LE(lines.size(), static_cast<std::size_t>(LanguageTable::kRows));
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(SplitTableFields(TrimBlanks(lines[i])).size(), 9u) << "line " << i;

  LanguageTable table;
  ASSERT_TRUE(table.Parse(source));
  EXPECT_EQ(table.FindRow(""), 0);
  EXPECT_EQ(table.Cell(0, 1), "Englisch");
  EXPECT_EQ(table.Cell(0, 8), "Slovakisch");

  std::set<std::string_view> keys;
  // Row 0 is the header and is skipped; rows left empty by blank or absent lines are skipped as
  // well.
  for (int row = 1; row < LanguageTable::kRows; ++row) {
    const std::string_view key = table.Cell(row, 0);
    if (key.empty()) continue;
    keys.insert(key);
    EXPECT_TRUE(IsUpperAsciiKey(key)) << key;
    EXPECT_FALSE(TrimBlanks(table.Cell(row, 1)).empty()) << key << " English";
    EXPECT_FALSE(TrimBlanks(table.Cell(row, 2)).empty()) << key << " German";
  }
  // The set holds distinct keys, so each duplicated key counts once.
  EXPECT_EQ(keys.size(), 313u);
  for (std::string_view key : {"SELECTEDCLIENTNOTFOUND", "BUTOK", "WRONGSESSION", "CONNLOST", "SCMTITLE",
                               "LOCKREMOTESCREEN", "INTERNALERROR", "GLOBALUSERLOGININFO"})
    EXPECT_TRUE(keys.count(key)) << key;
}

// ---- Numbers and built-in texts ---------------------------------------------------

TEST(RealTable, TextByNumber) {
  // German is chosen so numbers go through the same column as keys: each listed number must give
  // exactly its key's lookup, and every unlisted number, 0 and negatives included, the empty text.
  TextCatalog catalog(FixedLanguage(kGerman));
  ASSERT_TRUE(catalog.Parse(EmbeddedLanguageTable()));
  struct Case {
    std::int32_t number;
    std::string_view key;  // empty: no text
  };
  const Case kCases[] = {{10, "WRONGSESSION"},
                         {31, "CONNECTINGSESSION"},
                         {32, "CONNECTINGEVENTS"},
                         {33, "CLIENTINFO"},
                         {35, "CONNLOST"},
                         {36, "SHUTTINGDOWN"},
                         {0, ""},
                         {34, ""},
                         {99, ""},
                         {-10, ""}};
  for (const Case& c : kCases) {
    const std::string expected = c.key.empty() ? std::string() : catalog.Lookup(c.key);
    EXPECT_EQ(catalog.ByNumber(c.number), expected) << c.number;
    // Also requires each listed key to have non-empty text in the embedded table.
    EXPECT_EQ(expected.empty(), c.key.empty()) << c.number;
  }
}

// Each case asks a fresh catalog for one built-in text in a fixed language; Turkish has no index
// and reads English, and 5 and 0 are numbers with no text.
TEST(InlineTexts, ByLanguage) {
  struct Case {
    std::uint16_t langid;
    std::int32_t number;
    std::string_view text;
  };
  const Case kCases[] = {
      {kEnglishUs, 4, "Cancel"},
      {kEnglishUs, 6, "File transfer"},
      {kEnglishUs, 69, "Yes"},
      {kEnglishUs, 70, "No"},
      {kEnglishUs, 71, "Yes, all"},
      {kEnglishUs, 74, "File transfer is active - therefore, the selected operation currently is not possible."},
      {kGerman, 4, "Abbrechen"},
      {kGerman, 6, "Dateitransfer"},
      {kGerman, 69, "Ja"},
      {kGerman, 70, "Nein"},
      {kGerman, 71, "Ja, alle"},
      {kGerman, 74, "Der Dateitransfer l\xE4uft derzeit, diese Aktion ist daher nicht m\xF6glich."},
      {kFrench, 4, "r\xE9silier"},
      {kItalian, 6, "Trasferimento di file "},
      {kPolish, 6, "Przekazanie faj\xB3"},  // Windows-1250
      {kDutch, 4, "Annuleren"},
      {kDutch, 69, "Yes"},  // no Dutch text: English
      {kTurkish, 4, "Cancel"},
      {kEnglishUs, 5, ""},
      {kGerman, 0, ""},
  };
  for (const Case& c : kCases) {
    TextCatalog catalog(FixedLanguage(c.langid));  // needs no table
    EXPECT_EQ(catalog.Inline(c.number), c.text) << std::hex << c.langid << std::dec << " #" << c.number;
  }
}

// ---- The process catalog ----------------------------------------------------------

TEST(ProcessCatalog, ReadsTheEmbeddedTableInTheSystemLanguage) {
  // Compared with a catalog built the same way, so the test holds in whatever language the machine
  // reports.
  ASSERT_TRUE(ParseLanguageTable());
  TextCatalog reference(&SystemDefaultLanguageId);
  ASSERT_TRUE(reference.Parse(EmbeddedLanguageTable()));
  EXPECT_EQ(LookupText(""), reference.Lookup(""));
  EXPECT_EQ(LookupText("MASTERSELECTED", "Ann"), reference.Lookup("MASTERSELECTED", "Ann"));
  EXPECT_EQ(TextByNumber(35), reference.ByNumber(35));
  EXPECT_EQ(InlineText(6), reference.Inline(6));
  // An unknown key gives the empty text in any language.
  EXPECT_EQ(LookupText("NOSUCHKEY"), "");
}

}  // namespace
}  // namespace orv
