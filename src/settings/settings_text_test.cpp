#include "settings/settings_text.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(SettingValueTest, LineRules) {
  struct Case {
    const char* text;
    const char* expected;  // value of "key", default "dflt"
  };
  const Case cases[] = {
      {"key=1\r\nend", "1"},
      {"key=1", "dflt"},                        // the only line is the last: never read
      {"key=1\r\n", "dflt"},                    // nothing follows its CR LF
      {"key=1\r\n\r\n", "1"},                   // an empty last line follows
      {"a=1\r\nkey=2\r\nkey=3\r\nend", "2"},    // the first match counts
      {"key=1\nother=2\r\nend", "1\nother=2"},  // a lone LF does not end a line
      {"  KeY  =  spaced value  \r\nend", "spaced value"},
      {"key = a // comment = x\r\nend", "a"},
      {"// key=1\r\nkey=2\r\nend", "2"},    // a commented-out line has no key
      {"key=\r\nkey=late\r\nend", "dflt"},  // found empty: default, and the search stops
      {"key\r\nkey2=1\r\nend", "dflt"},     // no "=": ignored; other keys do not match
      {"key=one$CRtwo$CR\r\nend", "one\r\ntwo\r\n"},
      {"key=a=b\r\nend", "a=b"},  // only the first "=" separates
      {"", "dflt"},
  };
  for (const Case& c : cases) EXPECT_EQ(SettingValue(c.text, "key", "dflt"), c.expected) << c.text;
}

TEST(SettingNumberTest, DecimalRoundedAndClamped) {
  struct Case {
    const char* text;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"1", 1},
      {"-34", -34},
      {"+7", 7},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"2.5", 3},
      {"2.49", 2},
      {"-2.5", -3},
      {".6", 1},
      {"0", 0},
      {"-", 0},
      {"99999999999", 2147483647},
      {"-99999999999", -2147483647 - 1},
  };
  for (const Case& c : cases) EXPECT_EQ(SettingNumber(c.text), c.expected) << c.text;
}

TEST(SettingColourTest, HexIsTheWindowsColourValue) {
  struct Case {
    const char* text;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"000000", 0},
      {"#0000FF", 0x0000FF},
      {"##ff0000", 0xFF0000},
      {"FFFFFFFF", 0xFFFFFFFF},
      {"red", 0},
      {"#", 0},
      {"", 0},
      {"1FFFFFFFF", 0},
      {"12G4", 0},
      {"black", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(SettingColour(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace orv
