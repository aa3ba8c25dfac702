#pragma once
// The program's side of the network engine: the reconnect status, the
// session end, the roles and loops, and the routes of the messages, all on
// the process's own state (Session(), Launch(), the two loops). The join's
// dialogs are the program's SessionUi (program_session_ui.h).
//
// Threads: as EngineHost says; the state it touches is atomic or locked.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "app/session_engine.h"
#include "collab/chat_message.h"
#include "session/session_ui.h"
#include "view/host_input.h"
#include "view/monitor_table.h"
#include "view/view_state.h"

namespace orv {

// Where the viewing side's messages go while the view window runs.
struct ViewerRoutes {
  std::function<void(ByteView message, std::uint8_t sender)> screen;    // screen messages, role 2
  std::function<void()> data_arrived;                                   // the frame layer's notification
  std::function<void(bool zoom, std::uint8_t sender)> force_view_mode;  // a ForceViewMode that asks for a mode
  std::function<void()> participants_changed;                           // after a session event renewed the list
  std::function<void(ByteView message, std::uint8_t sender)> cursor;    // cursor messages, role 2
  std::function<void()> own_rights;                                     // the own rights changed (posts only)
};

// The showing side's input-lock commands: 16 clears `locked`, 15 sets it
// unless the capture reads with CAPTUREBLT. True for those two codes.
bool ApplyInputLockCommand(std::int32_t code, bool capture_blt_on, std::atomic<bool>& locked);

class ProgramEngineHost final : public EngineHost {
 public:
  // The reconnect status goes to `status`, which outlives the host.
  explicit ProgramEngineHost(StatusTextUi& status) : status_(status) {}

  // ReconnectStatus: the status text CONNLOST, whose cancel sets `cancel`.
  void ShowReconnecting(Event& cancel) override;
  void HideReconnecting() override;
  // EngineHost.
  void EndSession(std::int32_t reason, std::string_view text) override;
  bool SessionEnding() override;
  void RequestRestart() override;
  std::int32_t Role() override;
  bool PlayingBack() override;
  bool ShowingLoopRunning() override;
  bool ViewingLoopRunning() override;
  void RequestShowingLoopEnd(std::int32_t code) override;
  void RequestViewingLoopEnd(std::int32_t code) override;
  void AssignRole(std::int32_t role, bool view_only) override;
  void WaitForViewingLoopStart() override;
  // The own master flag is set, then the own rights are applied (and
  // broadcast) through the table set with SetRights.
  void BecomeMaster() override;
  bool ScreenOption(std::int32_t code) override;
  // Where screen options go while the showing side captures (set by the
  // showing loop's capture, cleared when it stops).
  void SetScreenOptionHandler(std::function<bool(std::int32_t)> handler);
  void OnSessionEvent(std::int32_t kind, const std::string& text) override;
  bool OwnMaster() override;
  bool ViewOnly() override;
  // The showing side's bar and the viewer follow the own right to change
  // direction, through their routes; each route only posts.
  void ShowOwnRights(const ParticipantRights& own, bool master) override;
  // Set while the showing side's bar exists (empty: none); clearing waits
  // for a call being handed on.
  void SetBarRightsRoute(std::function<void()> route);
  void RightsChanged() override;
  // The viewer's participant-dependent parts follow the lists again.
  void RefreshViewer();
  // The engine's rights table (null before the engine and after it); it
  // outlives the command workers that call BecomeMaster.
  void SetRights(ParticipantRightsTable* rights);
  // Sets the session-closed event of Session().
  void SessionClosed() override;
  DispatchTable Routes() override;
  // Set by the viewing loop when its window is up, cleared (empty routes)
  // before the window goes; clearing waits for a message being handed on.
  void SetViewerRoutes(ViewerRoutes routes);
  // Where clipboard messages go while clipboard sharing runs (empty: they
  // are ignored); clearing waits for a message being handed on.
  void SetClipboardRoute(std::function<std::int32_t(ByteView)> route);
  // The showing side's table of what each viewer looks at.
  MonitorTable Monitors() const;
  // Where file transfer messages go (empty: ignored); clearing waits for a
  // message being handed on.
  void SetFileTransferRoute(std::function<void(ByteView, std::uint8_t)> route);
  // Where chat entries go (empty: dropped), each under the participant that
  // sent its frame; the route only stores and posts.
  void SetChatRoute(std::function<void(ChatEntry entry)> route);
  // Where the relay's file board events go, and where the own upload right
  // and master flag go (empty: nowhere); clearing waits for a call being
  // handed on.
  void SetFileBoardRoutes(std::function<void()> changed, std::function<void(bool may_upload, bool master)> rights);
  // Where remote input and special actions go (null: dropped); the input
  // outlives the engine's receiving or is cleared before it goes.
  void SetHostInput(HostInput* input);

  // How long a ShowingStarted command waits for the own viewer.
  static constexpr std::uint32_t kViewerStartWaitMs = 30'000;

 private:
  StatusTextUi& status_;
  std::atomic<bool> recorder_noted_{false};
  std::atomic<std::int64_t> held_input_dropped_{0};
  std::mutex rights_lock_;
  ParticipantRightsTable* rights_ = nullptr;
  std::mutex screen_lock_;
  std::function<bool(std::int32_t)> screen_option_;
  std::mutex bar_lock_;  // held while the route is called
  std::function<void()> bar_rights_;
  std::mutex viewer_lock_;  // held while a route hands a message on
  ViewerRoutes viewer_;
  std::mutex clipboard_lock_;  // held while the route hands a message on
  std::function<std::int32_t(ByteView)> clipboard_;
  std::mutex board_lock_;  // held while a route is called
  std::function<void()> board_changed_;
  std::function<void(bool, bool)> board_rights_;
  std::mutex files_lock_;  // held while the route hands a message on
  std::function<void(ByteView, std::uint8_t)> files_;
  std::mutex chat_lock_;  // held while the route hands an entry on
  std::function<void(ChatEntry)> chat_;
  std::mutex input_lock_;  // held while a route hands a message on
  HostInput* input_ = nullptr;
  std::atomic<int> input_drops_traced_{0};
  mutable std::mutex monitors_lock_;
  MonitorTable monitors_;

  void OnViewMessage(ByteView data, std::uint8_t sender);
  std::int32_t OnRemoteInput(ByteView data, std::uint8_t sender);
  std::int32_t OnSpecialAction(ByteView data, std::uint8_t sender);
  void TraceDrop(const std::string& line);
};

}  // namespace orv
