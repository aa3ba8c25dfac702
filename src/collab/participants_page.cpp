/*
 * Turns the relay's participant list into the page's rows and maps clicked columns to actions. The
 * "controlled by" text works from the whole record list, counting records with ids of zero and
 * below, while only records with positive ids become rows.
 */
#include "collab/participants_page.h"

#include <cstdio>

namespace orv {

// Drawn columns are 0 (master) and 4 through 7 (direction, chat, file board, disconnect); columns
// 1 to 3 and 8 are plain text.
bool IsDrawnColumn(int column) {
  return column == static_cast<int>(PageColumn::kMaster) || (column >= static_cast<int>(PageColumn::kChangeDirection) &&
                                                             column <= static_cast<int>(PageColumn::kDisconnect));
}

namespace {

// Zero-pads to two digits, so 5 becomes "05" and 23 stays "23".
std::string TwoDigits(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof(text), "%02u", value);
  return text;
}

}  // namespace

std::string ControlledByText(const ParticipantList& list, const ParticipantRecord& record, std::int32_t own_id,
                             const PageTexts& texts) {
  // The count is the number of records held, not list.count, and it includes records that get no
  // row.
  const std::size_t count = list.records.size();
  if (record.controller == -1 && count > 2) return texts.everyone;
  const std::string* taken = nullptr;
  for (const ParticipantRecord& other : list.records) {
    // In a session of exactly two, every record whose id is not own_id matches regardless of the
    // controller field, so with ids 1 and 2 and own id 2 both rows name record 1. The last match
    // in list order wins.
    if (record.controller == other.id || (count == 2 && other.id != own_id)) taken = &other.name;
  }
  return taken ? *taken : texts.nobody;
}

std::vector<ParticipantRow> ParticipantRows(const ParticipantList& list, std::int32_t own_id, const PageTexts& texts) {
  std::vector<ParticipantRow> rows;
  for (const ParticipantRecord& record : list.records) {
    if (record.id <= 0) continue;
    ParticipantRow row;
    row.id = record.id;
    row.name = record.name;
    // Only direction 1 reads as viewing; every other value shows as showing.
    row.viewing = record.direction == 1;
    row.direction = row.viewing ? texts.viewing : texts.showing;
    row.controlled_by = ControlledByText(list, record, own_id, texts);
    // For example, hour 9, minute 5 and second 7 give "09:05:07".
    row.joined = TwoDigits(record.hour) + ":" + TwoDigits(record.minute) + ":" + TwoDigits(record.second);
    rows.push_back(std::move(row));
  }
  return rows;
}

// Counts all records held, including those with ids of zero and below.
bool OpensMoreTabs(const ParticipantList& list) { return list.records.size() > 2; }

CellAction CellActionOf(int column) {
  // An int outside 0..8 falls to the default and yields kNone, like the text columns.
  switch (static_cast<PageColumn>(column)) {
    case PageColumn::kMaster:
      return CellAction::kHandOverMaster;
    case PageColumn::kChangeDirection:
      return CellAction::kChangeDirection;
    case PageColumn::kChat:
      return CellAction::kToggleChat;
    case PageColumn::kFileBoard:
      return CellAction::kToggleUpload;
    case PageColumn::kDisconnect:
      return CellAction::kDisconnect;
    default:
      return CellAction::kNone;
  }
}

}  // namespace orv
