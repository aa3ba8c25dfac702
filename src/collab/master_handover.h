#pragma once
// The master's hand-over of its right to another participant: the checks,
// the BecomeMaster command and its acknowledgement, the boxes that tell the
// user how it went, and the own rights afterwards.
//
// Threads: HandOverMaster waits up to 30 seconds for the acknowledgement,
// so it runs on a worker, never on a window's thread nor on the transport's
// receive thread. The host is called on that worker.

#include <cstdint>
#include <string>

#include "collab/participant_rights.h"
#include "wire/session_requests.h"

namespace orv {

inline constexpr std::int64_t kHandOverTimeoutMs = 30'000;

// The boxes of a hand-over; all but kMasterSelected are warnings.
enum class HandOverBox { kClientNotFound, kMasterOnly, kAlreadyMaster, kMasterSelected, kClientNoReact };

// The language table's key of each box.
const char* HandOverBoxKey(HandOverBox box);

// What a hand-over reads, sends and shows.
class MasterHandOverHost {
 public:
  virtual ~MasterHandOverHost() = default;
  // A copy of the kept participant list.
  virtual ParticipantList Participants() = 0;
  virtual std::int32_t OwnId() = 0;
  virtual bool OwnMaster() = 0;
  // Sends BecomeMaster to `participant_id`; true once it acknowledged within
  // `timeout_ms`.
  virtual bool SendBecomeMaster(std::int32_t participant_id, std::int64_t timeout_ms) = 0;
  // The own master flag and the session-owner flag become false.
  virtual void GiveUpMaster() = 0;
  // A box, modal to the calling worker; `name` is the new master's for
  // kMasterSelected (empty otherwise).
  virtual void ShowBox(HandOverBox box, const std::string& name) = 0;
};

// Hands the master right to `participant_id`. A participant missing from
// the list is refused at once (sending the right to an id outside the
// session could only time out); so are a side that is not master and the
// own id. True when the participant acknowledged. Whatever happened, the
// own entry's isMaster is cleared and the own rights applied again, which
// marks it anew while this side still holds the right.
bool HandOverMaster(std::int32_t participant_id, MasterHandOverHost& host, ParticipantRightsTable& rights);

}  // namespace orv
