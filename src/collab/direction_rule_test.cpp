/*
 * Table-driven tests of the direction rule. Each case builds a participant list from (id,
 * direction) rows and compares DirectionChangeAllowed with the expected answer; a second test
 * checks NewDirectionOf on one list.
 */
#include "collab/direction_rule.h"

#include <gtest/gtest.h>

#include <vector>

namespace orv {
namespace {

constexpr std::int32_t kShow = 0, kView = 1;

// Records of (id, direction) in list order.
ParticipantList List(std::vector<std::pair<std::int32_t, std::int32_t>> rows) {
  ParticipantList list;
  for (const auto& [id, direction] : rows) {
    ParticipantRecord record;
    record.id = id;
    record.direction = direction;
    list.records.push_back(record);
  }
  // The rules read only records; count is set to the number of records.
  list.count = static_cast<std::int32_t>(list.records.size());
  return list;
}

TEST(DirectionRule, Allowed) {
  struct Case {
    const char* what;
    ParticipantList list;
    std::int32_t id;
    std::int32_t new_direction;
    bool allowed;
  };
  // In the id 0 case, id 1 turns to view, the id 0 record copies that view, and id 3 views, so
  // nobody shows and the change is refused. In the first-id-0 cases, the first record counts as
  // showing whatever direction it stores.
  const Case cases[] = {
      {"two: the shower to viewer", List({{1, kView}, {2, kShow}}), 2, kView, true},
      {"two: the viewer to shower", List({{1, kView}, {2, kShow}}), 1, kShow, true},
      {"two: both would view", List({{1, kView}, {2, kView}}), 1, kView, true},
      {"one alone", List({{1, kShow}}), 1, kView, true},
      {"empty list", List({}), 1, kView, true},
      {"three, one shower: it to viewer", List({{1, kView}, {2, kShow}, {3, kView}}), 2, kView, false},
      {"three, one shower: a viewer to shower", List({{1, kView}, {2, kShow}, {3, kView}}), 3, kShow, true},
      {"three, one viewer: it to shower", List({{1, kShow}, {2, kView}, {3, kShow}}), 2, kShow, false},
      {"three, two showers: one to viewer", List({{1, kView}, {2, kShow}, {3, kShow}}), 2, kView, true},
      {"a direction other than 1 shows", List({{1, kView}, {2, 7}, {3, kView}}), 2, kView, false},
      {"not listed: the list as it is", List({{1, kView}, {2, kShow}, {3, kView}}), 9, kView, true},
      {"id 0 takes the previous record's value", List({{1, kShow}, {0, kView}, {3, kView}}), 1, kView, false},
      {"id -1 takes the changed value before it", List({{1, kView}, {2, kView}, {-1, kView}}), 2, kShow, true},
      {"a first record with id 0 shows", List({{0, kView}, {2, kView}, {3, kView}}), 2, kView, true},
      {"a first record with id 0 shows: nobody would view", List({{0, kView}, {2, kShow}, {3, kShow}}), 3, kShow,
       false},
  };
  for (const Case& c : cases) {
    // The streamed description names whichever case failed.
    EXPECT_EQ(DirectionChangeAllowed(c.list, c.id, c.new_direction), c.allowed) << c.what;
  }
}

TEST(DirectionRule, NewDirection) {
  // Record 3 has direction 5, which counts as showing, so its toggle is viewing. Id 4 is not
  // listed and also gets viewing.
  const ParticipantList list = List({{1, kView}, {2, kShow}, {3, 5}});
  EXPECT_EQ(NewDirectionOf(list, 1), kShow);
  EXPECT_EQ(NewDirectionOf(list, 2), kView);
  EXPECT_EQ(NewDirectionOf(list, 3), kView);
  EXPECT_EQ(NewDirectionOf(list, 4), kView);
}

}  // namespace
}  // namespace orv
