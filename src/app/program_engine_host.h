#pragma once
// The program's side of the network engine: the join's dialogs and boxes,
// the reconnect status, the session end, the roles and loops, and the
// routes of the messages, all on the process's own state (Session(),
// Launch(), UiHooks(), the two loops). The platform adds the message box
// and the Shift key.
//
// Threads: as EngineHost says; the state it touches is atomic or locked.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "app/session_engine.h"
#include "net/server_list.h"

namespace orv {

class ProgramEngineHost : public EngineHost {
 public:
  // JoinHooks.
  std::int32_t AskSessionNumber() override;
  void ShowStatus(const std::string& text) override;
  void HideStatus() override;
  // Without a server list the configured hosts stay (true, hosts empty);
  // with one, the pair of the entry for the number, or false when none
  // covers it.
  bool RelayHostsFor(std::uint32_t session_number, std::string& host1, std::string& host2) override;
  // The list the join consults (nullptr: none). It is set on the start-up
  // thread before the join and must outlive it.
  void UseServerList(const ServerList* list) { server_list_ = list; }
  bool StartUpdate(const std::string& version) override;
  // ReconnectStatus.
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
  void BecomeMaster() override;
  bool ScreenOption(std::int32_t code) override;
  // Where screen options go while the showing side captures (set by the
  // showing loop's capture, cleared when it stops).
  void SetScreenOptionHandler(std::function<bool(std::int32_t)> handler);
  void OnSessionEvent(std::int32_t kind, const std::string& text) override;
  // Sets the session-closed event of Session().
  void SessionClosed() override;
  DispatchTable Routes() override;

  // How long a ShowingStarted command waits for the own viewer.
  static constexpr std::uint32_t kViewerStartWaitMs = 30'000;

 private:
  std::atomic<bool> recorder_noted_{false};
  const ServerList* server_list_ = nullptr;
  std::mutex screen_lock_;
  std::function<bool(std::int32_t)> screen_option_;
};

}  // namespace orv
