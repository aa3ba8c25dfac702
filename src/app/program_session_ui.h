#pragma once
// The program's SessionUi: the join's server-list and update decisions, the
// status text, the session-number dialog and what the session windows follow.
// The platform adds the Shift key and the message box.
//
// Threads: as SessionUi says. The server list is set on the start-up thread
// before the join; the rest keeps no state of its own.

#include <cstdint>
#include <string>

#include "net/server_list.h"
#include "session/session_ui.h"

namespace orv {

class ProgramSessionUi : public SessionUi {
 public:
  // StatusTextUi. The status window is not built yet: the text goes to the
  // trace and the cancel callback is dropped.
  void ShowStatusText(const std::string& text, StatusCancel cancel) override;
  void HideStatusText() override {}

  // JoinUi (the Shift key and the join error box are the platform's).
  SessionNumberEntry AskSessionNumber(const SessionNumberPrompt& prompt) override;
  // Without a server list the configured hosts stay (true, hosts empty);
  // with one, the pair of the entry for the number, or false when none
  // covers it.
  bool RelayHostsFor(std::uint32_t session_number, std::string& host1, std::string& host2) override;
  bool StartUpdate(const std::string& version) override;
  // The list the join consults (nullptr: none). It must outlive the join.
  void UseServerList(const ServerList* list) { server_list_ = list; }

  // SessionActivityUi: the collaboration window, the session bar, the viewer
  // and the recorder are not built yet, so nothing follows these.
  void ParticipantsChanged(const ParticipantChange&) override {}
  void MessageSent(MessageType, ByteView) override {}

 private:
  const ServerList* server_list_ = nullptr;
};

}  // namespace orv
