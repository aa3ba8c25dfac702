/*
 * Checks the points-to-height rule from 8 to 13 points, where truncation turns 10 * 96 / 72 =
 * 13.33 into -13.
 */
#include "ui/font_rule.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(FontRule, PointsBecomeNegativePixelHeightsAtNinetySixPerInch) {
  struct Case {
    int points;
    int height;
  };
  for (const Case c : {Case{8, -10}, Case{9, -12}, Case{10, -13}, Case{11, -14}, Case{12, -16}, Case{13, -17}}) {
    EXPECT_EQ(FontHeightForPoints(c.points), c.height) << c.points << " pt";
  }
}

}  // namespace
}  // namespace orv
