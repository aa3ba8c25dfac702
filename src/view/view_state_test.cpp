/*
 * Checks the view message codings byte for byte and by round trip, and how well-formed, resized,
 * mislabelled and empty messages are classified. It also checks what each force value means, the
 * reporting rule's repeat suppression and its reset, and the depth captions.
 */
#include "view/view_state.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(ViewStateCoding, ViewStateIsThirtySixBytesWithFlagsAsMinusOne) {
  // zoomed is true and hi_colour false, so one flag field is all ones and the other all zero.
  const ViewState state{3, 1, true, false, {10, 20, 610, 420}};
  const Bytes bytes = EncodeViewState(state);
  ASSERT_EQ(bytes.size(), kViewStateSize);
  const Bytes expected = {1, 0, 0,  0, 3, 0, 0,  0, 1, 0, 0,    0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0,
                          0, 0, 10, 0, 0, 0, 20, 0, 0, 0, 0x62, 2, 0,    0,    0xA4, 1,    0, 0};
  EXPECT_EQ(bytes, expected);
  ViewState read;
  ASSERT_TRUE(DecodeViewState(bytes, read));
  EXPECT_EQ(read, state);
}

TEST(ViewStateCoding, ForceViewModeIsTwelveBytes) {
  const Bytes bytes = EncodeForceViewMode({1});
  EXPECT_EQ(bytes, (Bytes{2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
  ForceViewMode read;
  ASSERT_TRUE(DecodeForceViewMode(bytes, read));
  EXPECT_EQ(read.force, 1);
}

// Each variant also goes through both decoders, which must succeed only for the kind that
// ClassifyViewMessage names.
TEST(ViewStateCoding, ClassifiesBySubtypeAndSize) {
  Bytes state = EncodeViewState({});
  Bytes force = EncodeForceViewMode({0});
  Bytes long_state = state;
  long_state.push_back(0);
  Bytes wrong_subtype = force;
  // A ForceViewMode's 12 bytes relabelled as subtype 1 are too short for a ViewState, so they are
  // invalid.
  wrong_subtype[0] = 1;
  struct Case {
    const char* name;
    Bytes bytes;
    ViewMessageKind expected;
  } cases[] = {
      {"state", state, ViewMessageKind::kViewState},
      {"force", force, ViewMessageKind::kForceViewMode},
      {"state one byte long", long_state, ViewMessageKind::kInvalid},
      {"state short", Bytes(state.begin(), state.end() - 1), ViewMessageKind::kInvalid},
      {"force with subtype 1", wrong_subtype, ViewMessageKind::kInvalid},
      {"three bytes", Bytes{2, 0, 0}, ViewMessageKind::kInvalid},
      {"empty", Bytes{}, ViewMessageKind::kInvalid},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyViewMessage(c.bytes), c.expected) << c.name;
    ViewState read_state;
    ForceViewMode read_force;
    EXPECT_EQ(DecodeViewState(c.bytes, read_state), c.expected == ViewMessageKind::kViewState) << c.name;
    EXPECT_EQ(DecodeForceViewMode(c.bytes, read_force), c.expected == ViewMessageKind::kForceViewMode) << c.name;
  }
}

TEST(ViewStateCoding, ForcedZoomFollowsTheFlag) {
  EXPECT_EQ(ForcedZoom({1}), std::optional<bool>(true));
  EXPECT_EQ(ForcedZoom({7}), std::optional<bool>(true));
  EXPECT_EQ(ForcedZoom({0}), std::optional<bool>(false));
  EXPECT_EQ(ForcedZoom({-1}), std::nullopt);
}

TEST(ViewStateReporting, SendsChangesOnlyWhileAScreenIsShown) {
  ViewStateReport report;
  // Screen -1: not even a forced report goes out, and nothing is remembered.
  ViewState state{2, -1, false, false, {0, 0, 600, 400}};
  EXPECT_FALSE(report.ShouldSend(state, true));  // no screen shown
  state.screen = 1;
  EXPECT_TRUE(report.ShouldSend(state, false));
  EXPECT_FALSE(report.ShouldSend(state, false));
  // An unchanged state goes out again only when forced.
  EXPECT_TRUE(report.ShouldSend(state, true));
  state.zoomed = true;
  state.visible = {};
  // Zooming clears the visible area, so the state differs and is sent.
  EXPECT_TRUE(report.ShouldSend(state, false));
  EXPECT_FALSE(report.ShouldSend(state, false));
  // After Forget the same state goes out again.
  report.Forget();
  EXPECT_TRUE(report.ShouldSend(state, false));
}

TEST(ViewStateCoding, DepthCaptions) {
  EXPECT_EQ(DepthCaption(4), "16 Colors");
  EXPECT_EQ(DepthCaption(8), "256 Colors");
  EXPECT_EQ(DepthCaption(16), "65K Colors");
  // Depth 0, like any depth but 4 and 16, reads as 256.
  EXPECT_EQ(DepthCaption(0), "256 Colors");
}

}  // namespace
}  // namespace orv
