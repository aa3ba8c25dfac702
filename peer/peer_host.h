#pragma once
// The scripted participant's side of the network engine: it has no windows
// and no session loops, so it prints what happens, one line each (session
// events, every received message, role and master commands, requests to
// end its loops, the session's end), and remembers what its steps wait for.
//
// While it views (role 2, from --view or the step "view") screen messages
// go to its viewer (peer_screen.h) instead of a "message" line each. While
// it shows (the step "show") the refresh and depth commands go to its
// showing side. A view-state message prints what it says: "view-state FROM
// screen S zoomed Z hicolour H visible L T R B" (or "force-view FROM F").
// While it shows, every input event and special action it receives prints
// a line of its own besides the "message" line (received_input.h).
// While it views, cursor messages print as peer_cursor.h says.
// While it shows or views, a change of direction asked of it (ChangeDirection,
// or SwapDirections while viewing) prints "loop-end 4"; the step wait-turn
// then turns it.
// A rights record prints "rights FROM id I master M direction D chat C
// upload U" (the record's values as sent).
// A chat message prints one more line, "chat from S author A length N
// text T": S the frame's sender, A the author id written inside.
//
// It is its engine's SessionUi too: without a user there is no dialog and
// no status window; join errors and changes of members print a line each.
//
// With --files, file-transfer messages also go to the peer's file transfer
// (peer_files.h), which prints what they say.
//
// Threads: every member may be called from any thread, except
// SetRefreshRequest and SetFileTransfer, which are called before the engine
// starts.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "app/session_engine.h"
#include "base/clock.h"
#include "base/event.h"
#include "peer_cursor.h"
#include "peer_output.h"
#include "peer_screen.h"
#include "session/session_ui.h"

namespace orv {

// A chat text in one word, as the peer prints and reads it: blanks, control
// bytes and '%' as %XX.
std::string EscapedChatText(std::string_view text);
// False on a '%' not followed by two hex digits.
bool UnescapeChatText(std::string_view text, std::string& out);

// " clipboard 5 bytes, crc32 HEX text hello" for a clipboard message (the
// text only up to 200 bytes), " clipboard malformed" for a bad one.
std::string ClipboardLine(ByteView message);

// " +3 -2 -4" for a change of members: who joined (+) and who left (-).
std::string ParticipantChangeText(const ParticipantChange& change);

class PeerHost final : public EngineHost, public SessionUi {
 public:
  // `clock` paces the viewer's lines and refresh requests; it and `out`
  // outlive the host.
  PeerHost(PeerOutput& out, Clock& clock);

  // How the viewer asks the showing side for everything again (control
  // command 9 to every other participant, sent without waiting: it runs on
  // the receive thread).
  void SetRefreshRequest(std::function<void()> send) { refresh_ = std::move(send); }
  // File-transfer messages (type 8) go to `route` besides being printed, and
  // every member that leaves to `left` (both set before the engine starts).
  void SetFileTransfer(MessageRoute route, std::function<void(std::int32_t)> left) {
    file_transfer_ = std::move(route);
    member_left_ = std::move(left);
  }
  // Takes the viewing role.
  void View();
  // Takes the showing role; screen options (refresh, depth) go to `options`
  // (null: refused) from then on.
  void Show(std::function<bool(std::int32_t)> options);
  // Refuses screen options again (before the showing side goes away).
  void StopShowing();
  // Leaves the viewing role (role 0 until the next Show or View).
  void StopViewing();
  // The own master flag: set for the creator, by BecomeMaster, cleared by a
  // hand-over.
  void SetMaster(bool master) { master_ = master; }
  PeerScreen& Screen() { return screen_; }
  PeerCursorLog& Cursor() { return cursor_; }

  // SessionUi: no dialog (a join that would need one ends).
  void ShowStatusText(const std::string&, StatusCancel) override {}
  void HideStatusText() override {}
  SessionNumberEntry AskSessionNumber(const SessionNumberPrompt&) override { return {}; }
  bool ShiftKeyDown() override { return false; }
  void ShowJoinError(JoinError error, const std::string& text) override;
  bool RelayHostsFor(std::uint32_t, std::string&, std::string&) override { return true; }
  bool StartUpdate(const std::string& version) override;
  void ParticipantsChanged(const ParticipantChange& change) override;
  // The peer keeps no recording: sent messages pass unseen.
  void MessageSent(MessageType, ByteView) override {}
  // ReconnectStatus.
  void ShowReconnecting(Event&) override;
  void HideReconnecting() override;
  // EngineHost.
  void EndSession(std::int32_t reason, std::string_view text) override;
  bool SessionEnding() override { return ended_; }
  void RequestRestart() override;
  std::int32_t Role() override { return role_; }
  bool PlayingBack() override { return false; }
  // What stands for the loops: showing from Show to StopShowing, viewing
  // while the role is 2. A change of direction asked of them prints
  // "loop-end 4" and waits for the step wait-turn.
  bool ShowingLoopRunning() override { return showing_; }
  bool ViewingLoopRunning() override { return role_ == 2; }
  void RequestShowingLoopEnd(std::int32_t code) override { LoopEnd(code); }
  void RequestViewingLoopEnd(std::int32_t code) override { LoopEnd(code); }
  void AssignRole(std::int32_t role, bool view_only) override;
  void WaitForViewingLoopStart() override {}
  void BecomeMaster() override;
  bool OwnMaster() override { return master_; }
  bool ScreenOption(std::int32_t code) override;
  void OnSessionEvent(std::int32_t kind, const std::string& text) override;
  DispatchTable Routes() override;

  // Set when the session ended or a loop end (quit) was asked for.
  Event& QuitOrEnded() { return quit_; }
  // Set when a loop end for a change of direction was asked for; the step
  // that turns resets it.
  Event& TurnAsked() { return turn_; }
  bool Ended() const { return ended_; }
  // Messages of `type` received so far.
  int Received(std::int16_t type) const;

 private:
  void LoopEnd(std::int32_t code);
  void NoteMessage(std::int16_t type, ByteView data);
  void NoteViewMessage(ByteView data);
  void RequestRefresh();

  PeerOutput& out_;
  std::function<void()> refresh_;
  MessageRoute file_transfer_;
  std::function<void(std::int32_t)> member_left_;
  PeerScreen screen_;
  PeerCursorLog cursor_;
  std::atomic<bool> ended_{false};
  std::atomic<std::int32_t> role_{0};
  std::atomic<bool> master_{false};
  std::atomic<bool> showing_{false};
  Event quit_{ResetMode::kManual};
  Event turn_{ResetMode::kManual};
  mutable std::mutex counts_lock_;
  std::map<std::int16_t, int> received_;
  std::mutex options_lock_;
  std::function<bool(std::int32_t)> screen_options_;
};

}  // namespace orv
