/*
 * Parses the peer's command line, creates or joins a session through a SessionEngine with PeerHost
 * as its host and UI, plays the steps in order and then leaves. StepPlayer owns what the steps
 * need besides the engine: ScreenSteps for viewing, an optional PeerShow for the showing side, and
 * a file board client built on the engine's client. Play dispatches each verb to a handler that
 * prints a result line and returns false when the run should stop; waits poll through WaitForStep.
 * RunPeer installs the hooks that must exist before the network starts, and stops the show before
 * the network.
 */
#include "peer_runner.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>

#include "base/clock.h"
#include "base/png_writer.h"
#include "collab/chat_message.h"
#include "collab/clipboard_share.h"
#include "collab/file_board.h"
#include "collab/session_board_requests.h"
#include "net/stream_socket.h"
#include "net/transfer_log.h"
#include "peer_files.h"
#include "peer_input.h"
#include "peer_show.h"
#include "screen_steps.h"
#include "settings/customisation.h"
#include "view/view_state.h"
#include "wire/payload_coding.h"

namespace orv {

namespace {

constexpr std::int32_t kRefreshCommand = 9;

// The other members of the session, by the relay's latest list.
std::vector<std::int32_t> OtherMembers(SessionEngine& engine) {
  std::vector<std::int32_t> ids;
  const std::int32_t own = engine.OwnId();
  for (const ClientRecord& record : engine.Client().ClientListCopy().records) {
    // Records with id 0 or below are skipped along with the own id, so a list holding only this
    // participant gives no ids.
    if (record.id > 0 && record.id != own) ids.push_back(record.id);
  }
  return ids;
}

// A control command that gets no acknowledgement (the showing side's screen
// options) goes out as a plain message: SendControlCommand would wait out
// its whole time-out, and must never wait on the receive thread.
bool SendCommandWithoutWaiting(SessionEngine& engine, std::int32_t code, std::int32_t id) {
  const Bytes payload = EncodeControlCommand({code, 0});
  // The id travels as one byte; Target limits step ids to 0..255 so they fit.
  return engine.Frames().SendProtocolMessage(kMessageControlCommand, payload, static_cast<std::uint8_t>(id));
}

bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  // An empty file also gives false: inserting a stream buffer that yields no characters sets
  // failbit on the output stream.
  if (!in || !(content << in.rdbuf())) return false;
  text = content.str();
  return true;
}

// One run of the steps against a started engine.
class StepPlayer {
 public:
  // board_ is built from board_requests_ and *board_files_, which are declared before it and so
  // exist when its constructor runs; reordering these fields would break that.
  StepPlayer(SessionEngine& engine, PeerHost& host, PeerOutput& out, PayloadCodec& codec, PeerFiles* files)
      : engine_(engine),
        host_(host),
        out_(out),
        screen_(host, out, SystemClock()),
        files_(files),
        board_requests_(engine.Client()),
        board_files_(MakeBoardFiles()),
        board_(board_requests_, *board_files_, codec) {}

  // False when a wait ran out or an argument was bad (reported).
  bool Play(const PeerStep& step);
  ScreenSteps& Screen() { return screen_; }
  // Ends the showing side, if any, before the engine stops.
  void StopShowing();

 private:
  std::vector<std::int32_t> Others() { return OtherMembers(engine_); }
  bool Target(const std::string& text, std::int32_t& id);
  bool WaitUntil(const char* what, std::int64_t seconds, const std::function<bool()>& done) {
    return WaitForStep(SystemClock(), out_, what, seconds, done);
  }
  void Command(const std::string& name, std::int32_t code, std::int32_t id);
  bool SendCommand(const PeerStep& step);
  bool SendClipboard(const PeerStep& step);
  bool Show(const PeerStep& step);
  bool ShowPicture(const PeerStep& step);
  bool ForceView(const PeerStep& step);
  bool SendViewState(const PeerStep& step);
  bool Input(const PeerStep& step);
  bool Special(const PeerStep& step);
  bool HandOver(const PeerStep& step);
  bool SendRights(const PeerStep& step);
  bool SetPassword(const PeerStep& step);
  bool Disconnect(const PeerStep& step);
  bool WaitTurn(const PeerStep& step);
  bool Board(const PeerStep& step);
  bool BoardListed(const std::string& name);
  // The participant whose screen is viewed; false (reported) without one.
  bool ViewedOwner(const std::string& verb, std::int32_t& owner);
  bool SendInputEvents(std::int32_t owner, const std::vector<Bytes>& events);

