/*
 * Implements the participant direction rule. NewDirectionOf toggles a listed participant's
 * direction, and DirectionChangeAllowed counts viewers and showers as they would be after that
 * change.
 */
#include "collab/direction_rule.h"

namespace orv {

std::int32_t NewDirectionOf(const ParticipantList& list, std::int32_t participant_id) {
  for (const ParticipantRecord& record : list.records) {
    // The first record with a matching id decides. A direction of 1 becomes 0, and any other value
    // becomes 1.
    if (record.id == participant_id) return record.direction == kDirectionViewing ? 0 : kDirectionViewing;
  }
  return kDirectionViewing;
}

bool DirectionChangeAllowed(const ParticipantList& list, std::int32_t participant_id, std::int32_t new_direction) {
  int viewing = 0, showing = 0;
  std::int32_t previous = 0;
  for (const ParticipantRecord& record : list.records) {
    std::int32_t direction = previous;
    if (record.id == participant_id) {
      direction = new_direction;
    } else if (record.id > 0) {
      direction = record.direction;
    }
    previous = direction;
    if (direction == kDirectionViewing) {
      ++viewing;
    } else {
      ++showing;
    }
  }
  // Example: records view, show, view, with id 2 changing to view, count three viewing and none
  // showing, so the change is refused.
  if (viewing + showing <= 2) return true;
  return viewing != 0 && showing != 0;
}

}  // namespace orv
