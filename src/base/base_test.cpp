#include <gtest/gtest.h>

#include <thread>

#include "base/event.h"
#include "base/fixed_text.h"
#include "base/text_util.h"

namespace orv {
namespace {

TEST(FixedTextTest, CutsToSizeMinusOneAndStopsAtZeroByte) {
  FixedText<4> text;
  text.Set("abcdef");
  EXPECT_EQ(text.View(), "abc");
  text.Set(std::string_view("a\0b", 3));
  EXPECT_EQ(text.View(), "a");
  text.Set("");
  EXPECT_TRUE(text.Empty());
}

TEST(TextUtilTest, ReplaceAllIsLeftToRightAndNonOverlapping) {
  EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
  EXPECT_EQ(ReplaceAll("&&x&", "&", "&&"), "&&&&x&&");
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
}

TEST(TextUtilTest, LeadingNumberTakesLeadingDigitsAndSaturates) {
  EXPECT_EQ(LeadingNumber("12345abc"), 12345);
  EXPECT_EQ(LeadingNumber("abc"), 0);
  EXPECT_EQ(LeadingNumber(""), 0);
  EXPECT_EQ(LeadingNumber("99999999999999999999"), 2147483647);
  EXPECT_EQ(UpToBlank("ab cd"), "ab");
  EXPECT_EQ(TrimBlanks("  a b  "), "a b");
}

TEST(EventTest, AutoResetIsTakenOnceManualStaysSet) {
  Event automatic(ResetMode::kAuto);
  automatic.Set();
  EXPECT_TRUE(automatic.Wait(0));
  EXPECT_FALSE(automatic.Wait(0));

  Event manual(ResetMode::kManual);
  manual.Set();
  EXPECT_TRUE(manual.Wait(0));
  EXPECT_TRUE(manual.Wait(0));
  manual.Reset();
  EXPECT_FALSE(manual.Wait(10));
}

TEST(EventTest, WaitWakesOnSetFromAnotherThreadAndWaitFirstTakesOnlyOne) {
  Event first, second;
  std::thread setter([&] { second.Set(); });
  EXPECT_EQ(Event::WaitFirst(first, second, 5000), 1);
  setter.join();
  EXPECT_EQ(Event::WaitFirst(first, second, 20), -1);
  first.Set();
  second.Set();
  EXPECT_EQ(Event::WaitFirst(first, second, 0), 0);
  EXPECT_TRUE(second.Wait(0));
}

}  // namespace
}  // namespace orv
