/*
 * The cases check that trimming comes before cutting and that 31 characters is the most kept.
 */
#include "collab/session_password.h"

#include <gtest/gtest.h>

#include <string>

namespace orv {
namespace {

TEST(SessionPassword, BlanksAroundGoAndTheFieldsLengthIsKept) {
  const std::string longest(31, 'p');
  const struct {
    std::string typed;
    std::string kept;
  } cases[] = {
      {"secret", "secret"},      {"  two words  ", "two words"},  {"   ", ""}, {"", ""}, {longest, longest},
      {longest + "xy", longest}, {" " + longest + "x ", longest},
  };
  for (const auto& c : cases) EXPECT_EQ(SessionPasswordFromInput(c.typed), c.kept) << "'" << c.typed << "'";
}

}  // namespace
}  // namespace orv
