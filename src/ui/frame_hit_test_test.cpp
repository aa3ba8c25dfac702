/*
 * Checks the frame hit test of a skinned window, its screen-point variant and the packed-point
 * readers, which hit changes ask for a caption-button redraw, and the button look and icon
 * placement rules. Each test walks a table of inputs and expected results, so a new case is one
 * more row. The hit tables use a 300 x 200 window, placed at (-800, -300) in the screen test.
 */
#include "ui/frame_hit_test.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "ui/button_look.h"

namespace orv {
namespace {

// kSizable sets all four flags and kNoCaption clears only the first; the table shows that without
// the first flag every inside point is client, and that with only the first and fourth flags set v
// = 43 still hits kMinimise.
constexpr FrameStyle kDialog{true, false, false, false};
constexpr FrameStyle kSizable{true, true, true, true};
constexpr FrameStyle kNoCaption{false, true, true, true};

// One row: a point in window coordinates, the style, and the hit expected for the 300 x 200
// window.
struct HitCase {
  int x, y;
  FrameStyle style;
  FrameHit hit;
};

// A 300 x 200 window.
const HitCase kHits[] = {
    // Outside the window.
    {-1, 10, kSizable, FrameHit::kNowhere},
    {300, 10, kSizable, FrameHit::kNowhere},
    {10, 200, kDialog, FrameHit::kNowhere},
    {10, -1, kDialog, FrameHit::kNowhere},
    // Without a caption everything is client.
    {0, 0, kNoCaption, FrameHit::kClient},
    {150, 10, kNoCaption, FrameHit::kClient},
    // Sizing borders, corners first.
    {5, 5, kSizable, FrameHit::kTopLeft},
    {0, 195, kSizable, FrameHit::kBottomLeft},
    {5, 194, kSizable, FrameHit::kLeft},
    {5, 6, kSizable, FrameHit::kLeft},
    {295, 0, kSizable, FrameHit::kTopRight},
    {299, 199, kSizable, FrameHit::kBottomRight},
    {294, 100, kSizable, FrameHit::kClient},
    {295, 100, kSizable, FrameHit::kRight},
    {100, 5, kSizable, FrameHit::kTop},
    {100, 195, kSizable, FrameHit::kBottom},
    {100, 194, kSizable, FrameHit::kClient},
    // No sizing border: the edges belong to the caption band or the client.
    {0, 0, kDialog, FrameHit::kSystemMenu},
    {100, 5, kDialog, FrameHit::kCaption},
    {100, 195, kDialog, FrameHit::kClient},
    // The caption band.
    {31, 10, kSizable, FrameHit::kSystemMenu},
    {32, 10, kSizable, FrameHit::kCaption},
    {10, 26, kSizable, FrameHit::kClient},
    {3, 26, kSizable, FrameHit::kLeft},
    {40, 26, kSizable, FrameHit::kClient},
    {40, 25, kSizable, FrameHit::kCaption},
    {280, 5, kSizable, FrameHit::kTop},
    {280, 5, kDialog, FrameHit::kCaption},
    // Caption buttons by v = width - x.
    {294, 10, kDialog, FrameHit::kClose},    // v = 6
    {276, 10, kDialog, FrameHit::kClose},    // v = 24
    {275, 10, kDialog, FrameHit::kCaption},  // v = 25, no maximise box
    {275, 10, kSizable, FrameHit::kMaximise},
    {257, 10, kSizable, FrameHit::kMaximise},                              // v = 43
    {256, 10, kSizable, FrameHit::kMinimise},                              // v = 44
    {239, 10, kSizable, FrameHit::kMinimise},                              // v = 61
    {238, 10, kSizable, FrameHit::kCaption},                               // v = 62
    {257, 10, FrameStyle{true, false, false, true}, FrameHit::kMinimise},  // v = 43 without a maximise box
    {295, 10, kDialog, FrameHit::kCaption},                                // v = 5, right of the close button
};

// The table pins the geometry: sizing borders start at x = 295 and y = 195 on the far edges (294
// and 194 are still client), the caption band ends at y = 25, the system menu covers x up to 31, a
// sizing top edge wins over the caption, and buttons go by v = width - x: close 6 to 24, maximise
// 25 to 43, minimise 44 to 61.
TEST(FrameHitTest, Table) {
  for (const HitCase& c : kHits) {
    // The coordinates go into the failure message so a failing row can be found in the table.
    EXPECT_EQ(HitTestFrame(c.x, c.y, 300, 200, c.style), c.hit) << c.x << "," << c.y;
  }
}

// Packs a point as a window message does: x in the low 16 bits and y in the next 16, each cut to
// 16 bits, so -800 keeps only its low half and must be read back as signed.
std::int64_t Pack(int x, int y) {
  return static_cast<std::int64_t>((static_cast<std::uint32_t>(y) & 0xFFFF) << 16 |
                                   (static_cast<std::uint32_t>(x) & 0xFFFF));
}

// Relative to the window, (-506, -290) is x 294, y 10, v = 6, the close button; (-501, -101) is
// the last pixel (299, 199); (-500, -200) is x 300, one past the right edge, so kNowhere.
TEST(FrameHitTest, ScreenPointsLeftOfAndAboveThePrimaryMonitor) {
  // A window at (-800, -300) on a monitor left of and above the primary one.
  const struct {
    int screen_x, screen_y;
    FrameHit hit;
  } kPoints[] = {
      {-800, -300, FrameHit::kTopLeft},     {-797, -150, FrameHit::kLeft},    {-506, -290, FrameHit::kClose},
      {-650, -290, FrameHit::kCaption},     {-650, -200, FrameHit::kClient},  {-801, -200, FrameHit::kNowhere},
      {-501, -101, FrameHit::kBottomRight}, {-500, -200, FrameHit::kNowhere},
  };
  for (const auto& p : kPoints) {
    const std::int64_t packed = Pack(p.screen_x, p.screen_y);
    EXPECT_EQ(PackedPointX(packed), p.screen_x);
    EXPECT_EQ(PackedPointY(packed), p.screen_y);
    EXPECT_EQ(HitTestFrameAtScreen(packed, -800, -300, 300, 200, kSizable), p.hit) << p.screen_x << "," << p.screen_y;
  }
  // A packed LPARAM may carry sign-extended upper bits in a 64-bit build.
  EXPECT_EQ(PackedPointX(static_cast<std::int64_t>(static_cast<std::int32_t>(0xFED4FCE0u))), -800);
  EXPECT_EQ(PackedPointY(static_cast<std::int64_t>(static_cast<std::int32_t>(0xFED4FCE0u))), -300);
}

// The rows ask for a redraw when the hit changes and either side is the close, minimise or
// maximise button; an unchanged button, changes between other parts, and system menu to client ask
// for none.
TEST(FrameHitTest, CaptionButtonsRedrawOnlyWhenTheyAreConcerned) {
  EXPECT_TRUE(CaptionButtonsConcerned(FrameHit::kCaption, FrameHit::kClose));
  EXPECT_TRUE(CaptionButtonsConcerned(FrameHit::kClose, FrameHit::kClient));
  EXPECT_TRUE(CaptionButtonsConcerned(FrameHit::kMinimise, FrameHit::kMaximise));
  EXPECT_FALSE(CaptionButtonsConcerned(FrameHit::kClose, FrameHit::kClose));
  EXPECT_FALSE(CaptionButtonsConcerned(FrameHit::kClient, FrameHit::kLeft));
  EXPECT_FALSE(CaptionButtonsConcerned(FrameHit::kSystemMenu, FrameHit::kClient));
}

// The rows set the priorities: shown_pressed presses even when disabled; pointer over with the
// left button down presses only while enabled; else pointer over is hot, focus is hot unless
// no_focus_look, and blink_phase gives kSelected but loses to the pointer being over.
TEST(ButtonLook, Rules) {
  using L = ButtonLook;
  const struct {
    ButtonLookState state;
    ButtonLook look;
  } kLooks[] = {
      {{}, L::kNormal},
      {{.shown_pressed = true}, L::kPressed},
      {{.shown_pressed = true, .enabled = false}, L::kPressed},
      {{.pointer_over = true, .left_button_down = true}, L::kPressed},
      {{.pointer_over = true, .enabled = false, .left_button_down = true}, L::kNormal},
      {{.pointer_over = true}, L::kHot},
      // Released outside: the mouse button is still down only in memory.
      {{.pointer_over = false, .left_button_down = true}, L::kNormal},
      {{.focused = true}, L::kHot},
      {{.focused = true, .no_focus_look = true}, L::kNormal},
      {{.focused = true, .no_focus_look = true, .blink_phase = true}, L::kSelected},
      {{.blink_phase = true}, L::kSelected},
      {{.pointer_over = true, .blink_phase = true}, L::kHot},
  };
  for (const auto& c : kLooks) EXPECT_EQ(ChooseButtonLook(c.state), c.look);
}

// Without text the icon is centred both ways, (100 - 16) / 2 = 42 and (30 - 16) / 2 = 7, going
// negative for a taller icon, (30 - 32) / 2 = -1; with text and no explicit format it sits at the
// left inset by its vertical margin, so x equals y (7, then 4).
TEST(ButtonLook, IconPlaces) {
  const struct {
    int width, height, size;
    bool text, explicit_format;
    int x, y;
  } kPlaces[] = {
      {100, 30, 16, false, false, 42, 7}, {100, 30, 32, false, true, 34, -1}, {100, 30, 16, true, true, 42, 5},
      {100, 30, 16, true, false, 7, 7},   {100, 40, 32, true, false, 4, 4},
  };
  for (const auto& p : kPlaces) {
    const IconPlace place = PlaceButtonIcon(p.width, p.height, p.size, p.text, p.explicit_format);
    EXPECT_EQ(place.x, p.x);
    EXPECT_EQ(place.y, p.y);
  }
}

}  // namespace
}  // namespace orv
