/*
 * These tests check the "controlled by" rules case by case, the skipping of non-positive ids when
 * rows are built, when the extra tabs open, and that each clicked column's action agrees with
 * whether the column is drawn.
 */
#include "collab/participants_page.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

const PageTexts kTexts{"Viewing", "Showing", "Everyone", "Nobody"};

// Builds a bare record with only the fields that drive these rules; time fields are left at their
// defaults.
ParticipantRecord Record(std::int32_t id, const char* name, std::int32_t direction, std::int32_t controller) {
  ParticipantRecord record;
  record.id = id;
  record.name = name;
  record.direction = direction;
  record.controller = controller;
  return record;
}

// Sets count to match the record vector; the page code itself reads the vector's size.
ParticipantList List(std::vector<ParticipantRecord> records) {
  ParticipantList list;
  list.count = static_cast<std::int32_t>(records.size());
  list.records = std::move(records);
  return list;
}

TEST(ParticipantsPage, ControlledByText) {
  struct Case {
    const char* what;
    ParticipantList list;
    std::size_t row;
    std::int32_t own_id;
    const char* text;
  };
  // Row and own_id pick the record and the viewing side. Controller 77 is ignored in a pair. Id 9
  // matches no record among three, and -1 with a single record is not "everyone" because that
  // needs more than two.
  const Case cases[] = {
      {"two: the other one, whatever the field says", List({Record(1, "Master", 1, 0), Record(2, "Me", 0, 77)}), 1, 2,
       "Master"},
      {"two: the other's row names the other too", List({Record(1, "Master", 1, 0), Record(2, "Me", 0, -1)}), 0, 2,
       "Master"},
      {"three: -1 is everyone", List({Record(1, "A", 1, 0), Record(2, "B", 0, -1), Record(3, "C", 1, 0)}), 1, 1,
       "Everyone"},
      {"three: the controller's name", List({Record(1, "A", 1, 0), Record(2, "B", 0, 3), Record(3, "C", 1, 0)}), 1, 1,
       "C"},
      {"three: an unknown controller is nobody",
       List({Record(1, "A", 1, 0), Record(2, "B", 0, 9), Record(3, "C", 1, 0)}), 1, 1, "Nobody"},
      {"one: -1 is nobody there", List({Record(1, "A", 0, -1)}), 0, 1, "Nobody"},
      {"the last match wins",
       List({Record(1, "A", 1, 0), Record(2, "B", 0, 3), Record(3, "C", 1, 0), Record(3, "C2", 1, 0)}), 1, 1, "C2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ControlledByText(c.list, c.list.records[c.row], c.own_id, kTexts), c.text) << c.what;
  }
}

// Ids 0 and -4 get no rows but still count as records, so the list holds four and controller -1
// reads Everyone rather than the other participant's name.
TEST(ParticipantsPage, RowsSkipIdsOfZeroAndBelow) {
  ParticipantRecord first = Record(1, "Master", 1, 2);
  first.hour = 9;
  first.minute = 5;
  first.second = 7;
  ParticipantRecord second = Record(2, "Me", 0, -1);
  second.hour = 23;
  second.minute = 59;
  second.second = 0;
  const ParticipantList list = List({first, Record(0, "ghost", 0, 0), second, Record(-4, "minus", 1, 0)});
  const std::vector<ParticipantRow> rows = ParticipantRows(list, 2, kTexts);
  ASSERT_EQ(rows.size(), 2u);
  // Four records: -1 in a list of more than two reads Everyone.
  EXPECT_EQ(rows[0], (ParticipantRow{1, "Master", true, "Viewing", "Me", "09:05:07"}));
  EXPECT_EQ(rows[1], (ParticipantRow{2, "Me", false, "Showing", "Everyone", "23:59:00"}));
}

TEST(ParticipantsPage, MoreTabsWithMoreThanTwo) {
  EXPECT_FALSE(OpensMoreTabs(List({})));
  EXPECT_FALSE(OpensMoreTabs(List({Record(1, "A", 0, 0), Record(2, "B", 0, 0)})));
  EXPECT_TRUE(OpensMoreTabs(List({Record(1, "A", 0, 0), Record(2, "B", 0, 0), Record(3, "C", 0, 0)})));
}

// Each column's action and its drawn flag must agree: drawn exactly where the action is not kNone.
// Columns -1 and 9 lie outside the enum.
TEST(ParticipantsPage, ClickedColumns) {
  const CellAction expected[kPageColumnCount] = {CellAction::kHandOverMaster,
                                                 CellAction::kNone,
                                                 CellAction::kNone,
                                                 CellAction::kNone,
                                                 CellAction::kChangeDirection,
                                                 CellAction::kToggleChat,
                                                 CellAction::kToggleUpload,
                                                 CellAction::kDisconnect,
                                                 CellAction::kNone};
  for (int column = 0; column < kPageColumnCount; ++column) {
    EXPECT_EQ(CellActionOf(column), expected[column]) << column;
    EXPECT_EQ(IsDrawnColumn(column), expected[column] != CellAction::kNone) << column;
  }
  EXPECT_EQ(CellActionOf(-1), CellAction::kNone);
  EXPECT_EQ(CellActionOf(9), CellAction::kNone);
  EXPECT_FALSE(IsDrawnColumn(9));
}

}  // namespace
}  // namespace orv
