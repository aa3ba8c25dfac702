/*
 * Checks the session-number rules through tables of field texts and their expected results. The
 * tables cover the five-digit range, the server-list check, the cleaning of pasted line breaks,
 * the trimming and cutting of credentials, the alias fallbacks, and the dialog's opening after
 * each join error.
 */
#include "ui/session_number_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace orv {
namespace {

TEST(SessionNumberRules, TakesExactlyFiveDigitsInRange) {
  struct Case {
    const char* field;
    std::int32_t number;
  };
  for (const Case c : {
           // "09999" fails the range check, not the length check. "12345\r\n" is refused here,
           // although CleanedSessionNumberField turns the same text into "12345". "\t12345" is
           // refused, which shows that a tab is not trimmed as a blank.
           Case{"12345", 12345},
           Case{"  12345  ", 12345},
           Case{"10000", 10000},
           Case{"99999", 99999},
           Case{"9999", 0},
           Case{"09999", 0},
           Case{"100000", 0},
           Case{"12345abc", 0},
           Case{"4294977296", 0},  // wraps to 10000 in 32 bits
           Case{"+12345", 0},
           Case{"-12345", 0},
           Case{"12 345", 0},
           Case{"12345\r\n", 0},
           Case{"\t12345", 0},
           Case{"", 0},
           Case{"     ", 0},
       }) {
    // Passing nullptr gives an empty SessionNumberCovered, so only the format and range rules
    // apply.
    EXPECT_EQ(AcceptedSessionNumber(c.field, nullptr), c.number) << '"' << c.field << '"';
  }
}

TEST(SessionNumberRules, ServerListMustCoverTheNumber) {
  const std::set<std::uint32_t> listed = {12345, 99999};
  const SessionNumberCovered covered = [&](std::uint32_t n) { return listed.count(n) != 0; };
  EXPECT_EQ(AcceptedSessionNumber("12345", covered), 12345);
  EXPECT_EQ(AcceptedSessionNumber("99999", covered), 99999);
  EXPECT_EQ(AcceptedSessionNumber("23456", covered), 0);
  // A refused field never reaches the list.
  bool asked = false;
  // The callback records that it was called. Because "9999" fails the length check first, the list
  // is never asked.
  EXPECT_EQ(AcceptedSessionNumber("9999", [&](std::uint32_t) { return asked = true; }), 0);
  EXPECT_FALSE(asked);
}

TEST(SessionNumberRules, PastedLineBreaksTakeEveryBlankWithThem) {
  struct Case {
    const char* field;
    std::optional<std::string> cleaned;
  };
  for (const Case& c : {
           // "123\r45" shows that a line break anywhere triggers the cleaning. "12 345" has none,
           // so it stays as typed.
           Case{"12345\r\n", "12345"},
           Case{"12345\n", "12345"},
           Case{"\r\n 12 345 \r\n", "12345"},
           Case{"123\r45", "12345"},
           Case{"12 345", std::nullopt},  // typed: left alone, Connect refuses it
           Case{"12345", std::nullopt},
           Case{"", std::nullopt},
       }) {
    EXPECT_EQ(CleanedSessionNumberField(c.field), c.cleaned) << '"' << c.field << '"';
  }
}

TEST(SessionNumberRules, CredentialsAreTrimmedAndCut) {
  struct Case {
    std::string field;
    std::string taken;
  };
  for (const Case& c : {
           Case{"  Alice  ", "Alice"},
           Case{"   ", ""},
           Case{"", ""},
           Case{std::string(31, 'a'), std::string(31, 'a')},
           Case{std::string(40, 'b'), std::string(31, 'b')},
           Case{"  " + std::string(35, 'c') + "  ", std::string(31, 'c')},
           Case{"a b", "a b"},
       }) {
    // Inner blanks survive ("a b"). Only leading and trailing blanks go, and then the result is
    // cut to 31 characters.
    EXPECT_EQ(TakenCredential(c.field), c.taken) << '"' << c.field << '"';
  }
}

TEST(SessionNumberRules, AliasFieldStartsWithTheFirstNameGiven) {
  // An empty user name falls back to the default user name, and "Client" comes only when both are
  // empty.
  EXPECT_EQ(AliasPrefill("tester", "winuser"), "tester");
  EXPECT_EQ(AliasPrefill("", "winuser"), "winuser");
  EXPECT_EQ(AliasPrefill("", ""), "Client");
}

TEST(SessionNumberRules, OpensByTheLastJoinError) {
  struct Case {
    JoinError error;
    bool expanded;
    const char* number_text;
    const char* error_key;
    SessionNumberFocus focus;
  };
  for (const Case c : {
           Case{JoinError::kNone, false, "", "", SessionNumberFocus::kNumber},
           Case{JoinError::kInvalidSessionNumber, false, "", "", SessionNumberFocus::kNumber},
           Case{JoinError::kConnection, false, "", "", SessionNumberFocus::kNumber},
           Case{JoinError::kBadPassword, true, "23456", "WRONGPASSWORD", SessionNumberFocus::kPassword},
           Case{JoinError::kPasswordRequired, true, "23456", "MISSINGPASSWORD", SessionNumberFocus::kPassword},
       }) {
    // The prompt's last number, 23456, reaches the number field only for the two password errors.
    const SessionNumberOpening opening = OpeningFor({c.error, 23456});
    const int kind = static_cast<int>(c.error);
    EXPECT_EQ(opening.expanded, c.expanded) << kind;
    EXPECT_EQ(opening.number_text, c.number_text) << kind;
    EXPECT_EQ(opening.error_key, c.error_key) << kind;
    EXPECT_EQ(opening.focus, c.focus) << kind;
  }
}

}  // namespace
}  // namespace orv
