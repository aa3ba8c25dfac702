/*
 * Encodes, decodes and keeps the participants' rights records in a table indexed by participant id
 * and guarded by one mutex, with a host that supplies the own id, master state and role and sends
 * records. InitOwnRights derives the own entry from the settings; ApplyOwnRights shows it and
 * broadcasts it. OnRightsMessage accepts a record about this side from anyone but keeps its master
 * and direction rights unless the master sent it, and accepts a record about another participant
 * only from that participant or from the master.
 */
#include "collab/participant_rights.h"

#include <string>

#include "base/byte_layout.h"
#include "base/trace.h"

namespace orv {
namespace {

// Compared with host_.Role(); any other role leaves may_change_direction as it was.
constexpr std::int32_t kRoleShowing = 1;
constexpr std::int32_t kRoleViewing = 2;

// Ids outside 0..kRightsTableSize-1 are refused: Entry returns an empty record, Store and Forget
// do nothing.
bool InTable(std::int32_t id) { return id >= 0 && static_cast<std::size_t>(id) < kRightsTableSize; }

// A settings value of 1 is copied as it is; yes written by this side is -1.
std::int32_t Yes(bool value) { return value ? kRightYes : 0; }

}  // namespace

// The record's fields, in the order they are handed to the visitor `v`.
void Fields(auto& v, LayoutOf<ParticipantRights> auto& r) {
  v.Field(r.kind);
  v.Field(r.participant_id);
  v.Field(r.is_master);
  v.Field(r.may_change_direction);
  v.Field(r.reserved);
  v.Field(r.may_chat);
  v.Field(r.may_upload);
}

Bytes EncodeRights(const ParticipantRights& rights) { return LayoutBytes(rights); }

bool DecodeRights(ByteView data, ParticipantRights& out) {
  ParticipantRights read;
  // The record must be exactly kRightsRecordSize bytes with the right kind; it is read into a
  // local first, so `out` stays untouched on failure.
  if (data.size() != kRightsRecordSize || !ReadLayout(data, read) || read.kind != kRightsKind) return false;
  out = read;
  return true;
}

ParticipantRights OwnRightsFromSettings(const BrandingSettings& settings, bool master, std::int32_t role,
                                        const ParticipantRights& current) {
  // Starting from `current` keeps participant_id and reserved as they were; is_master is set for a
  // master but never cleared here.
  ParticipantRights own = current;
  own.kind = kRightsKind;
  if (role == kRoleShowing)
    own.may_change_direction = master ? settings.m_allow_switch_to_norm : settings.c_allow_switch_to_norm;
  if (role == kRoleViewing)
    own.may_change_direction = master ? settings.m_allow_switch_to_pres : settings.c_allow_switch_to_pres;
  own.may_chat = master ? kRightYes : settings.c_allow_chat;
  own.may_upload = master ? kRightYes : settings.c_allow_fb_upload;
  if (master) own.is_master = kRightYes;
  return own;
}

ParticipantRights ParticipantRightsTable::Entry(std::int32_t id) const {
  if (!InTable(id)) return {};
  std::lock_guard<std::mutex> hold(lock_);
  return table_[static_cast<std::size_t>(id)];
}

void ParticipantRightsTable::Store(const ParticipantRights& rights) {
  if (!InTable(rights.participant_id)) return;
  std::lock_guard<std::mutex> hold(lock_);
  table_[static_cast<std::size_t>(rights.participant_id)] = rights;
}

void ParticipantRightsTable::Forget(std::int32_t id) {
  if (!InTable(id)) return;
  std::lock_guard<std::mutex> hold(lock_);
  table_[static_cast<std::size_t>(id)] = {};
}

void ParticipantRightsTable::InitOwnRights(const BrandingSettings& settings) {
  // During view-only or playback the entry is left alone; the host's values are read before the
  // lock is taken.
  if (host_.ViewOnly() || host_.PlayingBack()) return;
  const std::int32_t own = host_.OwnId();
  if (!InTable(own)) return;
  const bool master = host_.OwnMaster();
  const std::int32_t role = host_.Role();
  std::lock_guard<std::mutex> hold(lock_);
  ParticipantRights& entry = table_[static_cast<std::size_t>(own)];
  entry = OwnRightsFromSettings(settings, master, role, entry);
  // Set because the entry may still be an empty record.
  entry.participant_id = own;
}

void ParticipantRightsTable::ApplyOwnRights() {
  const std::int32_t own = host_.OwnId();
  const bool master = host_.OwnMaster();
  ParticipantRights entry = Entry(own);
  // Shown before the playback check, so playback still shows the rights but never broadcasts them.
  host_.ShowOwnRights(entry, master);
  if (host_.PlayingBack()) return;
  entry.participant_id = own;
  entry.is_master = Yes(master);
  // Becoming master while a loop runs marks the own entry too, so the
  // participants page shows this side as master (a hand-over must clear it).
  if (master && InTable(own)) {
    std::lock_guard<std::mutex> hold(lock_);
    table_[static_cast<std::size_t>(own)].is_master = entry.is_master;
  }
  BroadcastRights(entry);
}

bool ParticipantRightsTable::BroadcastRights(ParticipantRights entry) {
  // `entry` is a copy, so setting the kind does not touch the table.
  entry.kind = kRightsKind;
  return host_.SendRights(EncodeRights(entry));
}

std::int32_t ParticipantRightsTable::OnRightsMessage(ByteView data, std::uint8_t sender) {
  ParticipantRights record;
  if (!DecodeRights(data, record) || !InTable(record.participant_id)) return -1;
  const std::int32_t own = host_.OwnId();
  const std::int32_t master = host_.KnownMasterId();
  // A known master id of 0 or less never matches, so no sender counts as master then.
  const bool from_master = master > 0 && sender == master;
  const std::string about =
      "rights of participant " + std::to_string(record.participant_id) + " from participant " + std::to_string(sender);
  if (record.participant_id == own) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      ParticipantRights& entry = table_[static_cast<std::size_t>(own)];
      // Only the master hands out the master right and changes of
      // direction; from anyone else this side keeps its own.
      if (!from_master &&
          (record.is_master != entry.is_master || record.may_change_direction != entry.may_change_direction)) {
        Trace(about + ": master and direction rights kept, the sender is not the master");
        record.is_master = entry.is_master;
        record.may_change_direction = entry.may_change_direction;
      }
      entry = record;
    }
    // Called after the lock is released, since ApplyOwnRights takes lock_ again through Entry and
    // std::mutex does not allow a second lock by the same thread.
    ApplyOwnRights();
  } else {
    // Each participant speaks for itself; only the master for others.
    if (sender != record.participant_id && !from_master) {
      Trace(about + " dropped: neither that participant nor the master");
      return -1;
    }
    Store(record);
  }
  // Reached only for an accepted record; every refused one has already returned.
  host_.RightsChanged();
  return -1;
}

}  // namespace orv
