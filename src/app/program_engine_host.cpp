#include "app/program_engine_host.h"

#include "app/consent_route.h"
#include "app/launch_options.h"
#include "app/session_end.h"
#include "app/session_loops.h"
#include "app/session_state.h"
#include "base/trace.h"
#include "collab/control_commands.h"
#include "settings/branding_settings.h"
#include "text/text_catalog.h"

namespace orv {

// The cancel event lives as long as the engine, and the network shut-down
// shows a status text of its own before the engine goes, after which the
// status window no longer calls this callback.
void ProgramEngineHost::ShowReconnecting(Event& cancel) {
  status_.ShowStatusText(LookupText("CONNLOST"), [&cancel] { cancel.Set(); });
}

void ProgramEngineHost::HideReconnecting() { status_.HideStatusText(); }

void ProgramEngineHost::EndSession(std::int32_t reason, std::string_view text) { orv::EndSession(reason, text); }

bool ProgramEngineHost::SessionEnding() { return SessionEnded(); }

void ProgramEngineHost::RequestRestart() { Session().restart_requested = true; }

// Between the role command and the start-up thread's taking over of the role
// (it shows and hides a status window first), commands such as QuitSession
// already belong to the assigned role's loop, which takes them when it runs.
std::int32_t ProgramEngineHost::Role() {
  const SessionState& session = Session();
  const std::int32_t role = session.role;
  return role != 0 ? role : session.role_to_take.load();
}

bool ProgramEngineHost::PlayingBack() { return Launch().is_playback; }

bool ProgramEngineHost::ShowingLoopRunning() { return ShowingLoop().State() == LoopState::kRunning; }

bool ProgramEngineHost::ViewingLoopRunning() { return ViewingLoop().State() == LoopState::kRunning; }

void ProgramEngineHost::RequestShowingLoopEnd(std::int32_t code) { orv::RequestShowingLoopEnd(code); }

void ProgramEngineHost::RequestViewingLoopEnd(std::int32_t code) { orv::RequestViewingLoopEnd(code); }

void ProgramEngineHost::AssignRole(std::int32_t role, bool view_only) {
  SessionState& session = Session();
  if (view_only) session.view_only = true;
  session.role_to_take = role;
  Trace("session: role " + std::to_string(role) + (view_only ? " (view only)" : "") + " assigned");
  session.role_known.Set();
}

void ProgramEngineHost::WaitForViewingLoopStart() {
  if (!Session().viewer_ready.Wait(kViewerStartWaitMs)) Trace("session: own viewer did not start in time");
}

void ProgramEngineHost::BecomeMaster() {
  Session().is_master = true;
  Session().session_owner = true;
  Trace("session: this participant is now the master");
  std::lock_guard<std::mutex> lock(rights_lock_);
  if (rights_) rights_->ApplyOwnRights();
}

void ProgramEngineHost::SetRights(ParticipantRightsTable* rights) {
  std::lock_guard<std::mutex> lock(rights_lock_);
  rights_ = rights;
}

bool ProgramEngineHost::OwnMaster() { return Session().is_master; }

bool ProgramEngineHost::ViewOnly() { return Session().view_only; }

// The chat page, the file board and the Set Password button that follow
// these live in the collaboration window. The bar exists only while showing
// and the viewer only while viewing, so each route is the own role's; both
// read the entry again when they take the post.
void ProgramEngineHost::ShowOwnRights(const ParticipantRights& own, bool master) {
  Trace(std::string("own rights: master ") + (master ? "yes" : "no") + ", change direction " +
        (own.may_change_direction != 0 ? "yes" : "no") + ", chat " + (own.may_chat != 0 ? "yes" : "no") + ", upload " +
        (own.may_upload != 0 ? "yes" : "no"));
  {
    std::lock_guard<std::mutex> lock(bar_lock_);
    if (bar_rights_) bar_rights_();
  }
  {
    std::lock_guard<std::mutex> lock(board_lock_);
    if (board_rights_) board_rights_(own.may_upload != 0, master);
  }
  std::lock_guard<std::mutex> lock(viewer_lock_);
  if (viewer_.own_rights) viewer_.own_rights();
}

void ProgramEngineHost::SetBarRightsRoute(std::function<void()> route) {
  std::lock_guard<std::mutex> lock(bar_lock_);
  bar_rights_ = std::move(route);
}

void ProgramEngineHost::RightsChanged() { RefreshViewer(); }

void ProgramEngineHost::RefreshViewer() {
  std::lock_guard<std::mutex> lock(viewer_lock_);
  if (viewer_.participants_changed) viewer_.participants_changed();
}

bool ApplyInputLockCommand(std::int32_t code, bool capture_blt_on, std::atomic<bool>& locked) {
  if (code == kInputLockOff) {
    locked = false;
    return true;
  }
  if (code != kInputLockOn) return false;
  // Layered windows are read with CAPTUREBLT; a lock would hide nothing there.
  if (!capture_blt_on) locked = true;
  return true;
}

bool ProgramEngineHost::ScreenOption(std::int32_t code) {
  SessionState& session = Session();
  const bool capture_blt_on = !session.is_nt && Branding().capture_blt_flag != 0;
  if (ApplyInputLockCommand(code, capture_blt_on, session.input_locked)) {
    Trace(std::string("showing: input lock ") + (session.input_locked ? "on" : "off"));
    return true;
  }
  std::lock_guard<std::mutex> lock(screen_lock_);
  if (!screen_option_) return false;
  return screen_option_(code);
}

void ProgramEngineHost::SetScreenOptionHandler(std::function<bool(std::int32_t)> handler) {
  std::lock_guard<std::mutex> lock(screen_lock_);
  screen_option_ = std::move(handler);
}

void ProgramEngineHost::SessionClosed() { Session().session_closed.Set(); }

void ProgramEngineHost::OnSessionEvent(std::int32_t kind, const std::string& text) {
  Trace("session event " + std::to_string(kind) + ": " + text);
  if (kind == kEventFileBoardChanged) {
    std::lock_guard<std::mutex> lock(board_lock_);
    if (board_changed_) board_changed_();
  }
  // The session client renews its lists before it passes an event on.
  RefreshViewer();
}

void ProgramEngineHost::SetFileTransferRoute(std::function<void(ByteView, std::uint8_t)> route) {
  std::lock_guard<std::mutex> lock(files_lock_);
  files_ = std::move(route);
}

void ProgramEngineHost::SetViewerRoutes(ViewerRoutes routes) {
  std::lock_guard<std::mutex> lock(viewer_lock_);
  viewer_ = std::move(routes);
}

void ProgramEngineHost::SetClipboardRoute(std::function<std::int32_t(ByteView)> route) {
  std::lock_guard<std::mutex> lock(clipboard_lock_);
  clipboard_ = std::move(route);
}

MonitorTable ProgramEngineHost::Monitors() const {
  std::lock_guard<std::mutex> lock(monitors_lock_);
  return monitors_;
}

// A viewer's state is filed under the participant that sent it; the viewer
// obeys a ForceViewMode.
void ProgramEngineHost::OnViewMessage(ByteView data, std::uint8_t sender) {
  ForceViewMode force;
  if (ClassifyViewMessage(data) == ViewMessageKind::kViewState) {
    std::lock_guard<std::mutex> lock(monitors_lock_);
    if (!monitors_.StoreMessage(sender, data)) Trace("view state claiming another participant dropped");
  } else if (DecodeForceViewMode(data, force)) {
    const std::optional<bool> zoom = ForcedZoom(force);
    std::lock_guard<std::mutex> lock(viewer_lock_);
    if (zoom && viewer_.force_view_mode) viewer_.force_view_mode(*zoom, sender);
  }
}

void ProgramEngineHost::SetFileBoardRoutes(std::function<void()> changed,
                                           std::function<void(bool may_upload, bool master)> rights) {
  std::lock_guard<std::mutex> lock(board_lock_);
  board_changed_ = std::move(changed);
  board_rights_ = std::move(rights);
}

void ProgramEngineHost::SetChatRoute(std::function<void(ChatEntry)> route) {
  std::lock_guard<std::mutex> lock(chat_lock_);
  chat_ = std::move(route);
}

void ProgramEngineHost::SetHostInput(HostInput* input) {
  std::lock_guard<std::mutex> lock(input_lock_);
  input_ = input;
}

// A flood of refused events must not flood the trace: the first ones say why.
void ProgramEngineHost::TraceDrop(const std::string& line) {
  constexpr int kMostDropLines = 200;
  if (input_drops_traced_.fetch_add(1) < kMostDropLines) Trace(line);
}

std::int32_t ProgramEngineHost::OnRemoteInput(ByteView data, std::uint8_t sender) {
  std::lock_guard<std::mutex> lock(input_lock_);
  if (!input_) return -1;
  const InputOutcome outcome = input_->OnInput(data, sender);
  if (outcome != InputOutcome::kInjected && outcome != InputOutcome::kNameTag) {
    TraceDrop("remote input from " + std::to_string(sender) + ": " + OutcomeName(outcome));
  }
  return -1;
}

std::int32_t ProgramEngineHost::OnSpecialAction(ByteView data, std::uint8_t sender) {
  static constexpr const char* kNames[] = {"done", "malformed", "not showing", "no control", "unknown"};
  std::lock_guard<std::mutex> lock(input_lock_);
  if (!input_) return -1;
  const ActionOutcome outcome = input_->OnSpecialAction(data, sender);
  Trace("special action from " + std::to_string(sender) + ": " + kNames[static_cast<int>(outcome)]);
  return -1;
}

DispatchTable ProgramEngineHost::Routes() {
  DispatchTable table;
  table.screenUpdate = [this](ByteView data, std::uint8_t sender) {
    std::lock_guard<std::mutex> lock(viewer_lock_);
    if (viewer_.screen) viewer_.screen(data, sender);
    return -1;
  };
  table.cursor = [this](ByteView data, std::uint8_t sender) {
    std::lock_guard<std::mutex> lock(viewer_lock_);
    if (viewer_.cursor) viewer_.cursor(data, sender);
    return -1;
  };
  table.dataArrived = [this] {
    std::lock_guard<std::mutex> lock(viewer_lock_);
    if (viewer_.data_arrived) viewer_.data_arrived();
  };
  table.viewerState = [this](ByteView data, std::uint8_t sender) {
    OnViewMessage(data, sender);
    return -1;
  };
  table.clipboard = [this](ByteView data, std::uint8_t) {
    std::lock_guard<std::mutex> lock(clipboard_lock_);
    return clipboard_ ? clipboard_(data) : -1;
  };
  table.fileTransfer = [this](ByteView data, std::uint8_t sender) {
    std::lock_guard<std::mutex> lock(files_lock_);
    if (files_) files_(data, sender);
    return -1;
  };
  table.chat = [this](ByteView data, std::uint8_t sender) {
    ChatEntry entry;
    if (!ChatEntryFromMessage(data, sender, entry)) return -1;
    std::lock_guard<std::mutex> lock(chat_lock_);
    if (chat_) chat_(std::move(entry));
    return -1;
  };
  table.record = [this](std::int16_t, ByteView) {
    if (!recorder_noted_.exchange(true)) TraceStub("recorder");
  };
  // Nothing is injected while the user has not agreed to share.
  table.remote_input = ConsentRoute(
      Session().sharing, [this](ByteView data, std::uint8_t sender) { return OnRemoteInput(data, sender); },
      &held_input_dropped_);
  table.specialCommand = ConsentRoute(
      Session().sharing, [this](ByteView data, std::uint8_t sender) { return OnSpecialAction(data, sender); },
      &held_input_dropped_);
  return table;
}

}  // namespace orv