  SessionEngine& engine_;
  PeerHost& host_;
  PeerOutput& out_;
  ScreenSteps screen_;
  PeerFiles* files_;
  std::unique_ptr<PeerShow> show_;
  SessionBoardRequests board_requests_;
  std::unique_ptr<BoardFiles> board_files_;
  FileBoardClient board_;
};

bool StepPlayer::BoardListed(const std::string& name) {
  // A failed refresh counts as not listed, so wait-board keeps polling instead of failing.
  if (!board_.Refresh()) return false;
  for (const FileBoardEntry& entry : board_.Entries()) {
    // An incomplete entry does not count; the wait ends only when the named entry is complete.
    if (entry.name == name && !entry.incomplete) return true;
  }
  return false;
}

// The board's transfers run on this thread, one after the other.
bool StepPlayer::Board(const PeerStep& step) {
  const std::string& verb = step.verb;
  std::string error;
  bool ok = true;
  if (verb == "board-upload") {
    error = board_.Upload(step.args[0]);
    ok = error.empty();
    // Prints board_.LastName() rather than the local path given.
    if (ok) out_.Line("board-uploaded " + board_.LastName());
  } else if (verb == "board-download") {
    error = board_.Download(step.args[0], step.args[1]);
    ok = error.empty();
    if (ok) out_.Line("board-downloaded " + step.args[0]);
  } else if (verb == "board-remove") {
    ok = board_.Remove(step.args[0], error);
    if (ok) out_.Line("board-removed " + step.args[0]);
  } else if (verb == "board-list") {
    ok = board_.Refresh();
    if (ok) {
      const std::vector<FileBoardEntry> entries = board_.Entries();
      for (const FileBoardEntry& entry : entries) {
        out_.Line("board " + entry.name + " " + std::to_string(entry.size) + (entry.incomplete ? " incomplete" : ""));
      }
      out_.Line("board-listed " + std::to_string(entries.size()));
    }
  } else if (verb == "wait-board") {
    const std::string& name = step.args[0];
    // Returns directly: a time-out was already reported by WaitForStep, so the shared error line
    // below must not print.
    if (!WaitUntil("wait-board", StepSeconds(step, 1, 60), [&] { return BoardListed(name); })) return false;
    out_.Line("board-listed " + name);
    return true;
  }
  // Upload and Download report failure as a non-empty message and Remove through its out
  // parameter; either way the message is printed here.
  if (!ok) out_.Line("error " + verb + ": " + error);
  return ok;
}

constexpr int kLargestShownSide = 4096;

bool StepPlayer::Show(const PeerStep& step) {
  // Defaults are 1024x768 at depth 8, and each argument given overrides them in order, so "show
  // 800 600" keeps depth 8.
  std::uint32_t width = 1024, height = 768, depth = 8;
  if ((step.args.size() >= 1 && !ParseStepNumber(step.args[0], width)) ||
      (step.args.size() >= 2 && !ParseStepNumber(step.args[1], height)) ||
      (step.args.size() >= 3 && !ParseStepNumber(step.args[2], depth)) || width < 16 || height < 16 ||
      width > kLargestShownSide || height > kLargestShownSide || (depth != 4 && depth != 8 && depth != 16)) {
    out_.Line("error show: bad size or depth");
    return false;
  }
  if (show_) {
    out_.Line("error show: already showing");
    return false;
  }
  show_ = std::make_unique<PeerShow>(engine_, static_cast<int>(width), static_cast<int>(height), 11,
                                     static_cast<int>(depth));
  PeerShow* show = show_.get();
  // The option callback holds a raw pointer to the PeerShow, which is why StopShowing withdraws it
  // from the host before resetting show_.
  host_.Show([show](std::int32_t code) { return show->ScreenOption(code); });
  // Tells the relay that this participant now shows before the other members are told.
  engine_.Client().ReportAliasAndRole(1, 0);
  // As the program does: a viewer in a session of two acknowledges this only
  // once its view takes screens, so the first ScreenInfo is not lost.
  engine_.Commands().SendControlCommandToAll(kShowingStarted, 0);
  if (!show_->Start()) {
    out_.Line("error show: the first ScreenInfo was not sent");
    return false;
  }
  out_.Line("show " + std::to_string(width) + "x" + std::to_string(height) + " depth " + std::to_string(depth));
  return true;
}

bool StepPlayer::ShowPicture(const PeerStep& step) {
  if (!show_) {
    out_.Line("error show-picture: not showing");
    return false;
  }
  RgbImage picture = show_->ExpectedPicture();
  std::uint32_t width = 0, height = 0;
  // With three arguments the picture is scaled to W H, with two the size is read from a file, and
  // with one the expected picture is written at its own size.
  if (step.args.size() == 3) {
    RgbImage zoomed;
    if (!ParseStepNumber(step.args[1], width) || !ParseStepNumber(step.args[2], height) ||
        !ZoomPicture(picture, static_cast<int>(width), static_cast<int>(height), zoomed)) {
      out_.Line("error show-picture: bad zoom size");
      return false;
    }
    picture = std::move(zoomed);
  } else if (step.args.size() == 2) {
    // The size from a file ("W H"), for a test that learns it while the steps run.
    std::string text;
    RgbImage zoomed;
    std::istringstream size;
    // If the file cannot be read the stream stays empty, the extraction fails, and the error line
    // below reports it.
    if (ReadFile(step.args[1], text)) size.str(text);
    int w = 0, h = 0;
    if (!(size >> w >> h) || !ZoomPicture(picture, w, h, zoomed)) {
      out_.Line("error show-picture: no zoom size in " + step.args[1]);
      return false;
    }
    picture = std::move(zoomed);
  }
  if (!WritePngFile(step.args[0], picture.width, picture.height, picture.pixels)) {
    out_.Line("error show-picture: cannot write " + step.args[0]);
    return false;
  }
  out_.Line("show-picture " + step.args[0] + " " + std::to_string(picture.width) + "x" +
            std::to_string(picture.height) + " depth " + std::to_string(show_->Depth()));
  return true;
}

bool StepPlayer::ForceView(const PeerStep& step) {
  if (step.args[0] != "zoom" && step.args[0] != "scroll") {
    out_.Line("error force-view: zoom or scroll");
    return false;
  }
  // zoom encodes 1 and scroll 0; address 0 is the one the special step uses for everyone.
  const Bytes payload = EncodeForceViewMode({step.args[0] == "zoom" ? 1 : 0});
  const bool sent = engine_.Frames().SendProtocolMessage(kMessageViewerState, payload, 0);
  out_.Line((sent ? "sent force-view " : "error force-view ") + step.args[0]);
  return sent;
}

bool ParseSigned(const std::string& text, std::int32_t& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // Succeeds only when the whole non-empty text is one decimal number in int32 range: "-5" parses,
  // "5px" and "" do not.
  return ec == std::errc() && ptr == end && !text.empty();
}

// What a viewer reports: this participant watches the viewed screen,
// zoomed or with the visible area given.
bool StepPlayer::SendViewState(const PeerStep& step) {
  const std::vector<std::string>& args = step.args;
  ViewState state;
  state.participant = engine_.OwnId();
  // A first word other than zoom or scroll leaves ok false, and only the usage line prints.
  state.zoomed = args[0] == "zoom";
  std::size_t next = 1;
  bool ok = args[0] == "zoom" || args[0] == "scroll";
  if (ok && !state.zoomed) {
    ScreenRect& v = state.visible;
    ok = args.size() >= 5 && ParseSigned(args[1], v.left) && ParseSigned(args[2], v.top) &&
         ParseSigned(args[3], v.right) && ParseSigned(args[4], v.bottom);
    next = 5;
  }
  // At most one word may follow the mode or rectangle, and it must be hires. For "scroll 0 0 640
  // 480 hires", next is 5, args[5] is found, and the size must be 6.
  if (ok && args.size() > next) {
    state.hi_colour = args[next] == "hires";
    ok = state.hi_colour && args.size() == next + 1;
  }
  if (!ok) {
    out_.Line("error view-state: zoom [hires] | scroll L T R B [hires]");
    return false;
  }
  // The state names the owner of the viewed screen, so the step fails when nothing is viewed.
  if (!ViewedOwner("view-state", state.screen)) return false;
  const bool sent = engine_.Frames().SendProtocolMessage(kMessageViewerState, EncodeViewState(state), 0);
  std::string line = sent ? "sent view-state" : "error view-state";
  for (const std::string& arg : args) line += " " + arg;
  out_.Line(line + " of " + std::to_string(state.screen));
  return sent;
}

bool StepPlayer::ViewedOwner(const std::string& verb, std::int32_t& owner) {
  owner = host_.Screen().ShownOwner();
  // A negative ShownOwner means no screen is viewed.
  if (owner < 0) out_.Line("error " + verb + ": no screen is viewed");
  return owner >= 0;
}

bool StepPlayer::SendInputEvents(std::int32_t owner, const std::vector<Bytes>& events) {
  for (const Bytes& event : events) {
    // Sending stops at the first failure; events already sent are not taken back.
    if (!engine_.Frames().SendProtocolMessage(kMessageRemoteInput, event, static_cast<std::uint8_t>(owner))) {
      return false;
    }
  }
  return true;
}

bool StepPlayer::Input(const PeerStep& step) {
  const std::string& verb = step.verb;
  const std::vector<std::string>& args = step.args;
  std::vector<Bytes> events;
  std::int32_t x = 0, y = 0;
  std::uint32_t down = 0, up = 0;
  bool ok = true;
  if (verb == "input-move") {
    ok = ParseSigned(args[0], x) && ParseSigned(args[1], y);
    // Events are encoded even when parsing failed; they are sent only after ok is checked below.
    events.push_back(EncodeMouseInput({x, y, 0, kMouseAbsolute | kMouseMove}));
  } else if (verb == "input-click" || verb == "input-double") {
    ok = ButtonFlags(args[0], down, up) && ParseSigned(args[1], x) && ParseSigned(args[2], y);
    for (const MouseInput& mouse : ClickEvents(x, y, down, up, verb == "input-double")) {
      events.push_back(EncodeMouseInput(mouse));
    }
  } else if (verb == "input-wheel") {
    std::int32_t delta = 0;
    ok = ParseSigned(args[0], delta);
    // A wheel event carries no position, only the delta in its third field.
    events.push_back(EncodeMouseInput({0, 0, delta, kMouseWheel}));
  } else if (verb == "input-key") {
    std::uint32_t key = 0, scan = 0;
    // The key must fit one byte and the optional scan code 16 bits, and a fourth word must be
    // "ext". For example, "input-key down 37 75 ext" sends a key-down with the extended flag.
    ok = (args[0] == "down" || args[0] == "up") && ParseStepNumber(args[1], key) && key <= 0xFF &&
         (args.size() < 3 || (ParseStepNumber(args[2], scan) && scan <= 0xFFFF)) &&
         (args.size() < 4 || args[3] == "ext");
    std::uint32_t flags = args[0] == "up" ? kKeyUp : 0;
    if (args.size() == 4) flags |= kKeyExtended;
    events.push_back(EncodeKeyInput({static_cast<std::uint16_t>(key), static_cast<std::uint16_t>(scan), flags}));
  } else {  // input-type
    std::vector<KeyInput> keys;
    ok = TypeTextEvents(args[0], keys);
    for (const KeyInput& key : keys) events.push_back(EncodeKeyInput(key));
  }
  if (!ok) {
    out_.Line("error " + verb + ": bad arguments");
    return false;
  }
  std::int32_t owner = -1;
  if (!ViewedOwner(verb, owner)) return false;
  const bool sent = SendInputEvents(owner, events);
  std::string line = (sent ? "sent " : "error ") + verb;
  for (const std::string& arg : args) line += " " + arg;
  out_.Line(line + " to " + std::to_string(owner));
  return sent;
}

bool StepPlayer::Special(const PeerStep& step) {
  SpecialAction action;
  // A second word is allowed only as "all"; with it the action goes to address 0, otherwise to the
  // viewed screen's owner.
  if (!SpecialActionNamed(step.args[0], action) || (step.args.size() == 2 && step.args[1] != "all")) {
    out_.Line("error special: unknown action " + step.args[0]);
    return false;
  }
  std::int32_t target = 0;  // everyone
  if (step.args.size() == 1 && !ViewedOwner("special", target)) return false;
  const bool sent = engine_.Frames().SendProtocolMessage(kMessageSpecialCommand, EncodeSpecialAction(action),
                                                         static_cast<std::uint8_t>(target));
  out_.Line((sent ? "sent special " : "error special ") + step.args[0] + " to " +
            (target == 0 ? std::string("all") : std::to_string(target)));
  return sent;
}

// As the master's hand-over does: the right is gone once the other side
// acknowledged, and the own record says so to everyone.
bool StepPlayer::HandOver(const PeerStep& step) {
  std::int32_t id = 0;
  if (!Target(step.args[0], id)) return false;
  // Waits for the other side's acknowledgement, but the own record loses the master flag and is
  // applied either way; only a bad target fails the step.
  const bool acknowledged = engine_.Commands().SendControlCommand(kBecomeMaster, id, 0);
  if (acknowledged) host_.SetMaster(false);
  ParticipantRights own = engine_.Rights().Entry(engine_.OwnId());
  // The id is written into the copy before storing, so the stored record is this participant's
  // whatever Entry returned.
  own.participant_id = engine_.OwnId();
  own.is_master = 0;
  engine_.Rights().Store(own);
  engine_.Rights().ApplyOwnRights();
  out_.Line((acknowledged ? "ack hand-over " : "no-ack hand-over ") + std::to_string(id));
  return true;
}

bool StepPlayer::SendRights(const PeerStep& step) {
  std::int32_t values[5] = {};
  for (std::size_t i = 0; i < 5; ++i) {
    const std::string& text = step.args[i];
    // Each of the five words must be a whole int32; negative values are accepted and sent as they
    // are.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), values[i]);
    if (ec != std::errc() || end != text.data() + text.size()) {
      out_.Line("error rights: bad number " + text);
      return false;
    }
  }
  ParticipantRights record;
  record.participant_id = values[0];
  record.is_master = values[1];
  record.may_change_direction = values[2];
  record.may_chat = values[3];
  record.may_upload = values[4];
  const bool sent = engine_.Rights().BroadcastRights(record);
  out_.Line((sent ? "sent rights " : "error rights ") + step.args[0]);
  return sent;
}

bool StepPlayer::SetPassword(const PeerStep& step) {
  std::string error;
  // A refused password prints its reason, but the step still succeeds so the run goes on;
  // Disconnect below treats a refusal the same way.
  if (engine_.Client().SetSessionPassword(step.args[0], error)) {
    out_.Line("password-set");
  } else {
    out_.Line("password-refused " + error);
  }
  return true;
}

bool StepPlayer::Disconnect(const PeerStep& step) {
  std::int32_t id = 0;
  if (!Target(step.args[0], id)) return false;
  const bool done = engine_.Client().DisconnectParticipant(id);
  out_.Line((done ? "disconnected " : "disconnect-refused ") + std::to_string(id));
  return true;
}

// As a client whose loop ended for a change of direction: the other role
// starts, and the relay learns it (the participant list's direction field).
bool StepPlayer::WaitTurn(const PeerStep& step) {
  if (!WaitUntil("wait-turn", StepSeconds(step, 0, 60), [&] { return host_.TurnAsked().IsSet(); })) return false;
  // The event is reset before turning, so the next wait-turn needs a fresh change-of-direction
  // request.
  host_.TurnAsked().Reset();
  // A showing peer turns to viewing: the show stops first, the relay learns role 2, then the host
  // views. A peer that was not showing only drops its viewing role.
  if (show_) {
    StopShowing();
    engine_.Client().ReportAliasAndRole(2, 0);
    host_.View();
    out_.Line("turned viewing");
  } else {
    host_.StopViewing();
    out_.Line("turned, not viewing");
  }
  return true;
}

void StepPlayer::StopShowing() {
  // Host first: its StopShowing waits out any running option callback under its lock, so the
  // PeerShow that callback points at can be destroyed right after.
  host_.StopShowing();
  show_.reset();
}

bool StepPlayer::Target(const std::string& text, std::int32_t& id) {
  // newest picks the largest id among the other members: with others {2, 5, 3} it gives 5.
  if (text == "newest") {
    const std::vector<std::int32_t> others = Others();
    if (others.empty()) {
      out_.Line("error no other participant");
      return false;
    }
    id = *std::max_element(others.begin(), others.end());
    return true;
  }
  std::uint32_t value = 0;
  // A numeric target must fit the one-byte frame address.
  if (!ParseStepNumber(text, value) || value > 255) {
    out_.Line("error bad participant id " + text);
    return false;
  }
  id = static_cast<std::int32_t>(value);
  return true;
}

void StepPlayer::Command(const std::string& name, std::int32_t code, std::int32_t id) {
  // SendControlCommand waits for the acknowledgement; a missing one prints no-ack but does not
  // fail the step.
  const bool acknowledged = engine_.Commands().SendControlCommand(code, id, 0);
  // The master right is gone once the other side took it.
  if (code == kBecomeMaster && acknowledged) host_.SetMaster(false);
  out_.Line((acknowledged ? "ack " : "no-ack ") + name + " " + std::to_string(id));
}

bool StepPlayer::SendCommand(const PeerStep& step) {
  std::uint32_t code = 0;
  std::int32_t id = 0;
  // The code must fit a non-negative int32. A bad target has already printed its error; a bad code
  // prints nothing.
  if (!ParseStepNumber(step.args[0], code) || code > 0x7FFFFFFF || !Target(step.args[1], id)) return false;
  // The screen's answer to a screen option counts for the next wait-updates.
  screen_.MarkUpdates();
  const bool sent = SendCommandWithoutWaiting(engine_, static_cast<std::int32_t>(code), id);
  out_.Line((sent ? "sent command " : "error send-command ") + step.args[0] + " " + std::to_string(id));
  return sent;
}

// The text goes as it is, without the rules of the program's own clipboard
// (a test may send the same text twice).
bool StepPlayer::SendClipboard(const PeerStep& step) {
  std::string text = step.args[0];
  if (step.verb == "clip-file") {
    std::ifstream file(step.args[0], std::ios::binary);
    // clip-file replaces the argument with the file's bytes. A file that cannot be opened leaves
    // failbit without eofbit and is reported, while a read to the end sets eofbit and passes.
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (!file.good() && !file.eof()) {
      out_.Line("error clip-file: cannot read " + step.args[0]);
      return false;
    }
  }
  const Bytes message = EncodeClipboardText(text);
  const bool sent = engine_.Frames().SendProtocolMessage(kMessageClipboard, message, 0);
  // The printed description is of the text itself, not of the encoded message.
  const ByteView bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  out_.Line((sent ? "sent clipboard " : "error clipboard not sent ") + DescribeBytes(bytes));
  return sent;
}

bool StepPlayer::Play(const PeerStep& step) {
  const std::string& verb = step.verb;
  std::uint32_t number = 0;
  std::int32_t id = 0;
  // ScreenSteps and PeerFiles verbs are matched before everything else, so those names take
  // precedence over the ones below.
  if (ScreenSteps::Handles(verb)) return screen_.Play(step);
  if (PeerFiles::Handles(verb)) {
    if (!files_) {
      out_.Line("error " + verb + ": no --files");
      return false;
    }
    // Only files-peer takes a target; the other files verbs get id 0.
    if (verb == "files-peer" && !Target(step.args[0], id)) return false;
    return files_->Play(step, id);
  }
  if (verb == "send-command") return SendCommand(step);
  // Every board- verb goes to Board; one it does not know falls through there and succeeds without
  // a line.
  if (verb.starts_with("board-") || verb == "wait-board") return Board(step);
  if (verb == "show") return Show(step);
  if (verb == "show-picture") return ShowPicture(step);
  if (verb == "force-view") return ForceView(step);
  if (verb == "view-state") return SendViewState(step);
  if (verb == "stop-show") {
    const bool showing = show_ != nullptr;
    // Runs even when not showing, which also makes the host refuse options; the step then fails.
    StopShowing();
    out_.Line(showing ? "stop-show" : "error stop-show: not showing");
    return showing;
  }
  if (verb.starts_with("input-")) return Input(step);
  if (verb == "special") return Special(step);
  if (verb == "send-cursor") return SendCursorStep(engine_, step, out_);
  if (verb == "cursor-shapes") {
    host_.Cursor().SetShapeFolder(step.args[0]);
    return true;
  }
  if (verb == "show-depth") {
    // Depth words map to screen-option codes: 4 to 12, 8 to 13, 16 to 14. Any other word gives 0
    // and fails.
    const std::int32_t code = step.args[0] == "4" ? 12 : step.args[0] == "8" ? 13 : step.args[0] == "16" ? 14 : 0;
    if (!show_ || code == 0 || !show_->ScreenOption(code)) {
      out_.Line("error show-depth: not showing, or not 4, 8 or 16");
      return false;
    }
    out_.Line("show-depth " + step.args[0]);
    return true;
  }
  if (verb == "screen-change") {
    if (!show_) {
      out_.Line("error screen-change: not showing");
      return false;
    }
    if (step.args.size() == 1 && !ParseStepNumber(step.args[0], number)) return false;
    // The number of changes defaults to 1 without an argument and is capped at 100; the line
    // reports the count that Change returned.
    const std::size_t rects =
        show_->Change(step.args.empty() ? 1 : static_cast<int>(std::min<std::uint32_t>(number, 100)));
    out_.Line("screen-changed " + std::to_string(rects));
    return true;
  }
  if (verb == "wait-members") {
    if (!ParseStepNumber(step.args[0], number)) return false;
    // Passes once at least number other members are listed; the printed count is read again after
    // the wait, so it may exceed number.
    const bool ok = WaitUntil("wait-members", StepSeconds(step, 1, 60), [&] { return Others().size() >= number; });
    if (ok) out_.Line("members " + std::to_string(Others().size()));
    return ok;
  }
  // Waits until no other member is left in the relay's list.
  if (verb == "wait-left") return WaitUntil("wait-left", StepSeconds(step, 0, 60), [&] { return Others().empty(); });
  if (verb == "wait-turn") return WaitTurn(step);
  if (verb == "wait-quit") {
    // Ends when QuitOrEnded is set, either by a session end or by a loop end with code 3.
    return WaitUntil("wait-quit", StepSeconds(step, 0, 60), [&] { return host_.QuitOrEnded().IsSet(); });
  }
  if (verb == "assign-show" || verb == "assign-view" || verb == "assign-view-only" || verb == "ping") {
    if (!Target(step.args[0], id)) return false;
    const std::int32_t code = verb == "assign-show"   ? kAssignShowRole
                              : verb == "assign-view" ? kAssignViewRole
                              : verb == "ping"        ? kPing
                                                      : kAssignViewOnlyRole;
    Command(verb, code, id);
    return true;
  }
  if (verb == "command") {
    if (!ParseStepNumber(step.args[0], number) || !Target(step.args[1], id)) return false;
    Command("command " + step.args[0], static_cast<std::int32_t>(number), id);
    return true;
  }
  if (verb == "hand-over") return HandOver(step);
  if (verb == "rights") return SendRights(step);
  if (verb == "set-password") return SetPassword(step);
  if (verb == "disconnect") return Disconnect(step);
  if (verb == "quit-all") {
    // Sends the quit command to all; either outcome lets the run continue.
    const bool all = engine_.Commands().SendControlCommandToAll(kQuitSession, 0);
    out_.Line(all ? "ack quit-all" : "no-ack quit-all");
    return true;
  }
  if (verb == "wait-file") {
    const std::string& path = step.args[0];
    // Polls until the path can be opened for reading.
    return WaitUntil("wait-file", StepSeconds(step, 1, 60), [&] { return std::ifstream(path).good(); });
  }
  if (verb == "chat") {
    if (!ParseStepNumber(step.args[0], number)) return false;
    std::uint32_t sent = 0;
    // Sends texts "chat 1" to "chat N", all authored by the own id, and prints how many went out.
    for (std::uint32_t i = 1; i <= number; ++i) {
      const Bytes payload = EncodeChatMessage(engine_.OwnId(), "chat " + std::to_string(i));
      if (engine_.Frames().SendProtocolMessage(kMessageChat, payload, 0)) ++sent;
    }
    out_.Line("sent chat " + std::to_string(sent));
    return true;
  }
  if (verb == "clip" || verb == "clip-file") return SendClipboard(step);
  if (verb == "say") {
    std::string text;
    std::int32_t author = engine_.OwnId();
    // The text uses the same escaping as the printed chat line, so "hi%20there" sends "hi there";
    // a bad escape fails the step without a line.
    if (!UnescapeChatText(step.args[0], text)) return false;
    // An optional second word replaces the author id written into the message.
    if (step.args.size() > 1) {
      const std::string& word = step.args[1];
      const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), author);
      if (error != std::errc() || end != word.data() + word.size()) return false;
    }
    const bool sent = engine_.Frames().SendProtocolMessage(kMessageChat, EncodeChatMessage(author, text), 0);
    out_.Line(std::string(sent ? "said " : "not said ") + std::to_string(text.size()) + " bytes as " +
              std::to_string(author));
    return true;
  }
  if (verb == "wait-messages") {
    std::uint32_t type = 0;
    // The type must fit a non-negative int16, since counts are keyed by std::int16_t.
    if (!ParseStepNumber(step.args[0], type) || type > 0x7FFF || !ParseStepNumber(step.args[1], number)) return false;
    const auto wanted = static_cast<std::int16_t>(type);
    const bool ok = WaitUntil("wait-messages", StepSeconds(step, 2, 60),
                              [&] { return host_.Received(wanted) >= static_cast<int>(number); });
    if (ok) out_.Line("received " + step.args[0] + " " + std::to_string(host_.Received(wanted)));
    return ok;
  }
  if (verb == "sleep") {
    if (!ParseStepNumber(step.args[0], number)) return false;
    // SleepFor takes milliseconds, as in WaitForStep's polling, so "sleep 500" waits half a
    // second.
    SystemClock().SleepFor(number);
    return true;
  }
  return true;  // "leave": the run ends the session after the steps
}

}  // namespace

