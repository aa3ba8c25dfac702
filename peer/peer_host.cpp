/*
 * Turns the session engine's callbacks into printed lines for a scripted participant and keeps the
 * small state its steps poll. Received messages pass NoteMessage, which counts each type under
 * counts_lock_ and prints all but screen messages. Routes gives the engine one handler per message
 * kind: screens go to the PeerScreen, cursors to the PeerCursorLog, and file transfer to the
 * optional route. Role, master, showing and ended flags are atomics read from any thread, while
 * the showing side's option callback is guarded by options_lock_ so StopShowing can withdraw it.
 * EndSession and LoopEnd set the manual-reset events that the wait steps poll.
 */
#include "peer_host.h"

#include "received_input.h"

#include "view/view_state.h"

#include "collab/chat_message.h"
#include "collab/clipboard_share.h"
#include "collab/control_commands.h"
#include "settings/customisation.h"

namespace orv {

// Percent-escapes every byte below 0x21 (control bytes and space), '%' and 0x7F as two upper-case
// hex digits, so "a b%" becomes "a%20b%25"; every other byte, including those above 0x7F, passes
// unchanged.
std::string EscapedChatText(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Compared as unsigned so bytes above 0x7F do not turn negative and fall into the escaped
    // range.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x21 || byte == '%' || byte == 0x7F) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

bool UnescapeChatText(std::string_view text, std::string& out) {
  // Cleared first, so on a false return out holds only what was decoded before the bad escape.
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // A '%' needs two more characters: "%4" has size 2 and 0 + 2 >= 2 refuses it, while "%41" has
    // size 3 and passes.
    if (i + 2 >= text.size()) return false;
    unsigned value = 0;
    for (std::size_t k = 1; k <= 2; ++k) {
      const char h = text[i + k];
      // Either case of hex digit is accepted, so "%2f" and "%2F" decode to the same byte; any
      // other character refuses the whole text.
      const int digit = h >= '0' && h <= '9'   ? h - '0'
                        : h >= 'A' && h <= 'F' ? h - 'A' + 10
                        : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                               : -1;
      if (digit < 0) return false;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    out += static_cast<char>(value);
    // Skips the two digits just read; the loop's ++i then moves past the escape.
    i += 2;
  }
  return true;
}

std::string ClipboardLine(ByteView message) {
  std::string_view text;
  if (!DecodeClipboardText(message, text)) return " clipboard malformed";
  std::string line =
      " clipboard " + DescribeBytes(ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  // Texts over 200 bytes show only DescribeBytes' size and checksum, which keeps a large clipboard
  // to one short line; a text of exactly 200 bytes still prints in full.
  constexpr std::size_t kMostShownBytes = 200;
  if (text.size() <= kMostShownBytes) line += " text " + std::string(text);
  return line;
}

std::string ParticipantChangeText(const ParticipantChange& change) {
  std::string text;
  // All joins are listed before all leaves, each in the order the change holds them.
  for (const std::int32_t id : change.joined) text += " +" + std::to_string(id);
  for (const std::int32_t id : change.left) text += " -" + std::to_string(id);
  return text;
}

// screen_ gets a callback to RequestRefresh so the viewer can ask the showing side to resend. out_
// is declared before screen_ and cursor_, so it is bound before they are built with it.
PeerHost::PeerHost(PeerOutput& out, Clock& clock)
    : out_(out), screen_(out, clock, [this] { RequestRefresh(); }), cursor_(out) {}

void PeerHost::View() {
  // Only the role changes; showing_ is left as it was, and ViewingLoopRunning turns true at once.
  role_ = 2;
  out_.Line("viewing");
}

void PeerHost::Show(std::function<bool(std::int32_t)> options) {
  {
    // The options are stored before role_ and showing_ change, so no handler sees the showing
    // state while the callback is still unset.
    std::lock_guard<std::mutex> lock(options_lock_);
    screen_options_ = std::move(options);
  }
  role_ = 1;
  showing_ = true;
  out_.Line("showing");
}

void PeerHost::StopShowing() {
  // showing_ drops first. Taking options_lock_ then waits out any ScreenOption still running the
  // callback, so once this returns the callback, which StepPlayer points at a PeerShow it is about
  // to destroy, is not called again.
  showing_ = false;
  std::lock_guard<std::mutex> lock(options_lock_);
  screen_options_ = nullptr;
}

void PeerHost::StopViewing() {
  // Only a role of 2 becomes 0: if AssignRole or Show set another role meanwhile, the compare
  // fails and that role stays.
  std::int32_t viewing = 2;
  role_.compare_exchange_strong(viewing, 0);
}

bool PeerHost::ScreenOption(std::int32_t code) {
  std::lock_guard<std::mutex> lock(options_lock_);
  // The lock stays held across the callback so StopShowing cannot clear it midway; with no
  // callback the option is refused and printed with " refused".
  const bool done = screen_options_ && screen_options_(code);
  out_.Line("screen-option " + std::to_string(code) + (done ? "" : " refused"));
  return done;
}

void PeerHost::RequestRefresh() {
  out_.Line("screen-refresh-requested");
  // refresh_ is empty unless SetRefreshRequest ran; in that case only the line prints.
  if (refresh_) refresh_();
}

void PeerHost::ShowJoinError(JoinError, const std::string& text) { out_.Line("join-error " + text); }

bool PeerHost::StartUpdate(const std::string& version) {
  out_.Line("update-required " + version);
  return false;
}

void PeerHost::ShowReconnecting(Event&) { out_.Line("reconnecting"); }

void PeerHost::HideReconnecting() { out_.Line("reconnected"); }

// "participants +3 -2 -4": the other members that came and went
// with a change of members (participant data changes print nothing).
void PeerHost::ParticipantsChanged(const ParticipantChange& change) {
  if (change.joined.empty() && change.left.empty()) return;
  out_.Line("participants" + ParticipantChangeText(change));
  // member_left_ is set only through SetFileTransfer; each leaver is reported separately.
  if (member_left_) {
    for (std::int32_t id : change.left) member_left_(id);
  }
}

void PeerHost::EndSession(std::int32_t reason, std::string_view text) {
  // exchange returns the earlier value, so only the first call prints and sets quit_;
  // SessionEnding reads the same flag.
  if (ended_.exchange(true)) return;
  out_.Line("session-ended " + std::to_string(reason) + " " + std::string(text));
  quit_.Set();
}

void PeerHost::RequestRestart() { out_.Line("restart-requested"); }

void PeerHost::AssignRole(std::int32_t role, bool view_only) {
  role_ = role;
  out_.Line("role " + std::to_string(role) + (view_only ? " view-only" : ""));
}

void PeerHost::BecomeMaster() {
  master_ = true;
  out_.Line("master");
}

void PeerHost::OnSessionEvent(std::int32_t kind, const std::string& text) {
  // Kind 0 only says that the relay ended a long wait without an event.
  if (kind == 0) return;
  out_.Line("event " + std::to_string(kind) + " " + text);
}

void PeerHost::LoopEnd(std::int32_t code) {
  out_.Line("loop-end " + std::to_string(code));
  // Code 3 sets quit_ and so wakes wait-quit, code 4 sets turn_ and wakes wait-turn; any other
  // code only prints.
  if (code == 3) quit_.Set();
  if (code == 4) turn_.Set();
}

int PeerHost::Received(std::int16_t type) const {
  std::lock_guard<std::mutex> lock(counts_lock_);
  // find rather than operator[], so asking about an unseen type returns 0 without adding an entry.
  const auto it = received_.find(type);
  return it == received_.end() ? 0 : it->second;
}

// Every received message passes the recorder's place; the peer prints it
// with what a test needs to tell one message from another. Screen messages
// come in floods and are only counted here; while viewing, the viewer
// reports them.
void PeerHost::NoteMessage(std::int16_t type, ByteView data) {
  {
    std::lock_guard<std::mutex> lock(counts_lock_);
    // Counted before the screen early return, so wait-messages can count screen messages even
    // though they print nothing here.
    ++received_[type];
  }
  if (type == kMessageScreen) return;
  std::string line = "message " + std::to_string(type) + " length " + std::to_string(data.size());
  ControlCommand command;
  ChatMessage chat;
  // Each decoder runs only for its own type; a message that fails to decode still prints its type
  // and length, without the extra words.
  if (type == kMessageControlCommand && DecodeControlCommand(data, command)) {
    line += " command " + std::to_string(command.command) + (command.is_ack != 0 ? " ack" : "");
  } else if (type == kMessageChat && DecodeChatMessage(data, chat)) {
    line += " text " + chat.text;
  } else if (type == kMessageClipboard) {
    line += ClipboardLine(data);
  }
  out_.Line(line);
  // A viewer-state message gets a second line after its message line.
  if (type == kMessageViewerState) NoteViewMessage(data);
}

void PeerHost::NoteViewMessage(ByteView data) {
  ViewState state;
  ForceViewMode force;
  // Both kinds share the viewer-state message type, so a ViewState decode is tried first and
  // ForceViewMode only when that fails; a payload neither accepts prints nothing more.
  if (DecodeViewState(data, state)) {
    const ScreenRect& v = state.visible;
    out_.Line("view-state " + std::to_string(state.participant) + " screen " + std::to_string(state.screen) +
              " zoomed " + (state.zoomed ? "1" : "0") + " hicolour " + (state.hi_colour ? "1" : "0") + " visible " +
              std::to_string(v.left) + " " + std::to_string(v.top) + " " + std::to_string(v.right) + " " +
              std::to_string(v.bottom));
  } else if (DecodeForceViewMode(data, force)) {
    out_.Line("force-view " + std::to_string(force.force));
  }
}

DispatchTable PeerHost::Routes() {
  DispatchTable table;
  // Read atomically on each call, so routing follows the current role.
  table.role = [this] { return role_.load(); };
  table.record = [this](std::int16_t type, ByteView data) { NoteMessage(type, data); };
  table.screenUpdate = [this](ByteView data, std::uint8_t sender) {
    screen_.OnScreenMessage(sender, data);
    return -1;
  };
  // Remote input reaches only a showing side; so do the printed actions.
  table.remote_input = [this](ByteView data, std::uint8_t sender) {
    out_.Line(ReceivedInputLine(data, sender));
    return -1;
  };
  table.specialCommand = [this](ByteView data, std::uint8_t sender) {
    // Actions print only while role_ is 1; in any other role this handler prints nothing.
    if (role_ == 1) out_.Line(ReceivedActionLine(data, sender));
    return -1;
  };
  table.chat = [this](ByteView data, std::uint8_t sender) {
    ChatMessage chat;
    if (DecodeChatMessage(data, chat)) {
      // The text is escaped so it stays one word that a test can read back with UnescapeChatText;
      // the length is that of the raw text, before escaping.
      out_.Line("chat from " + std::to_string(sender) + " author " + std::to_string(chat.sender_id) + " length " +
                std::to_string(chat.text.size()) + " text " + EscapedChatText(chat.text));
    }
    return -1;
  };
  table.fileTransfer = [this](ByteView data, std::uint8_t sender) {
    // Without --files file_transfer_ is empty, and file-transfer messages only get their counted
    // message line.
    if (file_transfer_) file_transfer_(data, sender);
    return -1;
  };
  table.cursor = [this](ByteView data, std::uint8_t) {
    // The sender is dropped: the cursor log reads only the payload.
    cursor_.OnCursorMessage(data);
    return -1;
  };
  table.rights = [this](ByteView data, std::uint8_t sender) {
    ParticipantRights r;
    // Values print as received; a record that fails to decode prints nothing here.
    if (DecodeRights(data, r)) {
      out_.Line("rights " + std::to_string(sender) + " id " + std::to_string(r.participant_id) + " master " +
                std::to_string(r.is_master) + " direction " + std::to_string(r.may_change_direction) + " chat " +
                std::to_string(r.may_chat) + " upload " + std::to_string(r.may_upload));
    }
    return -1;
  };
  return table;
}

}  // namespace orv
