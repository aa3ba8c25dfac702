#include "app/program_session_ui.h"

#include <optional>

#include "base/trace.h"

namespace orv {

void ProgramSessionUi::ShowStatusText(const std::string& text, StatusCancel) {
  Trace("status text (window not built yet): " + text);
}

SessionNumberEntry ProgramSessionUi::AskSessionNumber(const SessionNumberPrompt&) {
  TraceStub("session-number dialog");
  return {};
}

bool ProgramSessionUi::RelayHostsFor(std::uint32_t session_number, std::string& host1, std::string& host2) {
  if (server_list_ == nullptr) return true;
  const std::optional<RelayHostPair> pair = server_list_->FindServers(session_number);
  if (!pair) return false;
  host1 = pair->host1;
  host2 = pair->host2;
  return true;
}

bool ProgramSessionUi::StartUpdate(const std::string& version) {
  TraceStub("self-update to version " + version);
  return false;
}

}  // namespace orv