// Flags are read left to right. The four switches take no value, and any other flag consumes the
// next word. --help succeeds at once and leaves later flags unread.
bool ParsePeerCommandLine(const std::vector<std::string>& args, PeerOptions& options, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    if (flag == "--help" || flag == "-h") {
      options.help = true;
      return true;
    }
    if (flag == "--view") {
      options.view = true;
      continue;
    }
    if (flag == "--transfer-log") {
      options.transfer_log = true;
      continue;
    }
    if (flag == "--silent") {
      options.silent = true;
      continue;
    }
    // A value flag that is the last word fails with the needs-a-value message.
    if (i + 1 >= args.size()) {
      error = flag + " needs a value";
      return false;
    }
    const std::string& value = args[++i];
    std::uint32_t number = 0;
    if (flag == "--relay") {
      options.relay = value;
    } else if (flag == "--port") {
      if (!ParseStepNumber(value, number) || number == 0 || number > 65535) {
        error = "bad port " + value;
        return false;
      }
      options.port = static_cast<std::uint16_t>(number);
    } else if (flag == "--create" || flag == "--join") {
      if (!ParseStepNumber(value, number)) {
        error = "bad session number " + value;
        return false;
      }
      options.create = flag == "--create";
      options.session = number;
    } else if (flag == "--password") {
      options.password = value;
    } else if (flag == "--name") {
      options.name = value;
    } else if (flag == "--files") {
      options.files_root = value;
    } else if (flag == "--snapshot-at-exit") {
      options.snapshot_at_exit = value;
    } else if (flag == "--step") {
      // Each --step is parsed on its own and appended, so steps from --step and --script run in
      // the order their flags appear.
      if (!ParsePeerScript(value, options.steps, error, false)) return false;
    } else if (flag == "--script") {
      std::string text;
      if (!ReadFile(value, text)) {
        error = "cannot read " + value;
        return false;
      }
      if (!ParsePeerScript(text, options.steps, error)) {
        // Script errors are prefixed with the file's name.
        error = value + ": " + error;
        return false;
      }
    } else {
      error = "unknown flag " + flag;
      return false;
    }
  }
  // --join 0, or neither --create nor --join, is refused; --create 0 lets the relay pick the
  // number.
  if (!options.create && options.session == 0) {
    error = "give --create NUMBER (0: any) or --join NUMBER";
    return false;
  }
  return true;
}

