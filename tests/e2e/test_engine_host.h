#pragma once
// The program around an engine under test, and its user interface: it
// writes every call the engine makes into a journal ("end 2 Connection
// failed.", "assign 1", "box ...", "event 1 alias", "participants +3",
// "chat chat 7", "welcomed 3", ...), keeps what the session-ID dialog was asked with,
// counts the sent messages by type, and answers the dialog with a function
// the test gives. Its role starts at 0; with `start_loop_on_assign` an
// assigned role takes effect at once, as if the session driver had started
// that role's loop.
//
// Threads: the engine calls from its own threads; the journal and the
// state are locked or atomic. `ask`, `start_loop_on_assign` and
// `screen_option` are set before the engine starts; `screen_option` runs on
// the engine's control-command workers.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/session_engine.h"
#include "line_journal.h"
#include "session/session_ui.h"

namespace orv {

class TestEngineHost final : public EngineHost, public SessionUi {
 public:
  // The session-ID dialog: the number entered, 0 for cancel.
  std::function<std::int32_t()> ask;
  bool start_loop_on_assign = false;
  // The showing side's screen options (9 refresh, 10, 12-14 colour depth),
  // after they were written to the journal.
  std::function<void(std::int32_t code)> screen_option;
  // The showing side's remote input (role 1), when set.
  MessageRoute remote_input;

  LineJournal& Journal() { return journal_; }
  // What the session-ID dialog was asked with, in order (join thread only).
  const std::vector<SessionNumberPrompt>& Prompts() const { return prompts_; }
  // Messages of `type` sent so far.
  int Sent(MessageType type) const;

  // SessionUi.
  void ShowStatusText(const std::string&, StatusCancel) override {}
  void HideStatusText() override {}
  SessionNumberEntry AskSessionNumber(const SessionNumberPrompt& prompt) override;
  bool ShiftKeyDown() override { return false; }
  void ShowJoinError(JoinError, const std::string& text) override { journal_.Add("box " + text); }
  bool RelayHostsFor(std::uint32_t, std::string&, std::string&) override { return true; }
  bool StartUpdate(const std::string& version) override;
  void ParticipantsChanged(const ParticipantChange& change) override;
  void MessageSent(MessageType type, ByteView data) override;
  // "welcomed 3" or "silent 3".
  void NewcomerWelcomed(std::int32_t id, bool answered) override;
  // ReconnectStatus.
  void ShowReconnecting(Event&) override { journal_.Add("reconnecting"); }
  void HideReconnecting() override { journal_.Add("reconnected"); }
  // EngineHost.
  void EndSession(std::int32_t reason, std::string_view text) override;
  bool SessionEnding() override { return ending_; }
  void RequestRestart() override { journal_.Add("restart"); }
  std::int32_t Role() override { return role_; }
  bool PlayingBack() override { return false; }
  bool ShowingLoopRunning() override { return role_ == 1; }
  bool ViewingLoopRunning() override { return role_ == 2; }
  void RequestShowingLoopEnd(std::int32_t code) override;
  void RequestViewingLoopEnd(std::int32_t code) override;
  void AssignRole(std::int32_t role, bool view_only) override;
  void WaitForViewingLoopStart() override {}
  void BecomeMaster() override {
    master_ = true;
    journal_.Add("master");
  }
  bool OwnMaster() override { return master_; }
  // The creator of a session holds the master right from the start.
  void SetMaster(bool master = true) { master_ = master; }
  // The role as if its loop had started (the creator gives itself one).
  void SetRole(std::int32_t role) { role_ = role; }
  bool ScreenOption(std::int32_t code) override {
    journal_.Add("screen-option " + std::to_string(code));
    if (!screen_option) return false;
    screen_option(code);
    return true;
  }
  void OnSessionEvent(std::int32_t kind, const std::string& text) override;
  DispatchTable Routes() override;

 private:
  LineJournal journal_;
  std::vector<SessionNumberPrompt> prompts_;
  mutable std::mutex sent_lock_;
  std::map<MessageType, int> sent_;
  std::atomic<bool> ending_{false};
  std::atomic<std::int32_t> role_{0};
  std::atomic<bool> master_{false};
};

}  // namespace orv
