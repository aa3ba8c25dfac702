#pragma once
// The participants' rights: one 28-byte record per participant id (0..255),
// kept for the whole run. This side writes its own entry at the start of
// every showing or viewing loop from the branding keys, makes its user
// interface follow it and broadcasts it (message type 512); records that
// arrive replace the entries they name, within what their sender may say.
//
// Threads: every call may come from any thread (the receive thread, the
// loops, the command workers); one lock guards the table, and the host is
// called outside it.
// Lifetime: the host outlives the table.

#include <array>
#include <cstdint>
#include <mutex>

#include "base/byte_io.h"
#include "settings/branding_settings.h"

namespace orv {

inline constexpr std::size_t kRightsRecordSize = 28;
inline constexpr std::int32_t kRightsKind = 1;
inline constexpr std::int32_t kRightYes = -1;  // what this side writes for yes
inline constexpr std::size_t kRightsTableSize = 256;

// Seven signed 32-bit fields; the booleans are 0 for no, anything else for yes.
struct ParticipantRights {
  std::int32_t kind = 0;
  std::int32_t participant_id = 0;
  std::int32_t is_master = 0;
  std::int32_t may_change_direction = 0;  // its own direction
  std::int32_t reserved = 0;              // carried along, never read
  std::int32_t may_chat = 0;
  std::int32_t may_upload = 0;  // to the file board
  bool operator==(const ParticipantRights&) const = default;
};

Bytes EncodeRights(const ParticipantRights& rights);
// False unless `data` is exactly one record of kind 1.
[[nodiscard]] bool DecodeRights(ByteView data, ParticipantRights& out);

// The own entry as a loop of `role` (1 showing, 2 viewing) starts: the m_
// keys for a master, the c_ keys otherwise. A master's isMaster becomes
// yes; a non-master keeps the entry's (the hand-over clears it).
ParticipantRights OwnRightsFromSettings(const BrandingSettings& settings, bool master, std::int32_t role,
                                        const ParticipantRights& current);

// What the rights act on and travel through.
class RightsHost {
 public:
  virtual ~RightsHost() = default;
  virtual std::int32_t OwnId() = 0;
  // The participant this side knows as master (itself while it holds the
  // right); 0 when that cannot be known.
  virtual std::int32_t KnownMasterId() = 0;
  virtual bool OwnMaster() = 0;  // the own master flag
  virtual bool ViewOnly() = 0;
  virtual std::int32_t Role() = 0;
  virtual bool PlayingBack() = 0;
  // One record as message type 512 to everyone.
  virtual bool SendRights(ByteView record) = 0;
  // The user interface follows the own entry; `master` is the own flag.
  virtual void ShowOwnRights(const ParticipantRights& own, bool master) = 0;
  // An entry changed: the participants page and the viewer refresh.
  virtual void RightsChanged() = 0;
};

class ParticipantRightsTable {
 public:
  explicit ParticipantRightsTable(RightsHost& host) : host_(host) {}

  // Zero for an id outside 0..255 or never written.
  ParticipantRights Entry(std::int32_t id) const;
  // The master's change of someone's entry (the participants page).
  void Store(const ParticipantRights& rights);
  // Clears the entry of a participant who left, so that a later holder of
  // the id starts without its rights.
  void Forget(std::int32_t id);

  // Writes the own entry from the settings; nothing while view-only or
  // during playback.
  void InitOwnRights(const BrandingSettings& settings);
  // The user interface follows the own entry, which is then broadcast
  // (not during playback) with this side's id and master flag.
  void ApplyOwnRights();
  // Sets kind 1 and sends the record to everyone.
  bool BroadcastRights(ParticipantRights entry);
  // The dispatcher's handler for message type 512. Returns -1.
  std::int32_t OnRightsMessage(ByteView data, std::uint8_t sender);

 private:
  RightsHost& host_;
  mutable std::mutex lock_;
  std::array<ParticipantRights, kRightsTableSize> table_{};
};

}  // namespace orv
