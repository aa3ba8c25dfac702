#include "app/program_engine_host.h"

#include "app/launch_options.h"
#include "app/session_end.h"
#include "app/session_loops.h"
#include "app/session_state.h"
#include "app/session_ui_hooks.h"
#include "base/trace.h"
#include "text/text_catalog.h"

namespace orv {

std::int32_t ProgramEngineHost::AskSessionNumber() {
  const SessionUiHooks& hooks = UiHooks();
  return hooks.askSessionNumber ? hooks.askSessionNumber() : 0;
}

void ProgramEngineHost::ShowStatus(const std::string& text) {
  if (UiHooks().showStatusText) UiHooks().showStatusText(text);
}

void ProgramEngineHost::HideStatus() {
  if (UiHooks().hideStatusText) UiHooks().hideStatusText();
}

bool ProgramEngineHost::RelayHostsFor(std::uint32_t session_number, std::string& host1, std::string& host2) {
  if (server_list_ == nullptr) return true;
  const std::optional<RelayHostPair> pair = server_list_->FindServers(session_number);
  if (!pair) return false;
  host1 = pair->host1;
  host2 = pair->host2;
  return true;
}

bool ProgramEngineHost::StartUpdate(const std::string& version) {
  TraceStub("self-update to version " + version);
  return false;
}

void ProgramEngineHost::ShowReconnecting(Event&) {
  // The status window's cancel button comes with the status window.
  ShowStatus(LookupText("CONNLOST"));
}

void ProgramEngineHost::HideReconnecting() { HideStatus(); }

void ProgramEngineHost::EndSession(std::int32_t reason, std::string_view text) { orv::EndSession(reason, text); }

bool ProgramEngineHost::SessionEnding() { return SessionEnded(); }

void ProgramEngineHost::RequestRestart() { Session().restartRequested = true; }

std::int32_t ProgramEngineHost::Role() { return Session().role; }

bool ProgramEngineHost::PlayingBack() { return Launch().isPlayback; }

bool ProgramEngineHost::ShowingLoopRunning() { return ShowingLoop().State() == LoopState::kRunning; }

bool ProgramEngineHost::ViewingLoopRunning() { return ViewingLoop().State() == LoopState::kRunning; }

void ProgramEngineHost::RequestShowingLoopEnd(std::int32_t code) { orv::RequestShowingLoopEnd(code); }

void ProgramEngineHost::RequestViewingLoopEnd(std::int32_t code) { orv::RequestViewingLoopEnd(code); }

void ProgramEngineHost::AssignRole(std::int32_t role, bool view_only) {
  SessionState& session = Session();
  if (view_only) session.viewOnly = true;
  session.roleToTake = role;
  Trace("session: role " + std::to_string(role) + (view_only ? " (view only)" : "") + " assigned");
  session.roleKnown.Set();
}

void ProgramEngineHost::WaitForViewingLoopStart() {
  if (!Session().viewerReady.Wait(kViewerStartWaitMs)) Trace("session: own viewer did not start in time");
}

void ProgramEngineHost::BecomeMaster() {
  Session().isMaster = true;
  TraceStub("own rights after becoming master");
}

bool ProgramEngineHost::ScreenOption(std::int32_t code) {
  std::lock_guard<std::mutex> lock(screen_lock_);
  if (!screen_option_) return false;
  return screen_option_(code);
}

void ProgramEngineHost::SetScreenOptionHandler(std::function<bool(std::int32_t)> handler) {
  std::lock_guard<std::mutex> lock(screen_lock_);
  screen_option_ = std::move(handler);
}

void ProgramEngineHost::SessionClosed() { Session().sessionClosed.Set(); }

void ProgramEngineHost::OnSessionEvent(std::int32_t kind, const std::string& text) {
  Trace("session event " + std::to_string(kind) + ": " + text);
  if (UiHooks().participantsChanged) UiHooks().participantsChanged(kind, nullptr);
}

DispatchTable ProgramEngineHost::Routes() {
  DispatchTable table;
  table.record = [this](std::int16_t, ByteView) {
    if (!recorder_noted_.exchange(true)) TraceStub("recorder");
  };
  return table;
}

}  // namespace orv
