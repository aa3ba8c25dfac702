/*
 * Table-driven tests of splitting, joining and pairing path lists; each list that joins is checked
 * to split back into its items.
 */
#include "transfer/path_list.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(PathList, SplitsOnSemicolonsAndDropsEmptyItems) {
  struct Case {
    const char* text;
    PathList items;
  };
  const Case cases[] = {
      {"", {}},
      {";", {}},
      {"C:\\a;", {"C:\\a"}},
      {"C:\\a;C:\\b c\\d.txt;", {"C:\\a", "C:\\b c\\d.txt"}},
      {"C:\\a;;C:\\b;", {"C:\\a", "C:\\b"}},
      {"C:\\a;C:\\b", {"C:\\a", "C:\\b"}},  // the last terminator missing
  };
  for (const Case& c : cases) EXPECT_EQ(SplitPathList(c.text), c.items) << c.text;
}

TEST(PathList, JoinWritesEveryItemWithItsTerminatorAndRefusesWhatItCannotCarry) {
  struct Case {
    PathList items;
    bool ok;
    const char* text;
  };
  const Case cases[] = {
      {{}, true, ""},           {{"C:\\a"}, true, "C:\\a;"}, {{"C:\\a", "D:\\b"}, true, "C:\\a;D:\\b;"},
      {{"C:\\a;b"}, false, ""}, {{"C:\\a|b"}, false, ""},    {{"C:\\a", ""}, false, ""},
  };
  for (const Case& c : cases) {
    // out starts as "old" so the test shows that a refusal clears it.
    std::string text = "old";
    EXPECT_EQ(JoinPathList(c.items, text), c.ok) << c.text;
    EXPECT_EQ(text, c.text);
    if (c.ok) {
      EXPECT_EQ(SplitPathList(text), c.items);
    }
  }
}

TEST(PathList, PairsNeedOneBarAndEqualCounts) {
  struct Case {
    const char* text;
    bool split;
    bool pair;
    PathList first;
    PathList second;
  };
  const Case cases[] = {
      {"C:\\a;C:\\b;|D:\\a;D:\\b;", true, true, {"C:\\a", "C:\\b"}, {"D:\\a", "D:\\b"}},
      {" C:\\a; | D:\\a; ", true, true, {"C:\\a"}, {"D:\\a"}},  // both lists trimmed
      {"|", true, true, {}, {}},
      {"C:\\a;C:\\b;|D:\\b;", true, false, {"C:\\a", "C:\\b"}, {"D:\\b"}},  // an existence answer
      {"C:\\a;", false, false, {}, {}},
      {"C:\\a;|D:\\a;|E:\\a;", false, false, {}, {}},
  };
  for (const Case& c : cases) {
    PathList first;
    PathList second;
    // A mismatch ends the test here, before the lists are compared.
    ASSERT_EQ(SplitPathLists(c.text, first, second), c.split) << c.text;
    if (c.split) {
      EXPECT_EQ(first, c.first) << c.text;
      EXPECT_EQ(second, c.second) << c.text;
    }
    PathPair pair;
    // ParsePathPair also fails for text that splits but whose lists differ in length, as the
    // existence answer does.
    EXPECT_EQ(ParsePathPair(c.text, pair), c.pair) << c.text;
    if (c.pair) {
      EXPECT_EQ(pair.sources, c.first);
      EXPECT_EQ(pair.destinations, c.second);
    }
  }
  std::string text;
  // JoinPathLists does not need equal lengths; only ParsePathPair requires them.
  ASSERT_TRUE(JoinPathLists({"C:\\a", "C:\\b"}, {"D:\\a"}, text));
  EXPECT_EQ(text, "C:\\a;C:\\b;|D:\\a;");
  // A ";" inside an item makes the second list unwritable, so the whole join fails.
  EXPECT_FALSE(JoinPathLists({"C:\\a"}, {"D:\\a;x"}, text));
}

}  // namespace
}  // namespace orv
