/*
 * Checks the geometry functions against worked numbers, and checks zoom against ZoomScaler itself.
 * Zoom clicks must land on the scaler's heaviest source column. Rescaling only ZoomedArea after a
 * random change must equal a full rescale. Most tests run a case table through one function and
 * stream the inputs into failure messages.
 */
#include "view/view_geometry.h"

#include <gtest/gtest.h>

#include <random>

#include "view/zoom_scaler.h"

namespace orv {
namespace {

// The cases are: a negative position; the bound 400 and one past it for remote 1000 in client 600;
// clients at least as wide as the remote, which allow only 0; and a huge position in a 1-pixel
// client, which clamps to 1919.
TEST(ViewGeometry, ClampKeepsTheLastColumnReachable) {
  struct Case {
    std::int64_t position;
    std::int32_t remote, client, expected;
  } cases[] = {
      {-5, 1000, 600, 0}, {0, 1000, 600, 0}, {400, 1000, 600, 400},    {401, 1000, 600, 400},
      {50, 500, 600, 0},  {7, 600, 600, 0},  {1 << 30, 1920, 1, 1919},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClampScroll(c.position, c.remote, c.client), c.expected) << c.position << " " << c.remote;
  }
}

TEST(ViewGeometry, ScrollBarsReachTheViewsOwnClamp) {
  for (const auto& [remote, client] : {std::pair{1000, 600}, {1024, 1023}, {1920, 1}, {800, 900}}) {
    // 1 << 20 is past every bound. For remote 800 in client 900 the page exceeds the range, so max
    // - page + 1 is -100 and max(0, ...) gives the clamp's 0.
    const ScrollBarSetup bar = ScrollBarFor(ViewMode::kScroll, remote, client, 1 << 20);
    // The system's largest position is max - page + 1.
    EXPECT_EQ(std::max(0, bar.max - bar.page + 1), ClampScroll(1 << 20, remote, client)) << remote << " " << client;
    EXPECT_EQ(bar.position, ClampScroll(1 << 20, remote, client));
  }
  const ScrollBarSetup zoomed = ScrollBarFor(ViewMode::kZoom, 1000, 600, 100);
  EXPECT_EQ(zoomed.max, zoomed.min);
  EXPECT_EQ(zoomed.page, 0);
}

TEST(ViewGeometry, ScrollCommandsMoveAndClamp) {
  struct Case {
    ScrollCommand command;
    std::int32_t position, thumb, expected;
  } cases[] = {
      {ScrollCommand::kLineForward, 0, 0, 16},      {ScrollCommand::kLineBack, 10, 0, 0},
      {ScrollCommand::kPageForward, 0, 0, 400},     {ScrollCommand::kPageForward, 300, 0, 400},
      {ScrollCommand::kPageBack, 399, 0, 0},        {ScrollCommand::kThumbPosition, 5, 123, 123},
      {ScrollCommand::kThumbPosition, 5, 999, 400}, {ScrollCommand::kOther, 77, 300, 77},
  };
  for (const Case& c : cases) {
    // Remote 1000 in client 600 makes a page 600 and the bound 400. Page back from 399 reaches
    // -201 and clamps to 0.
    EXPECT_EQ(ApplyScrollCommand(c.command, c.position, c.thumb, kLineStepX, 1000, 600), c.expected)
        << static_cast<int>(c.command) << " from " << c.position;
  }
}

TEST(ViewGeometry, EdgeScrollingGrowsWithDepthUpToItsCap) {
  // A client 1000 wide has margins of 40 pixels.
  struct Case {
    std::int32_t pointer, expected;
  } cases[] = {
      {28, -4}, {0, -25}, {39, 0}, {40, 0}, {500, 0}, {999 - 28, 4}, {999, 25}, {-1, 0}, {1000, 0},
  };
  // The margin is 40. Pointer 39 is 1 deep and rounds to 0. Pointers outside the client and an
  // empty client give 0.
  for (const Case& c : cases) EXPECT_EQ(EdgeScrollStep(c.pointer, 1000), c.expected) << c.pointer;
  EXPECT_EQ(EdgeScrollStep(0, 0), 0);
}

TEST(ViewGeometry, WindowSizeLimits) {
  // With this frame the largest window is 1040 x 807 for a 1024 x 768 screen and 336 x 239 for a
  // 320 x 200 screen.
  const ViewSize extra{16, 39};
  struct Case {
    ViewSize wanted, remote, limited, shrunk;
  } cases[] = {
      {{2000, 1500}, {1024, 768}, {1040, 807}, {1040, 807}},
      {{700, 500}, {1024, 768}, {700, 500}, {700, 500}},
      {{700, 500}, {320, 200}, {600, 400}, {336, 239}},  // the minimum wins for small screens
      {{100, 100}, {1024, 768}, {600, 400}, {100, 100}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LimitWindowSize(c.wanted, c.remote, extra), c.limited) << c.wanted.width;
    EXPECT_EQ(ShrinkToScreen(c.wanted, c.remote, extra), c.shrunk) << c.wanted.width;
  }
}

TEST(ViewGeometry, MapToRemote) {
  const ViewPoint none;
  struct Case {
    ViewMode mode;
    ViewPoint point;
    ViewSize client, remote;
    ViewPoint scroll, expected;
  } cases[] = {
      {ViewMode::kScroll, {0, 0}, {600, 400}, {1024, 768}, {0, 0}, {0, 0}},
      {ViewMode::kScroll, {599, 399}, {600, 400}, {1024, 768}, {424, 368}, {1023, 767}},
      {ViewMode::kScroll, {599, 10}, {600, 400}, {500, 768}, {0, 0}, none},   // past the remote screen
      {ViewMode::kScroll, {600, 10}, {600, 400}, {1024, 768}, {0, 0}, none},  // outside the client
      {ViewMode::kZoom, {480, 0}, {960, 540}, {1920, 1080}, {0, 0}, {960, 0}},
      {ViewMode::kZoom, {959, 539}, {960, 540}, {1920, 1080}, {0, 0}, {1918, 1078}},
      {ViewMode::kZoom, {299, 199}, {300, 200}, {100, 50}, {0, 0}, {99, 49}},  // last column clamps inside
      {ViewMode::kZoom, {0, 0}, {0, 0}, {100, 50}, {0, 0}, none},              // empty client
      {ViewMode::kZoom, {5, 5}, {300, 200}, {0, 0}, {0, 0}, none},             // no screen
      {ViewMode::kNone, {5, 5}, {300, 200}, {100, 50}, {0, 0}, none},
  };
  for (const Case& c : cases) {
    // In scroll mode, {599, 399} plus {424, 368} reaches the last pixel {1023, 767}. In zoom,
    // column 480 of 960 on 1920 gives (1843200 + 960) / 1920 = 960.
    EXPECT_EQ(MapToRemote(c.mode, c.point, c.client, c.remote, c.scroll), c.expected)
        << c.point.x << "," << c.point.y << " in " << c.client.width << "x" << c.client.height;
  }
}

// A click lands on the source pixel the scaler weighs most under it.
TEST(ViewGeometry, ZoomClicksLandOnThePixelDrawnUnderThem) {
  for (const auto& [remote, client] : {std::pair{1920, 1280}, {1280, 1920}, {7, 3}, {3, 7}, {1, 5}, {1366, 1000}}) {
    ZoomScaler scaler;
    ASSERT_TRUE(scaler.Prepare(remote, 1, client, 1));
    for (int x = 0; x < client; ++x) {
      const ViewPoint hit = MapToRemote(ViewMode::kZoom, {x, 0}, {client, 1}, {remote, 1}, {});
      ASSERT_GE(hit.x, 0);
      const ZoomScaler::Tap& tap = scaler.Columns()[static_cast<std::size_t>(x)];
      // Both tap weights are added when they name the same column. The hit must weigh at least as
      // much as the heavier tap.
      const std::uint32_t hit_weight =
          (hit.x == tap.first ? tap.first_weight : 0) + (hit.x == tap.second ? tap.second_weight : 0);
      EXPECT_GE(hit_weight, std::max(tap.first_weight, tap.second_weight))
          << remote << " -> " << client << " at " << x << ": " << hit.x << " vs " << tap.first << "/" << tap.second;
    }
  }
}

TEST(ViewGeometry, ScrolledAreaClipsToTheClient) {
  EXPECT_EQ(ScrolledArea({100, 100, 200, 150}, {50, 120}, {600, 400}), (ScreenRect{50, 0, 150, 30}));
  EXPECT_EQ(ScrolledArea({0, 0, 10, 10}, {50, 0}, {600, 400}), ScreenRect{});
  EXPECT_EQ(ScrolledArea({0, 0, 2000, 2000}, {0, 0}, {600, 400}), (ScreenRect{0, 0, 600, 400}));
}

DibImage NoiseImage(int width, int height, std::uint32_t seed) {
  DibImage image(width, height, 32);
  std::mt19937 random(seed);
  for (std::uint8_t& byte : image.bits) byte = static_cast<std::uint8_t>(random());
  return image;
}

// Fills a top-down area (right and bottom exclusive, clipped) with one colour.
void FillArea(DibImage& image, const ScreenRect& area, std::uint32_t colour) {
  for (int y = std::max(0, area.top); y < std::min(image.height, area.bottom); ++y) {
    for (int x = std::max(0, area.left); x < std::min(image.width, area.right); ++x) {
      // DibRow turns top-down row y into the image's own row, and the colour is written lowest
      // byte first.
      std::uint8_t* pixel = image.Row(image.DibRow(y)) + static_cast<std::size_t>(x) * 4;
      for (int b = 0; b < 4; ++b) pixel[b] = static_cast<std::uint8_t>(colour >> (8 * b));
    }
  }
}

// Rescaling only ZoomedArea after a change gives the same picture as
// rescaling everything: the area covers every target pixel that reads it.
TEST(ViewGeometry, ZoomedAreaCoversEveryPixelThatReadsTheChange) {
  struct Case {
    ViewSize remote, client;
  } cases[] = {{{64, 48}, {40, 30}}, {{40, 30}, {64, 48}}, {{33, 17}, {33, 17}}, {{1, 1}, {9, 5}}, {{50, 9}, {7, 31}}};
  std::mt19937 random(5);
  for (const Case& c : cases) {
    ZoomScaler scaler;
    ASSERT_TRUE(scaler.Prepare(c.remote.width, c.remote.height, c.client.width, c.client.height));
    DibImage source = NoiseImage(c.remote.width, c.remote.height, 1);
    DibImage partial(c.client.width, c.client.height, 32);
    // partial then receives only area rescales, so any target pixel ZoomedArea misses keeps a
    // stale value and the comparison fails.
    ASSERT_TRUE(scaler.Scale(source, partial, {0, 0, c.client.width, c.client.height}));
    for (int round = 0; round < 20; ++round) {
      ScreenRect changed;
      changed.left = static_cast<int>(random() % static_cast<unsigned>(c.remote.width));
      changed.top = static_cast<int>(random() % static_cast<unsigned>(c.remote.height));
      // A change may extend past the right or bottom edge: FillArea clips it, and ZoomedRun caps
      // the run at the client size.
      changed.right = changed.left + 1 + static_cast<int>(random() % 4);
      changed.bottom = changed.top + 1 + static_cast<int>(random() % 4);
      FillArea(source, changed, static_cast<std::uint32_t>(random()));
      ASSERT_TRUE(scaler.Scale(source, partial, ZoomedArea(changed, c.remote, c.client)));
      DibImage whole(c.client.width, c.client.height, 32);
      ASSERT_TRUE(scaler.Scale(source, whole, {0, 0, c.client.width, c.client.height}));
      ASSERT_EQ(partial.bits, whole.bits) << c.remote.width << "x" << c.remote.height << " round " << round;
    }
  }
}

}  // namespace
}  // namespace orv
