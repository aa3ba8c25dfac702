#pragma once
// What the session layer needs from the user interface, as three small
// interfaces and their union. The session client and the engine above it
// call them; the program's windows, the scripted participant and the test
// hosts implement them. An implementation is injected by reference and must
// outlive everything it was handed to.
//
// The rule behind every comment below: a window's thread never waits on a
// network thread, and a network thread never waits on a window. Whatever a
// method is given is either copied by the implementation or valid only
// during the call.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/byte_io.h"
#include "session/dispatcher.h"

namespace orv {

// Called when the user cancels what the status window shows.
using StatusCancel = std::function<void()>;

// The status window: one line of what is going on, with a Cancel button when
// a cancel callback is given.
//
// Threads: any thread (the join, the network shut-down and the reconnect
// rule all show status). Neither method waits on the status window's
// thread: the text and the callback are handed over as owned copies.
class StatusTextUi {
 public:
  virtual ~StatusTextUi() = default;
  // Shows `text`, replacing the one shown. `cancel` (may be empty) is called
  // on the status window's thread when the user cancels or closes the
  // window; it must return promptly and must not call this interface. It is
  // never called once HideStatusText or the next ShowStatusText returned, so
  // what it refers to needs to live only until then.
  virtual void ShowStatusText(const std::string& text, StatusCancel cancel) = 0;
  // Closes the status window, if one is shown.
  virtual void HideStatusText() = 0;
};

// Why the last round of a join failed; the session-number dialog shows its
// state by it.
enum class JoinError {
  kNone,
  kInvalidSessionNumber,  // the relay knows no such session
  kBadPassword,
  kPasswordRequired,
  kConnection,  // anything else: the relay's text follows the CONNERR text
};

// What the session-number dialog starts from.
struct SessionNumberPrompt {
  JoinError last_error = JoinError::kNone;
  std::uint32_t last_number = 0;  // the number of the failed round, 0 before any
};

// What the session-number dialog gives back.
struct SessionNumberEntry {
  std::int32_t number = 0;  // 0: cancelled
  // When set, they replace the current password and alias for the join.
  std::optional<std::string> password;
  std::optional<std::string> alias;
};

// The join's dialogs and what the program around the join decides.
//
// Threads: every method is called on the thread that runs the join (the
// program's start-up thread), one at a time; no network thread calls them.
class JoinUi : public StatusTextUi {
 public:
  // The session-number dialog, modal: blocks until the user connects or
  // cancels.
  virtual SessionNumberEntry AskSessionNumber(const SessionNumberPrompt& prompt) = 0;
  // Whether Shift is held right now (it switches the transfer log to its
  // file). Does not block.
  virtual bool ShiftKeyDown() = 0;
  // A message box with the exclamation icon, captioned with the
  // application title; blocks until it is closed. `text` is the box's text.
  virtual void ShowJoinError(JoinError error, const std::string& text) = 0;
  // The server list: false when a list is in use and no entry covers the
  // number; otherwise true, with host1/host2 set when the list names them.
  // Does not block (the list was fetched before the join).
  virtual bool RelayHostsFor(std::uint32_t session_number, std::string& host1, std::string& host2) = 0;
  // Hands a required version to the self-update; true when an update was
  // started and the program must end. May block while the update is fetched.
  virtual bool StartUpdate(const std::string& version) = 0;
};

// Members of the session that came or went with one session event.
struct ParticipantChange {
  std::int32_t event = 0;            // the relay's session event kind
  std::vector<std::int32_t> joined;  // other members new in the member list
  std::vector<std::int32_t> left;    // other members no longer in it
};

// What the session windows (collaboration window, session bar, viewer,
// recorder) follow while the session runs.
//
// Threads: network threads. Neither method may block or wait on a window:
// an implementation posts a copy of what it needs and returns.
class SessionActivityUi {
 public:
  virtual ~SessionActivityUi() = default;
  // On the session event thread, after the lists were refreshed for a change
  // of members or of participant data (empty joined/left then), and after
  // the session layer acted on members who left.
  virtual void ParticipantsChanged(const ParticipantChange& change) = 0;
  // Every message this participant sends, before it is coded; on the
  // sending thread (any thread, the receive thread included), with the send
  // lock held: it must not send. `data` is valid only during the call.
  virtual void MessageSent(MessageType type, ByteView data) = 0;
  // On the engine's newcomer worker, after this side, as master, welcomed
  // participant `id`: the displays follow the member list again. `answered`
  // false: the newcomer took its commands not in time and lost its frame
  // slot, which the user is told.
  virtual void NewcomerWelcomed(std::int32_t id, bool answered) {
    (void)id;
    (void)answered;
  }
};

// Everything above, as one object to inject.
class SessionUi : public JoinUi, public SessionActivityUi {};

}  // namespace orv
