#pragma once
// The program's SessionUi: the join's server-list and update decisions, the
// status text, the session-number dialog and what the session windows follow.
// The platform adds the Shift key, the message box, the status window and the
// dialog itself.
//
// Threads: as SessionUi says. The server list is set on the start-up thread
// before the join; the session-number dialog's answer updates the process's
// user name and password on that thread, before the session's threads read
// them.

#include <cstdint>
#include <functional>
#include <string>

#include "base/trace.h"
#include "net/server_list.h"
#include "session/session_ui.h"
#include "ui/session_number_rules.h"

namespace orv {

// Shows the session-number dialog modally and returns its answer.
using SessionNumberDialog = std::function<SessionNumberAnswer(const SessionNumberDialogSetup&)>;

class ProgramSessionUi : public SessionUi {
 public:
  // `status` shows the status texts and outlives this object.
  ProgramSessionUi(StatusTextUi& status, SessionNumberDialog dialog) : status_(status), dialog_(std::move(dialog)) {}

  // StatusTextUi: the status window.
  // Each text also goes to the trace, which is what a support log of the
  // session has of the progress the user saw.
  void ShowStatusText(const std::string& text, StatusCancel cancel) override {
    Trace("status: " + text);
    status_.ShowStatusText(text, std::move(cancel));
  }
  void HideStatusText() override { status_.HideStatusText(); }

  // JoinUi (the Shift key and the join error box are the platform's). The
  // dialog opens by the last join error, with the user name and password in
  // use; a name entered replaces the user name, the password entered (also
  // an empty one) replaces the password.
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
  StatusTextUi& status_;
  const SessionNumberDialog dialog_;
  const ServerList* server_list_ = nullptr;
};

}  // namespace orv
