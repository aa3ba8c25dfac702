/*
 * Tests the platform-free half of the round-rect button: the property table behind SetRrProperty
 * and GetRrProperty, its defaults and range checks, the image name store, and the pure decisions
 * DecideRrLook, ChooseRrImage, RrImageOrigin, RrGreyedPixel and RrPointsToPixels. Every case
 * builds a fresh RrButtonProps, so no case sees another's changes. Each table streams its message
 * or state into the failure text, which shows the row that failed.
 */
#include "ui/rr_button_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <string>

namespace orv {
namespace {

// A wParam as a 64-bit window procedure receives a negative int.
std::uintptr_t Signed(int value) { return static_cast<std::uintptr_t>(static_cast<std::intptr_t>(value)); }

// Each row sets with one message and reads with another. The expected value differs from wParam
// wherever the setter normalises it: embossed 7 reads back as 1, and a position with lParam 34
// packs y into the high half, 12 | (34 << 16). One kRrSetImageSize call carries the width in
// wParam and the height in lParam. The three messages after each MarginLeft message reach the
// other three margins.
TEST(RrButtonProps, EverySetterRoundTripsThroughItsGetter) {
  struct Case {
    unsigned set;
    unsigned get;
    std::uintptr_t wparam;
    std::intptr_t lparam;
    std::intptr_t expected;
  };
  const Case cases[] = {
      {kRrSetCornerDiameter, kRrGetCornerDiameter, 18, 0, 18},
      {kRrSetFaceColour, kRrGetFaceColour, 0x00123456, 0, 0x00123456},
      {kRrSetTextBackgroundMode, kRrGetTextBackgroundMode, 2, 0, 2},
      {kRrSetTextBackgroundColour, kRrGetTextBackgroundColour, 0x00010203, 0, 0x00010203},
      {kRrSetTextColour, kRrGetTextColour, 0x00FF0000, 0, 0x00FF0000},
      {kRrSetPressedTextColour, kRrGetPressedTextColour, 0x000000FF, 0, 0x000000FF},
      {kRrSetHotTextColour, kRrGetHotTextColour, 0x0000FF00, 0, 0x0000FF00},
      {kRrSetEmbossed, kRrGetEmbossed, 7, 0, 1},
      {kRrSetRaisedWhenIdle, kRrGetRaisedWhenIdle, 1, 0, 1},
      {kRrSetLookOverride, kRrGetLookOverride, 3, 0, 3},
      {kRrSetFocusRing, kRrGetFocusRing, 0, 0, 0},
      {kRrSetTextFormat, kRrGetTextFormat, 0x25 | 0x8, 0, 0x2D},
      {kRrSetTextMarginLeft, kRrGetTextMarginLeft, 20, 0, 20},
      {kRrSetTextMarginLeft + 1, kRrGetTextMarginLeft + 1, 2, 0, 2},
      {kRrSetTextMarginLeft + 2, kRrGetTextMarginLeft + 2, 3, 0, 3},
      {kRrSetTextMarginLeft + 3, kRrGetTextMarginLeft + 3, 4, 0, 4},
      {kRrSetImagePosition, kRrGetImagePosition, Signed(-7), 0, -7},
      {kRrSetImagePosition, kRrGetImagePosition, 12, 34, 12 | (34 << 16)},
      {kRrSetImageSize, kRrGetImageWidth, 32, 24, 32},
      {kRrSetImageSize, kRrGetImageHeight, 32, 24, 24},
      {kRrSetImageMarginLeft, kRrGetImageMarginLeft, 4, 0, 4},
      {kRrSetImageMarginLeft + 1, kRrGetImageMarginLeft + 1, 5, 0, 5},
      {kRrSetImageMarginLeft + 2, kRrGetImageMarginLeft + 2, 6, 0, 6},
      {kRrSetImageMarginLeft + 3, kRrGetImageMarginLeft + 3, 7, 0, 7},
  };
  for (const Case& c : cases) {
    RrButtonProps props;
    // Only kNotMine fails here; a refusal shows up in the getter check below.
    EXPECT_NE(SetRrProperty(props, c.set, c.wparam, c.lparam), RrSetResult::kNotMine) << c.set;
    // A value no row expects, so a getter that answers true without writing fails the comparison.
    std::intptr_t value = -12345;
    ASSERT_TRUE(GetRrProperty(props, c.get, value)) << c.get;
    EXPECT_EQ(value, c.expected) << c.set << " -> " << c.get;
  }
}

// Code -4 places the image at the left, vertically centred, as the position test below shows.
TEST(RrButtonProps, DefaultsAreThoseOfANewButton) {
  const RrButtonProps props;
  struct Case {
    unsigned get;
    std::intptr_t expected;
  };
  for (const Case c : {Case{kRrGetCornerDiameter, 5}, Case{kRrGetTextBackgroundMode, 1}, Case{kRrGetFocusRing, 1},
                       Case{kRrGetLookOverride, 0}, Case{kRrGetImagePosition, -4}, Case{kRrGetImageWidth, 16},
                       Case{kRrGetImageHeight, 16}, Case{kRrGetTextFormat, 0x25}}) {
    std::intptr_t value = 0;
    ASSERT_TRUE(GetRrProperty(props, c.get, value));
    EXPECT_EQ(value, c.expected) << c.get;
  }
}

// Each row reads the value first, so "kept" means equal to whatever the default was. Valid
// position codes run from -1 to -9, and explicit coordinates must fit 0 to 0x7FFF.
TEST(RrButtonProps, OutOfRangeValuesAreRefusedAndTheOldOnesKept) {
  struct Case {
    unsigned set;
    unsigned get;
    std::uintptr_t wparam;
    std::intptr_t lparam;
  };
  const Case cases[] = {
      {kRrSetCornerDiameter, kRrGetCornerDiameter, Signed(-1), 0},
      {kRrSetCornerDiameter, kRrGetCornerDiameter, 1'000'000, 0},
      {kRrSetTextBackgroundMode, kRrGetTextBackgroundMode, 9, 0},
      {kRrSetLookOverride, kRrGetLookOverride, 4, 0},
      {kRrSetImagePosition, kRrGetImagePosition, Signed(-10), 0},
      {kRrSetImagePosition, kRrGetImagePosition, 0x8000, 0},
      {kRrSetImagePosition, kRrGetImagePosition, 1, -1},
      {kRrSetImageSize, kRrGetImageWidth, 0, 16},
      {kRrSetImageSize, kRrGetImageHeight, 16, 100'000},
      {kRrSetTextMarginLeft, kRrGetTextMarginLeft, 1'000'000, 0},
  };
  for (const Case& c : cases) {
    RrButtonProps props;
    std::intptr_t before = 0;
    ASSERT_TRUE(GetRrProperty(props, c.get, before));
    EXPECT_EQ(SetRrProperty(props, c.set, c.wparam, c.lparam), RrSetResult::kRefused) << c.set;
    std::intptr_t after = 0;
    ASSERT_TRUE(GetRrProperty(props, c.get, after));
    EXPECT_EQ(after, before) << c.set;
  }
}

// Setting override 0 leaves the ring on; setting 1 turns it off. That makes the button pass focus
// on and ignore the pointer until the ring returns. Only the corner diameter answers
// kShapeChanged. Image loading and the image name getter are not the table's; the window code
// handles them.
TEST(RrButtonProps, LookOverrideSwitchesTheFocusRingOffAndOnlyTheDiameterReshapes) {
  RrButtonProps props;
  EXPECT_EQ(SetRrProperty(props, kRrSetLookOverride, 0, 0), RrSetResult::kChanged);
  EXPECT_TRUE(props.focus_ring);
  EXPECT_EQ(SetRrProperty(props, kRrSetLookOverride, 1, 0), RrSetResult::kChanged);
  EXPECT_FALSE(props.focus_ring);
  EXPECT_TRUE(RrPassesFocusOn(props));
  EXPECT_FALSE(RrFollowsPointer(props));
  EXPECT_EQ(SetRrProperty(props, kRrSetFocusRing, 1, 0), RrSetResult::kChanged);
  EXPECT_FALSE(RrPassesFocusOn(props));
  EXPECT_TRUE(RrFollowsPointer(props));
  EXPECT_EQ(SetRrProperty(props, kRrSetCornerDiameter, 18, 0), RrSetResult::kShapeChanged);
  EXPECT_EQ(SetRrProperty(props, 1027, 1, 0), RrSetResult::kNotMine);
  EXPECT_EQ(SetRrProperty(props, kRrSetNormalImage, 0, 0), RrSetResult::kNotMine);
  std::intptr_t value = 0;
  EXPECT_FALSE(GetRrProperty(props, kRrGetImageName, value));
}

// The copy writes at most kRrImageNameBytes bytes, terminator included, and returns the kept
// length.
TEST(RrButtonProps, ImageNameKeepsAtMostThirtyNineCharacters) {
  struct Case {
    std::string name;
    std::string kept;
  };
  const std::string sixty(60, 'n');
  const Case cases[] = {{"ICO_RECORD", "ICO_RECORD"},
                        {std::string(39, 'a'), std::string(39, 'a')},
                        {std::string(40, 'b'), std::string(39, 'b')},
                        {sixty, sixty.substr(0, 39)},
                        {"", ""}};
  for (const Case& c : cases) {
    RrButtonProps props;
    RememberRrImageName(props, c.name);
    // Eight spare bytes, prefilled with '#', reveal any write past kRrImageNameBytes.
    char out[kRrImageNameBytes + 8];
    std::fill(std::begin(out), std::end(out), '#');
    EXPECT_EQ(CopyRrImageName(props, out), c.kept.size());
    // Building a std::string from out stops at the terminator, so this also checks that one was
    // written.
    EXPECT_EQ(std::string(out), c.kept);
    for (std::size_t i = kRrImageNameBytes; i < sizeof(out); ++i) EXPECT_EQ(out[i], '#') << "wrote byte " << i;
  }
}

// Override 0 follows the state. Idle gives an outline, or a raised edge with no notice when
// raised_when_idle is set; hot gives raised; pressed gives sunken, and the text and image shift.
// Override 1 is flat and keeps the state's notice. Override 2 always looks hot and 3 always
// pressed, without movement.
TEST(RrButtonLook, StateAndOverrideDecideEdgeNoticeAndMovement) {
  struct Case {
    RrState state;
    int override_value;
    bool raised_when_idle;
    bool image_fixed;
    RrEdge edge;
    unsigned notice;
    bool text_moves;
    bool image_moves;
  };
  const Case cases[] = {
      {RrState::kNormal, 0, false, false, RrEdge::kOutline, kRrNoticeNormal, false, false},
      {RrState::kNormal, 0, true, false, RrEdge::kRaised, 0, false, false},
      {RrState::kHot, 0, false, false, RrEdge::kRaised, kRrNoticeHot, false, false},
      {RrState::kPressed, 0, false, false, RrEdge::kSunken, kRrNoticePressed, true, true},
      {RrState::kPressed, 0, false, true, RrEdge::kSunken, kRrNoticePressed, true, false},
      {RrState::kPressed, 1, false, false, RrEdge::kFlat, kRrNoticePressed, false, false},
      {RrState::kHot, 1, false, false, RrEdge::kFlat, kRrNoticeHot, false, false},
      {RrState::kNormal, 2, false, false, RrEdge::kRaised, kRrNoticeHot, false, false},
      {RrState::kNormal, 3, false, false, RrEdge::kSunken, kRrNoticePressed, false, false},
      {RrState::kPressed, 2, false, false, RrEdge::kRaised, kRrNoticeHot, false, false},
  };
  for (const Case& c : cases) {
    RrButtonProps props;
    props.look_override = c.override_value;
    props.raised_when_idle = c.raised_when_idle;
    // Inverted so that the default row, image_fixed false, is an image that moves.
    props.image_moves_when_pressed = !c.image_fixed;
    const RrLook look = DecideRrLook(c.state, props);
    const auto where = ::testing::Message() << "state " << static_cast<int>(c.state) << " override " << c.override_value
                                            << " raised " << c.raised_when_idle;
    EXPECT_EQ(look.edge, c.edge) << where;
    EXPECT_EQ(look.parent_notice, c.notice) << where;
    EXPECT_EQ(look.text_moves, c.text_moves) << where;
    EXPECT_EQ(look.image_moves, c.image_moves) << where;
  }
}

// A state shows its own slot, or else the normal one. A disabled button without a disabled image
// shows the normal one greyed. With no normal image only a present hot or pressed slot for that
// state can draw; the normal state then draws nothing.
TEST(RrButtonLook, EachStateShowsItsImageOrFallsBackToTheNormalOne) {
  using S = RrImageSlot;
  struct Case {
    RrState state;
    bool enabled;
    // Index order matches RrImageSlot, as the window code fills this array by slot index.
    std::array<bool, 4> present;  // normal, hot, pressed, disabled
    bool draw;
    S slot;
    bool greyed;
  };
  const Case cases[] = {
      {RrState::kNormal, true, {true, true, true, true}, true, S::kNormal, false},
      {RrState::kHot, true, {true, true, false, false}, true, S::kHot, false},
      {RrState::kHot, true, {true, false, false, false}, true, S::kNormal, false},
      {RrState::kPressed, true, {true, true, true, false}, true, S::kPressed, false},
      {RrState::kPressed, true, {true, true, false, false}, true, S::kNormal, false},
      {RrState::kNormal, false, {true, false, false, true}, true, S::kDisabled, false},
      {RrState::kNormal, false, {true, false, false, false}, true, S::kNormal, true},
      {RrState::kNormal, false, {false, false, false, false}, false, S::kNormal, true},
      {RrState::kHot, true, {false, true, false, false}, true, S::kHot, false},
      {RrState::kNormal, true, {false, true, true, true}, false, S::kNormal, false},
  };
  for (const Case& c : cases) {
    const RrImageChoice choice = ChooseRrImage(c.state, c.enabled, c.present);
    const auto where = ::testing::Message() << "state " << static_cast<int>(c.state) << " enabled " << c.enabled;
    EXPECT_EQ(choice.draw, c.draw) << where;
    // Slot and greyed mean nothing when nothing is drawn.
    if (c.draw) {
      EXPECT_EQ(choice.slot, c.slot) << where;
      EXPECT_EQ(choice.greyed, c.greyed) << where;
    }
  }
}

// Inner box 90 x 30 with a 16 x 16 image. Columns are x = 4, 4 + (90 - 16) / 2 = 41, and 94 - 16 =
// 78. Rows are y = 2, 2 + (30 - 16) / 2 = 9, and 32 - 16 = 16. Codes -1 to -9 go row by row.
// Explicit coordinates ignore the margins.
TEST(RrButtonLook, PositionCodesPlaceTheImageInsideItsMargins) {
  // A 100 x 40 client area, a 16 x 16 image, margins 4, 2, 6, 8: the inner
  // box runs from (4, 2) to (94, 32).
  struct Case {
    int code;
    int x;
    int y;
  };
  const Case cases[] = {{-1, 4, 2},  {-2, 41, 2}, {-3, 78, 2},  {-4, 4, 9},  {-5, 41, 9},
                        {-6, 78, 9}, {-7, 4, 16}, {-8, 41, 16}, {-9, 78, 16}};
  for (const Case& c : cases) {
    RrButtonProps props;
    props.image_margins = {4, 2, 6, 8};
    // Passed as a 64-bit window procedure would receive the negative code.
    ASSERT_EQ(SetRrProperty(props, kRrSetImagePosition, Signed(c.code), 0), RrSetResult::kChanged);
    const RrPoint at = RrImageOrigin(props, 100, 40);
    EXPECT_EQ(at.x, c.x) << c.code;
    EXPECT_EQ(at.y, c.y) << c.code;
  }
  RrButtonProps placed;
  ASSERT_EQ(SetRrProperty(placed, kRrSetImagePosition, 7, 11), RrSetResult::kChanged);
  const RrPoint at = RrImageOrigin(placed, 100, 40);
  EXPECT_EQ(at.x, 7);
  EXPECT_EQ(at.y, 11);
}

// Pixels are 0x00RRGGBB, the layout DrawGreyedImage packs its face colour in. The face, whatever
// its top byte, comes back as the bare face. Black becomes 0x808080 and white stays white, so
// every grey lands in the upper half. Pure red gives a lighter grey than pure blue.
TEST(RrButtonLook, ADisabledImageTurnsLightGreyAndKeepsTheFace) {
  struct Case {
    std::uint32_t pixel;
    std::uint32_t greyed;
  };
  constexpr std::uint32_t kFace = 0x00ECE9D8;
  for (const Case c : {Case{kFace, kFace}, Case{0xFFECE9D8, kFace}, Case{0x00000000, 0x00808080},
                       Case{0x00FFFFFF, 0x00FFFFFF}, Case{0x00FF0000, 0x00A6A6A6}, Case{0x000000FF, 0x008E8E8E}}) {
    EXPECT_EQ(RrGreyedPixel(c.pixel, kFace), c.greyed) << std::hex << c.pixel;
  }
}

// pixels = points * 96 / 72. For example, 9 points is 12 pixels, and 10 points is 13.33, kept as
// 13.
TEST(RrButtonLook, PointsBecomePixelsAtNinetySixPerInch) {
  struct Case {
    int points;
    int pixels;
  };
  for (const Case c : {Case{0, 0}, Case{3, 4}, Case{9, 12}, Case{72, 96}, Case{10, 13}}) {
    EXPECT_EQ(RrPointsToPixels(c.points), c.pixels) << c.points;
  }
}

}  // namespace
}  // namespace orv
