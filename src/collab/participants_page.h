#pragma once
// What the participants page of the collaboration window shows and what a
// click on one of its drawn cells asks for: one row per participant of the
// relay's list (ids above 0), its texts and its icons.
//
// Portable, stateless; any thread.

#include <cstdint>
#include <string>
#include <vector>

#include "wire/session_requests.h"

namespace orv {

// The columns, left to right. Master, ChgDir, Chat, Fileboard and Disconn.
// are drawn by the page; the others are list-view text.
enum class PageColumn : int {
  kMaster = 0,
  kName = 1,
  kDirection = 2,
  kControlledBy = 3,
  kChangeDirection = 4,
  kChat = 5,
  kFileBoard = 6,
  kDisconnect = 7,
  kJoined = 8,
};
inline constexpr int kPageColumnCount = 9;
bool IsDrawnColumn(int column);

// A participant's rights as the page shows them.
struct ShownRights {
  bool is_master = false;
  bool may_chat = false;
  bool may_upload = false;
  bool operator==(const ShownRights&) const = default;
};

// Where the page reads the rights from. Called on the collaboration
// window's thread; must not block.
class RightsSource {
 public:
  virtual ~RightsSource() = default;
  virtual ShownRights RightsOf(std::int32_t participant_id) = 0;
};

// The texts of the language table that rows are made of.
struct PageTexts {
  std::string viewing, showing, everyone, nobody;
};

struct ParticipantRow {
  std::int32_t id = 0;
  std::string name;
  bool viewing = false;  // direction 1
  std::string direction;
  std::string controlled_by;
  std::string joined;  // hh:mm:ss
  bool operator==(const ParticipantRow&) const = default;
};

// One row per record with an id above 0, in list order. The list's count is
// what it holds (at most 16 records).
std::vector<ParticipantRow> ParticipantRows(const ParticipantList& list, std::int32_t own_id, const PageTexts& texts);

// Who controls `record`: everyone (controller -1 in a session of more than
// two); otherwise the name of the last record that is its controller or, in
// a session of exactly two, that is not this participant; nobody when none.
std::string ControlledByText(const ParticipantList& list, const ParticipantRecord& record, std::int32_t own_id,
                             const PageTexts& texts);

// The File Board and Session / Users tabs come with the first list of more
// than two participants.
bool OpensMoreTabs(const ParticipantList& list);

// What a click on a cell asks for.
enum class CellAction { kNone, kHandOverMaster, kChangeDirection, kToggleChat, kToggleUpload, kDisconnect };
CellAction CellActionOf(int column);

}  // namespace orv
