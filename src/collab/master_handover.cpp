#include "collab/master_handover.h"

#include "base/trace.h"

namespace orv {

namespace {

// The record of `id` in the list's meaningful part; null when absent.
const ParticipantRecord* FindParticipant(const ParticipantList& list, std::int32_t id) {
  for (const ParticipantRecord& record : list.records) {
    if (record.id == id) return &record;
  }
  return nullptr;
}

// The steps up to the command's answer; the caller settles the rights.
bool TryHandOver(std::int32_t participant_id, MasterHandOverHost& host) {
  const ParticipantList list = host.Participants();
  const ParticipantRecord* record = participant_id > 0 ? FindParticipant(list, participant_id) : nullptr;
  if (!record) {
    host.ShowBox(HandOverBox::kClientNotFound, "");
    return false;
  }
  const std::string name = record->name;
  if (!host.OwnMaster()) {
    host.ShowBox(HandOverBox::kMasterOnly, "");
    return false;
  }
  if (participant_id == host.OwnId()) {
    host.ShowBox(HandOverBox::kAlreadyMaster, "");
    return false;
  }
  Trace("master: handing the master right to participant " + std::to_string(participant_id));
  if (!host.SendBecomeMaster(participant_id, kHandOverTimeoutMs)) {
    Trace("master: participant " + std::to_string(participant_id) + " did not take the master right");
    host.ShowBox(HandOverBox::kClientNoReact, "");
    return false;
  }
  // The new master acknowledged: from here on both hold the right until
  // this side gives it up.
  host.GiveUpMaster();
  Trace("master: participant " + std::to_string(participant_id) + " is the master now");
  host.ShowBox(HandOverBox::kMasterSelected, name);
  return true;
}

}  // namespace

const char* HandOverBoxKey(HandOverBox box) {
  switch (box) {
    case HandOverBox::kClientNotFound:
      return "SELECTEDCLIENTNOTFOUND";
    case HandOverBox::kMasterOnly:
      return "MASTERONLY";
    case HandOverBox::kAlreadyMaster:
      return "ALREADYMASTER";
    case HandOverBox::kMasterSelected:
      return "MASTERSELECTED";
    case HandOverBox::kClientNoReact:
      return "CLIENTNOREACT";
  }
  return "";
}

bool HandOverMaster(std::int32_t participant_id, MasterHandOverHost& host, ParticipantRightsTable& rights) {
  const bool handed_over = TryHandOver(participant_id, host);
  ParticipantRights own = rights.Entry(host.OwnId());
  own.is_master = 0;
  own.participant_id = host.OwnId();
  rights.Store(own);
  rights.ApplyOwnRights();
  return handed_over;
}

}  // namespace orv