std::string PeerHelp() {
  return "orv-peer: a scripted session participant.\n"
         "  --relay HOST        relay address (127.0.0.1)\n"
         "  --port N            relay's direct port (5000)\n"
         "  --create NUMBER     create the session (0: the relay picks) and be its master\n"
         "  --join NUMBER       join an existing session\n"
         "  --password TEXT     session password\n"
         "  --name ALIAS        participant name (orv-peer)\n"
         "  --view              view from the start: screen messages reach the viewer\n"
         "  --transfer-log      write the transfer log to transfer.log in $TMPDIR from the start\n"
         "  --silent            take no control command: none is acknowledged or acted on (its\n"
         "                      arrival still prints), and its own commands fail at once\n"
         "  --snapshot-at-exit PATH  write the shown screen as a PNG after the steps\n"
         "  --files ROOT        serve file transfer from ROOT (its folders C, D ... are the drives,\n"
         "                      C\\Users\\NAME\\Desktop the desktop) and copy with the files steps\n"
         "  --step \"STEP\"       one step; repeatable, run in order\n"
         "  --script FILE       steps, one per line ('#' starts a comment)\n"
         "Steps:\n" +
         PeerScriptUsage() +
         "A changed file board prints \"event 5\".\n"
         "With --files every file-transfer message received prints \"transfer-in FROM ...\" and the\n"
         "files steps print what they get (listing, entry, transfer-done, transfer-error ...).\n"
         "A received rights record prints \"rights FROM id I master M direction D chat C upload U\".\n"
         "Every session event, change of members, received message (screen messages: screen events),\n"
         "role command and the end print one line each.\n";
}

