/*
 * Tests the monitor table's filing rules, the legend text, the preview scaling and the building of
 * dialog lines, using tables of inputs and expected outcomes. StateBytes makes messages that
 * differ from a valid ViewState in one way only, so each refused case breaks exactly one rule.
 */
#include "view/monitor_table.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

// Encodes a state with screen 1, then overwrites its first byte with `subtype` and pads with zeros
// or cuts it to `size`.
Bytes StateBytes(std::int32_t participant, std::int32_t subtype = kViewStateSubtype, std::size_t size = 36) {
  ViewState state;
  state.participant = participant;
  state.screen = 1;
  Bytes bytes = EncodeViewState(state);
  bytes[0] = static_cast<std::uint8_t>(subtype);
  bytes.resize(size, 0);
  return bytes;
}

TEST(MonitorTable, FilesUnderTheSenderOnly) {
  // One table serves every case. The entry filed for 3 in the first case therefore survives the
  // later refused claim by 3 to be 4, which is why sender 3 is checked separately.
  MonitorTable table;
  struct Case {
    std::int32_t sender, claimed;
    bool stored;
  } cases[] = {
      {3, 3, true}, {3, 4, false}, {64, 64, true}, {65, 65, false}, {-1, -1, false}, {0, 0, true}, {200, 200, false},
  };
  for (const Case& c : cases) {
    ViewState state;
    state.participant = c.claimed;
    state.screen = 1;
    EXPECT_EQ(table.Store(c.sender, state), c.stored) << c.sender << " claiming " << c.claimed;
    EXPECT_EQ(table.Entry(c.sender).has_value(), c.stored || (c.sender == 3)) << c.sender;
  }
  EXPECT_FALSE(table.Entry(4).has_value());
  table.Clear(3);
  EXPECT_FALSE(table.Entry(3).has_value());
  // Id 1000 is outside the table and gets the shared empty entry.
  EXPECT_FALSE(table.Entry(1000).has_value());
}

TEST(MonitorTable, TakesOnlyExactViewStatesOfTheSender) {
  struct Case {
    const char* what;
    std::int32_t sender;
    Bytes message;
    bool stored;
  } const cases[] = {
      {"its own state", 5, StateBytes(5), true},
      {"another's state", 5, StateBytes(6), false},
      {"one byte short", 5, StateBytes(5, 1, 35), false},
      {"one byte long", 5, StateBytes(5, 1, 37), false},
      {"subtype 2", 5, StateBytes(5, 2), false},
      {"a ForceViewMode", 5, EncodeForceViewMode({1}), false},
      {"empty", 5, Bytes(), false},
      {"sender 64", 64, StateBytes(64), true},
      {"sender 65", 65, StateBytes(65), false},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh table, so an entry can only come from that case's message.
    MonitorTable table;
    EXPECT_EQ(table.StoreMessage(c.sender, c.message), c.stored) << c.what;
    EXPECT_EQ(table.Entry(c.sender).has_value(), c.stored) << c.what;
  }
}

TEST(MonitorTable, LegendTextNamesTheFlags) {
  struct Case {
    bool zoomed, hi_colour;
    const char* text;
  } const cases[] = {
      {false, false, "Anna"}, {true, false, "Anna ZOOM"}, {false, true, "Anna HIRES"}, {true, true, "Anna ZOOM HIRES"}};
  for (const Case& c : cases) {
    ViewState state;
    state.zoomed = c.zoomed;
    state.hi_colour = c.hi_colour;
    EXPECT_EQ(MonitorLegendText("Anna", state), c.text);
  }
}

// The second row traces as 100 × 250 / 1000 = 25 and 450 × 250 / 500 = 225. The last row has a
// zero remote width and comes out empty.
TEST(MonitorTable, VisibleAreaScaledToThePreview) {
  struct Case {
    ScreenRect visible;
    ViewSize remote, preview;
    ScreenRect scaled;
  } const cases[] = {
      {{0, 0, 1024, 768}, {1024, 768}, {366, 478}, {0, 0, 366, 478}},
      {{100, 50, 700, 450}, {1000, 500}, {250, 250}, {25, 25, 175, 225}},
      {{1, 1, 3, 3}, {4, 4}, {2, 2}, {1, 1, 2, 2}},  // halves round away from zero
      {{0, 0, 10, 10}, {0, 768}, {366, 478}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(ScaleToPreview(c.visible, c.remote, c.preview), c.scaled);
}

TEST(MonitorTable, LinesForListedOthersInIdOrder) {
  MonitorTable table;
  ViewState zoomed{7, 1, true, true, {}};
  ViewState scrolled{3, 1, false, false, {0, 0, 512, 384}};
  ViewState own{1, 1, false, false, {0, 0, 10, 10}};
  ViewState unlisted{9, 1, false, false, {0, 0, 10, 10}};
  ViewState elsewhere{5, 2, false, false, {0, 0, 10, 10}};  // watches participant 2's screen
  for (const ViewState& state : {zoomed, scrolled, own, unlisted, elsewhere}) {
    // Each state is filed under its own participant, so every Store succeeds.
    ASSERT_TRUE(table.Store(state.participant, state));
  }
  const std::vector<MonitorPerson> people = {{1, "Me"}, {7, "Zoe"}, {3, "Carl"}, {4, "Nobody"}, {5, "Eve"}};
  // Own id 1 is skipped, 9 is not listed, 5 watches screen 2 and 4 has no entry, which leaves 3
  // and 7 in id order. The area of 3 scales by a quarter to 0, 0, 128, 96, and 7 zooms, so it has
  // no frame.
  const std::vector<MonitorLine> lines = MonitorLines(table, 1, people, {1024, 768}, {256, 192});
  const std::vector<MonitorLine> expected = {
      {3, "Carl", ParticipantColourOf(3), ScreenRect{0, 0, 128, 96}},
      {7, "Zoe ZOOM HIRES", ParticipantColourOf(7), std::nullopt},
  };
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace orv
