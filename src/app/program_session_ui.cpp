/*
 * Asks for the session number through the injected dialog, which opens with the launch options'
 * user name and password and, while a server list is in use, a check of whether a number is
 * covered. The answer then updates the launch options. Relay hosts come from the list's entry for
 * the number, and self-update is traced and declined.
 */
#include "app/program_session_ui.h"

#include <algorithm>
#include <optional>

#include "app/launch_options.h"
#include "base/trace.h"
#include "settings/branding_settings.h"

namespace orv {

namespace {

// Zeroes the characters before clearing, so the buffer keeps no copy of the secret.
void Clear(std::string& secret) {
  std::fill(secret.begin(), secret.end(), '\0');
  secret.clear();
}

}  // namespace

SessionNumberEntry ProgramSessionUi::AskSessionNumber(const SessionNumberPrompt& prompt) {
  LaunchOptions& options = Launch();
  SessionNumberDialogSetup setup;
  setup.opening = OpeningFor(prompt);
  setup.alias = AliasPrefill(options.user_name.View(), Branding().default_user_name.View());
  setup.password = options.password.Str();
  if (server_list_ != nullptr) {
    // The list, not this object: the check may be kept as long as the list.
    setup.covered = [list = server_list_](std::uint32_t number) { return list->FindServers(number).has_value(); };
  }
  SessionNumberAnswer answer = dialog_(setup);
  // The dialog has returned, so its copy of the password is no longer needed.
  Clear(setup.password);
  SessionNumberEntry entry;
  // Number 0 means cancelled: the entry stays empty and the launch options stay unchanged.
  if (answer.number == 0) {
    Trace("join: the session-number dialog was cancelled");
    return entry;
  }
  entry.number = answer.number;
  if (!answer.alias.empty()) {
    options.user_name.Set(answer.alias);
    entry.alias = answer.alias;
  }
  // The password is always replaced, even by an empty one.
  options.password.Set(answer.password);
  entry.password = answer.password;
  Clear(answer.password);
  return entry;
}

bool ProgramSessionUi::RelayHostsFor(std::uint32_t session_number, std::string& host1, std::string& host2) {
  // Without a list the hosts are left untouched and the configured ones stay.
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
