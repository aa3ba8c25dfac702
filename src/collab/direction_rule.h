#pragma once
// Whether a participant may change its direction: a session of more than
// two must keep at least one participant showing and one viewing.
// Directions are in the participant record's encoding (1 viewing, anything
// else showing). Portable and pure: the caller copies the list under its
// lock and shows the refusal.

#include <cstdint>

#include "wire/session_requests.h"

namespace orv {

// The direction a change gives the participant: 0 (showing) when the list
// has it viewing, else 1 (viewing); 1 when it is not listed.
std::int32_t NewDirectionOf(const ParticipantList& list, std::int32_t participant_id);

// True when `participant_id` may take `new_direction`: at most two records,
// or after the change still at least one viewing and one showing record. A
// record with an id <= 0 counts with the direction taken for the record
// before it (showing for the first).
bool DirectionChangeAllowed(const ParticipantList& list, std::int32_t participant_id, std::int32_t new_direction);

}  // namespace orv
