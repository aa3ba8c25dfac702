/*
 * Table-driven checks of the two end-of-session rules; each case pairs an input with its expected
 * result and prints the input when it fails.
 */
#include "ui/session_end_rules.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(SessionEndRules, PoweredByShowsOnlyForAnotherProvider) {
  struct Case {
    const char* url;
    const char* provider;
    bool shown;
  } const cases[] = {
      {"www.orvalo.net", "www.orvalo.net", false},
      {"WWW.Orvalo.NET", "www.orvalo.net", false},
      {"www.acme.example", "www.orvalo.net", true},
      {"www.orvalo.ne", "www.orvalo.net", true},
      {"", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ShowPoweredBy(c.url, c.provider), c.shown) << c.url << " " << c.provider;
}

TEST(SessionEndRules, LinksOpenOnlyPlainWebAddresses) {
  struct Case {
    const char* host;
    const char* address;
  } const cases[] = {
      {"www.orvalo.net", "http://www.orvalo.net"},
      {"acme.example/help?id=3", "http://acme.example/help?id=3"},
      {"", ""},
      {"file://c:/x.exe", ""},
      {"c:\\windows\\system32\\calc.exe", ""},
      {"a.example\" /x", ""},
      {"a.example b", ""},
      {"//server/share", ""},
      {"-flag.example", ""},
      {"a.example\r\n", ""},
  };
  // Each refused case stops at a different step: "://" or a leading "//" hits the scheme check, a
  // backslash, quote, blank or CR/LF fails the character set, and "-flag.example" passes the set
  // but not the first-character rule.
  for (const Case& c : cases) EXPECT_EQ(LinkAddress(c.host), c.address) << c.host;
  // 201 characters is one over the limit and is refused, while 200 passes, so the bound is
  // inclusive.
  EXPECT_EQ(LinkAddress(std::string(201, 'a')), "");
  EXPECT_EQ(LinkAddress(std::string(200, 'a')), "http://" + std::string(200, 'a'));
}

}  // namespace
}  // namespace orv
