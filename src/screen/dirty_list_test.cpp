/*
 * Tests DirtyList, which takes rectangles in desktop coordinates and turns them into aligned,
 * clamped screen rectangles, along with the band split that turns the list into horizontal bands.
 * DirtyList is built from a width, a height and an origin that is subtracted from every added
 * rectangle. After 64 rectangles, the next one replaces the list with the whole screen. TakeBands
 * hands out the bands and empties the list.
 */
#include "screen/dirty_list.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(DirtyList, OnePixelRectangleIsAlignedOutwards) {
  // The test expects the single pixel (5, 5) to widen to columns and rows 4..8.
  DirtyList list(100, 100, 0, 0);
  list.Add({5, 5, 5, 5});
  EXPECT_EQ(list.Rects(), (std::vector<ScreenRect>{{4, 4, 8, 8}}));
}

TEST(DirtyList, ClampsSwapsAndIgnoresEmptyRectangles) {
  // Origin -1920: the added rectangle becomes columns 97 and 90 and rows 60 and 40 before its
  // corners are swapped.
  DirtyList list(100, 50, -1920, 0);
  list.Add({-1920 + 97, 60, -1920 + 90, 40});  // swapped, partly below the screen
  // Traced: columns 90..97 align to 88 and upwards, then clamp to column 99; rows 40..60 clamp to
  // 49.
  EXPECT_EQ(list.Rects(), (std::vector<ScreenRect>{{88, 40, 99, 49}}));
  DirtyList edge(97, 50, 0, 0);
  edge.Add({500, 10, 600, 20});  // right of the screen: collapses to column 96, no area
  // A rectangle that clamps to zero width is not stored at all.
  EXPECT_EQ(edge.Count(), 0u);
}

TEST(DirtyList, SixtyFifthRectangleMarksWholeScreen) {
  DirtyList list(1024, 1024, 0, 0);
  // Sixty-four one-pixel rectangles, 100 apart, so that no two overlap or melt.
  for (int i = 0; i < 64; ++i) list.Add({(i % 8) * 100, (i / 8) * 100, (i % 8) * 100 + 1, (i / 8) * 100 + 1});
  EXPECT_EQ(list.Count(), 64u);
  list.Add({1000, 1000, 1001, 1001});
  EXPECT_EQ(list.Rects(), (std::vector<ScreenRect>{{0, 0, 1023, 1023}}));
}

TEST(DirtyList, ChainsOfOverlapsMeltIntoOneWithoutMovingTwice) {
  DirtyList list(200, 200, 50, 0);  // origin 50: every rectangle moves left once
  list.Add({60, 10, 80, 20});
  list.Add({150, 100, 160, 110});
  list.Add({70, 15, 100, 30});
  ASSERT_EQ(list.Count(), 2u);
  list.Add({95, 25, 205, 105});  // overlaps the union and the second one
  // Each melted union is aligned again, which widens it by 4 on the right.
  EXPECT_EQ(list.Rects(), (std::vector<ScreenRect>{{8, 8, 164, 120}}));
}

TEST(DirtyList, TouchingRectanglesStaySeparate) {
  DirtyList list(100, 100, 0, 0);
  list.Add({0, 0, 3, 3});
  list.Add({4, 0, 7, 3});
  // Rectangles that share an edge but no pixel are not merged.
  EXPECT_EQ(list.Count(), 2u);
}

TEST(BandSplit, FullHdScreenGivesBandsOf85Rows) {
  DirtyList list(1920, 1080, 0, 0);
  list.MarkWholeScreen();
  const std::vector<ScreenRect> bands = list.TakeBands();
  // 1080 rows give twelve full bands of 85 rows (1020 rows) and a last band of the remaining 60.
  ASSERT_EQ(bands.size(), 13u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(bands[i], (ScreenRect{0, i * 85, 1919, i * 85 + 84}));
  EXPECT_EQ(bands[12], (ScreenRect{0, 1020, 1919, 1079}));
  // TakeBands leaves the list empty.
  EXPECT_EQ(list.Count(), 0u);
}

TEST(BandSplit, VeryLargeScreensGetTallerBandsWithinTheLimit) {
  std::vector<ScreenRect> rects{{0, 0, 16383, 16383}};
  for (int i = 0; i < 63; ++i) rects.push_back({0, 0, 16383, 16383});
  const std::vector<ScreenRect> bands = SplitIntoBands(rects);
  EXPECT_LE(bands.size(), kMaxBands);
  // Every one of the 64 full-screen rectangles is split the same way, so the band count is a
  // multiple of 64.
  ASSERT_EQ(bands.size() % 64, 0u);
  std::int32_t next = 0;
  // The first rectangle's bands come first and must tile rows 0..16383 without gaps or overlaps.
  for (std::size_t i = 0; i < bands.size() / 64; ++i) {
    EXPECT_EQ(bands[i].top, next);
    next = bands[i].bottom + 1;
  }
  EXPECT_EQ(next, 16384);
}

}  // namespace
}  // namespace orv