// Returns 2 when setup fails, 1 when a step or the snapshot fails, and 0 otherwise.
int RunPeer(const PeerOptions& options, PeerOutput& out) {
  if (options.transfer_log) ProcessTransferLog().StartFileMode();
  PayloadCodec codec;
  std::unique_ptr<SocketApi> sockets = MakeSocketApi();
  EngineOptions engine_options;
  engine_options.relay_host1 = engine_options.relay_host2 = options.relay;
  engine_options.direct_port = options.port;
  // The steps give every role; the peer as master welcomes nobody by itself.
  engine_options.welcome_newcomers = false;
  PeerHost host(out, SystemClock());
  // The host serves as both the engine's host and its session UI.
  SessionEngine engine(host, host, *sockets, codec, ProcessTransferLog(), SystemClock(), engine_options);
  engine.Client().SetCredentials(options.password, options.name);
  // Each refresh goes to every other member as a plain message, because the request runs on the
  // receive thread and must not wait for acknowledgements.
  host.SetRefreshRequest([&engine] {
    for (std::int32_t id : OtherMembers(engine)) SendCommandWithoutWaiting(engine, kRefreshCommand, id);
  });
  std::unique_ptr<PeerFiles> files;
  // Both file hooks are set before NetworkStart, as the host requires; a root that cannot be
  // opened ends the run with 2.
  if (!options.files_root.empty()) {
    files = std::make_unique<PeerFiles>(engine, options.files_root, out);
    if (!files->Ok()) {
      out.Line("error cannot open " + options.files_root);
      return 2;
    }
    PeerFiles* served = files.get();
    host.SetFileTransfer(
        [served](ByteView data, std::uint8_t sender) {
          served->OnMessage(data, sender);
          return -1;
        },
        [served](std::int32_t id) { served->MemberLeft(id); });
  }
  // --view takes the viewing role before the network starts, so the first screen messages already
  // reach the viewer.
  if (options.view) host.View();
  if (!engine.NetworkStart()) {
    out.Line("error network start failed");
    return 2;
  }
  // Stopped before the join, the commands take no request from the start.
  if (options.silent) engine.Commands().Stop();
  if (options.create) {
    std::string error;
    if (!engine.CreateSession(options.session, error)) {
      out.Line("create-error " + error);
      return 2;
    }
    // The creator holds the master flag from the start; the printed number is the one the relay
    // reports, which matters with --create 0.
    host.SetMaster(true);
    out.Line("created " + std::to_string(engine.Client().Identity().session_number) + " as " +
             std::to_string(engine.OwnId()));
  } else {
    if (engine.JoinSession(static_cast<std::int32_t>(options.session)) != kJoinJoined) {
      out.Line("join-failed");
      return 2;
    }
    out.Line("joined " + std::to_string(options.session) + " as " + std::to_string(engine.OwnId()));
  }
  // A failure here is only printed; the steps still run.
  if (!engine.StartRelayChannels()) out.Line("error frame stream not opened");
  StepPlayer player(engine, host, out, codec, files.get());
  int status = 0;
  for (const PeerStep& step : options.steps) {
    // leave stops the steps; the first failing step also stops them, with status 1.
    if (step.verb == "leave") break;
    if (!player.Play(step)) {
      status = 1;
      break;
    }
  }
  // The snapshot is taken even after a failed step.
  if (!options.snapshot_at_exit.empty() && !player.Screen().Snapshot(options.snapshot_at_exit, -1)) status = 1;
  // The show stops before the network, so no option callback runs against a PeerShow that is being
  // destroyed.
  player.StopShowing();
  engine.NetworkStop(host.OwnMaster());  // a master's leave ends the session
  out.Line("left");
  return status;
}

}  // namespace orv
