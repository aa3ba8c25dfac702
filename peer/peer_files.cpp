/*
 * Runs the scripted peer's side of file transfer. Received messages reach OnMessage, which prints
 * them and hands them to the transfer engine, or answers an expand-only fetch itself once
 * serve-expand has stored a text. The engine calls back through the link (send, pace, drain) and
 * the user (questions, listings, progress); callbacks that continue a copy are posted to a worker
 * thread that runs them one at a time in order. Play runs steps: it sets the standing answers,
 * starts requests and waits with a timeout on atomic counters that the callbacks raise.
 */
#include "peer_files.h"

#include <charconv>

#include "base/clock.h"
#include "peer_host.h"
#include "session/dispatcher.h"
#include "transfer/transfer_messages.h"

namespace orv {
namespace {

// Default timeout in seconds for wait-transfer and wait-progress.
constexpr std::int64_t kCopySeconds = 120;
// The longest a paused sender blocks in Pace without a release, in milliseconds.
constexpr std::uint32_t kPauseLimitMs = 60'000;

// The verbs Handles accepts; Play matches all but "raw" by name and passes whatever is left to
// Raw.
const char* kVerbs[] = {
    "files-peer",      "permission",    "overwrite",     "list",          "download",    "upload",       "make-folder",
    "cancel-transfer", "wait-transfer", "wait-progress", "pause-sending", "wait-paused", "serve-expand", "raw"};

// Any answer other than the three named ones prints as "cancel".
const char* AnswerName(OverwriteAnswer answer) {
  switch (answer) {
    case OverwriteAnswer::kYes:
      return "yes";
    case OverwriteAnswer::kYesAll:
      return "all";
    case OverwriteAnswer::kNo:
      return "no";
    default:
      return "cancel";
  }
}

// A step's text argument: "-" is empty, %XX escapes as in chat texts.
bool StepText(const std::string& arg, std::string& out) {
  out.clear();
  return arg == "-" || UnescapeChatText(arg, out);
}

// from_chars accepts a leading minus for a signed type, so negative offsets pass; the whole text
// must be the number.
bool ParseOffset(const std::string& text, std::int64_t& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && !text.empty();
}

}  // namespace

// Members are built in declaration order, so transfer_ starts over a file system that already
// exists, and worker_, declared last, starts its thread only after every member it may touch.
PeerFiles::PeerFiles(SessionEngine& engine, const std::string& root, PeerOutput& out)
    : engine_(engine),
      out_(out),
      files_(root),
      transfer_(files_, static_cast<TransferLink&>(*this), static_cast<TransferUser&>(*this)),
      worker_([this] { RunTasks(); }) {}

// stopping_ is set under the lock so RunTasks cannot miss the wake. release_ frees a sender held
// in Pace so the join does not wait out its 60 s, and queued tasks that have not started are
// dropped.
PeerFiles::~PeerFiles() {
  {
    std::lock_guard<std::mutex> hold(tasks_lock_);
    stopping_ = true;
  }
  tasks_changed_.notify_all();
  release_.Set();
  worker_.join();
}

bool PeerFiles::Handles(const std::string& verb) {
  for (const char* name : kVerbs) {
    if (verb == name) return true;
  }
  return false;
}

// ---- the link

bool PeerFiles::Send(ByteView payload, std::uint8_t participant) {
  return engine_.Frames().SendProtocolMessage(kMessageFileTransfer, payload, participant);
}

// Chunks are counted only while a pause is set. With pause-sending 3, the third call prints
// sending-paused, signals paused_ and blocks until release_ is set or the limit passes; later
// calls push the count past 3, so they never pause again.
void PeerFiles::Pace() {
  const int pause = pause_after_;
  if (pause > 0 && ++chunks_sent_ == pause) {
    out_.Line("sending-paused");
    paused_.Set();
    release_.Wait(kPauseLimitMs);
  }
  // Every call throttles on the frame window, paused or not.
  engine_.Frames().Window().Throttle(nullptr);
}

void PeerFiles::WaitDrained() { engine_.Frames().Window().WaitQueueDrained(); }

// ---- the user

void PeerFiles::Post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> hold(tasks_lock_);
    tasks_.push_back(std::move(task));
  }
  // Notified after the lock is released; the single worker is the only waiter.
  tasks_changed_.notify_one();
}

void PeerFiles::RunTasks() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> hold(tasks_lock_);
      // Wakes for a task or for stop, and stop wins even with tasks still queued.
      tasks_changed_.wait(hold, [this] { return stopping_ || !tasks_.empty(); });
      if (stopping_) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs outside the lock, so a task can Post further tasks without deadlock.
    task();
  }
}

bool PeerFiles::AskPermission(std::int32_t participant) {
  // The standing answer from the permission step, "no" until a step sets it.
  const bool yes = permit_;
  out_.Line("permission-asked " + std::to_string(participant) + (yes ? " yes" : " no"));
  return yes;
}

OverwriteAnswer PeerFiles::AskOverwrite(const std::string& destination, bool remote_target) {
  // The standing answer from the overwrite step, "yes" until a step sets it.
  const OverwriteAnswer answer = overwrite_;
  out_.Line("overwrite-asked " + destination + (remote_target ? " remote " : " local ") + AnswerName(answer));
  return answer;
}

void PeerFiles::ListingArrived(const ListAnswer& answer) {
  // The error text is printed only on failure, and an empty path prints as "-".
  out_.Line("listing " + (answer.path.empty() ? std::string("-") : answer.path) + (answer.ok ? " ok " : " error ") +
            std::to_string(answer.entries.size()) + (answer.ok ? "" : " " + answer.error));
  for (const DirectoryEntry& entry : answer.entries) {
    out_.Line("entry " + entry.name + " " + std::to_string(entry.kind) + " " + std::to_string(entry.size));
  }
  // Raised only after the entry lines are printed, so a list step that ends on it sees the whole
  // listing first.
  ++listings_;
}

void PeerFiles::MakeDirAnswered(const std::string& error) {
  out_.Line(error.empty() ? "make-folder ok" : "make-folder-error " + error);
  ++make_dir_answers_;
}

void PeerFiles::ShowTransferError(const std::string& text) {
  std::string line = text;
  // Line breaks become spaces so that one error stays one output line.
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  out_.Line("transfer-error " + line);
}

void PeerFiles::TransferCancelled(const std::string& reason) {
  out_.Line("transfer-cancelled " + (reason.empty() ? std::string("-") : reason));
  // A cancel also frees a sender paused in Pace.
  release_.Set();
}

void PeerFiles::ReportProgress(const std::string& text, std::int32_t percent) {
  // A negative percent is a finish report counted for wait-transfer; otherwise only texts that
  // contain a colon update the chunk percentage.
  if (percent < 0) {
    ++finished_;
    return;
  }
  if (!text.empty() && text.find(':') != std::string::npos) chunk_percent_ = percent;
}

// ---- what arrives

void PeerFiles::PrintReceived(ByteView data, std::uint8_t sender) {
  // Each answer decoder is tried in turn and the first that accepts names the line; a payload none
  // of them accepts prints as a request with its subtype number.
  const std::string from = "transfer-in " + std::to_string(sender) + " ";
  ListAnswer list;
  FileChunk chunk;
  ExpandAnswer expand;
  CheckAnswer check;
  orv::CancelTransfer cancel;
  MakeDirAnswer made;
  if (DecodeTransferMessage(data, list)) {
    out_.Line(from + "list-answer " + (list.ok ? "ok " : "error ") + (list.path.empty() ? "-" : list.path) +
              " entries " + std::to_string(list.entries.size()) + (list.error.empty() ? "" : " " + list.error));
  } else if (DecodeTransferMessage(data, chunk)) {
    out_.Line(from + "chunk " + (chunk.destination.empty() ? "-" : chunk.destination) + " offset " +
              std::to_string(chunk.offset) + " bytes " + std::to_string(chunk.data.size()) + " last " +
              (chunk.last_chunk ? "1" : "0") + " end " + (chunk.end_of_transfer ? "1" : "0") +
              (chunk.error.empty() ? "" : " error " + chunk.error));
  } else if (DecodeTransferMessage(data, expand)) {
    out_.Line(from + "expand-answer " + (expand.text.empty() ? "-" : expand.text));
  } else if (DecodeTransferMessage(data, check)) {
    out_.Line(from + "check-answer " + (check.text.empty() ? "-" : check.text));
  } else if (DecodeTransferMessage(data, cancel)) {
    out_.Line(from + "cancel " + (cancel.reason.empty() ? "-" : cancel.reason));
  } else if (DecodeTransferMessage(data, made)) {
    out_.Line(from + "make-dir-answer " + (made.ok ? "ok" : "error " + made.error));
  } else {
    out_.Line(from + "request " + std::to_string(TransferSubtypeOf(data)));
  }
}

void PeerFiles::OnMessage(ByteView data, std::uint8_t sender) {
  PrintReceived(data, sender);
  FetchRequest fetch;
  // Once serve-expand has run, an expand-only fetch gets the stored text back and never reaches
  // the engine; every other message goes to the engine after it is printed.
  if (expand_override_set_ && DecodeTransferMessage(data, fetch) && fetch.expand_only) {
    // A serving side that lies about what lies below the selection.
    Send(EncodeTransferMessage(ExpandAnswer{expand_override_}), sender);
    return;
  }
  transfer_.OnFileTransferMessage(data, sender);
}

// ---- the steps

bool PeerFiles::Wait(const char* what, std::int64_t seconds, const std::function<bool()>& done) {
  return WaitForStep(SystemClock(), out_, what, seconds, done);
}

bool PeerFiles::List(const PeerStep& step) {
  // "-" asks for the empty path.
  const std::string path = step.args[0] == "-" ? std::string() : step.args[0];
  // The count before the request; the wait ends once ListingArrived has raised it.
  const int before = listings_;
  if (!transfer_.RequestListing(path)) {
    out_.Line("error list: no peer chosen");
    return false;
  }
  return Wait("list", StepSeconds(step, 1, 60), [&] { return listings_ > before; });
}

// "download REMOTE LOCAL ITEM...": the items of the remote folder into the
// local one (an upload the other way round); returns once it started.
bool PeerFiles::Copy(const PeerStep& step, bool upload) {
  const std::string& from = step.args[0];
  const std::string& to = step.args[1];
  PathList items;
  // Items are joined to FROM by plain concatenation: FROM "C:\a\" and item "x" give "C:\a\x".
  for (std::size_t i = 2; i < step.args.size(); ++i) items.push_back(from + step.args[i]);
  // Cleared so that later waits see only this copy's reports.
  finished_ = 0;
  chunk_percent_ = -1;
  // SetCurrentFolders takes the local folder first: the source for an upload, the target for a
  // download.
  if (upload) {
    transfer_.SetCurrentFolders(from, to);
    transfer_.StartUpload(items);
  } else {
    transfer_.SetCurrentFolders(to, from);
    transfer_.StartDownload(items);
  }
  out_.Line(std::string(upload ? "upload" : "download") + " started " + std::to_string(items.size()));
  return true;
}

bool PeerFiles::Raw(const PeerStep& step, std::int32_t target) {
  std::uint32_t subtype = 0;
  std::vector<std::string> texts;
  // Every argument after the subtype is unescaped first, so one bad text fails the step before
  // anything is sent.
  for (std::size_t i = 1; i < step.args.size(); ++i) {
    std::string text;
    if (!StepText(step.args[i], text)) {
      out_.Line("error raw: bad text " + step.args[i]);
      return false;
    }
    texts.push_back(std::move(text));
  }
  // A text past the given arguments reads as empty.
  const auto text = [&](std::size_t i) { return i < texts.size() ? texts[i] : std::string(); };
  // A non-number or a subtype above 0x7FFFFFFF fails the step without printing a line.
  if (!ParseStepNumber(step.args[0], subtype) || subtype > 0x7FFFFFFF) return false;
  Bytes payload;
  std::int64_t offset = 0;
  switch (static_cast<TransferSubtype>(subtype)) {
    case TransferSubtype::kListRequest:
      payload = EncodeTransferMessage(ListRequest{false, text(0)});
      break;
    case TransferSubtype::kListAnswer:
      payload = EncodeTransferMessage(ListAnswer{true, {}, text(0), {}});
      break;
    case TransferSubtype::kFetchRequest:
      // The fetch is expand-only when the first text is "expand".
      payload = EncodeTransferMessage(FetchRequest{text(0) == "expand", text(1)});
      break;
    case TransferSubtype::kExpandAnswer:
      payload = EncodeTransferMessage(ExpandAnswer{text(0)});
      break;
    case TransferSubtype::kCancelTransfer:
      payload = EncodeTransferMessage(orv::CancelTransfer{text(0)});
      break;
    case TransferSubtype::kFileChunk: {
      // raw 6 DEST OFFSET DATA [last]
      FileChunk chunk;
      // The second text is the offset and must be a whole signed number.
      if (!ParseOffset(text(1), offset)) {
        out_.Line("error raw: bad offset");
        return false;
      }
      chunk.source = "C:\\raw";
      chunk.destination = text(0);
      chunk.offset = offset;
      const std::string data = text(2);
      chunk.data.assign(data.begin(), data.end());
      // A fourth text of "last" sets only last_chunk; "end" sets final and end_of_transfer;
      // anything else sets none.
      chunk.last_chunk = text(3) == "last";
      // "end": the end marker (final, no destination needed).
      chunk.final = chunk.end_of_transfer = text(3) == "end";
      payload = EncodeTransferMessage(chunk);
      break;
    }
    case TransferSubtype::kCheckRequest:
      payload = EncodeTransferMessage(CheckRequest{text(0)});
      break;
    case TransferSubtype::kCheckAnswer:
      payload = EncodeTransferMessage(CheckAnswer{text(0)});
      break;
    case TransferSubtype::kMakeDirRequest:
      payload = EncodeTransferMessage(MakeDirRequest{text(0)});
      break;
    case TransferSubtype::kMakeDirAnswer:
      payload = EncodeTransferMessage(MakeDirAnswer{text(0) == "ok", text(1)});
      break;
    default: {
      // Any other subtype: its number and four zero bytes.
      LeWriter writer(payload);
      writer.I32(static_cast<std::int32_t>(subtype));
      writer.I32(0);
    }
  }
  // Nothing is sent until a peer is chosen (target above 0); the line echoes every step argument.
  const bool sent = !payload.empty() && target > 0 && Send(payload, static_cast<std::uint8_t>(target));
  std::string line = sent ? "sent raw" : "error raw";
  for (const std::string& arg : step.args) line += " " + arg;
  out_.Line(line);
  return sent;
}

bool PeerFiles::Play(const PeerStep& step, std::int32_t target) {
  const std::string& verb = step.verb;
  if (verb == "files-peer") {
    // Chooses the peer for later requests and raw messages, then opens the transfer as a window
    // opening would.
    transfer_.SetPeer(target);
    transfer_.WindowOpened();
    out_.Line("files-peer " + std::to_string(target));
    return true;
  }
  if (verb == "permission") {
    // Any word but "yes" stores no, and the step fails unless the word was "yes" or "no".
    permit_ = step.args[0] == "yes";
    return step.args[0] == "yes" || step.args[0] == "no";
  }
  if (verb == "overwrite") {
    const std::string& a = step.args[0];
    // An unknown word stores cancel, and the step still succeeds.
    overwrite_ = a == "yes"   ? OverwriteAnswer::kYes
                 : a == "all" ? OverwriteAnswer::kYesAll
                 : a == "no"  ? OverwriteAnswer::kNo
                              : OverwriteAnswer::kCancel;
    return true;
  }
  if (verb == "list") return List(step);
  if (verb == "download" || verb == "upload") return Copy(step, verb == "upload");
  if (verb == "make-folder") {
    // Fails at once when the request cannot be made; otherwise waits for the next make-folder
    // answer.
    const int before = make_dir_answers_;
    return transfer_.RequestRemoteFolder(step.args[0]) &&
           Wait("make-folder", StepSeconds(step, 1, 60), [&] { return make_dir_answers_ > before; });
  }
  if (verb == "cancel-transfer") {
    transfer_.CancelTransfer();
    // Also frees a sender held by pause-sending.
    release_.Set();
    out_.Line("cancelled");
    return true;
  }
  if (verb == "wait-transfer") {
    // Needs at least one finish report as well as no running transfer, so a wait started right
    // after a copy begins does not end before that copy reports.
    const bool done = Wait("wait-transfer", StepSeconds(step, 0, kCopySeconds),
                           [&] { return finished_ > 0 && !transfer_.TransferRunning(); });
    if (done) out_.Line("transfer-done");
    return done;
  }
  if (verb == "wait-progress") {
    std::uint32_t percent = 0;
    if (!ParseStepNumber(step.args[0], percent)) return false;
    // chunk_percent_ stays -1 after a copy starts until a chunk report arrives, so any percentage
    // waits for one.
    return Wait("wait-progress", StepSeconds(step, 1, kCopySeconds),
                [&] { return chunk_percent_ >= static_cast<int>(percent); });
  }
  if (verb == "pause-sending") {
    std::uint32_t chunks = 0;
    if (!ParseStepNumber(step.args[0], chunks)) return false;
    // The count and both events are reset before the limit is stored, so Pace counts from zero; a
    // limit of 0 turns pausing off.
    chunks_sent_ = 0;
    paused_.Reset();
    release_.Reset();
    pause_after_ = static_cast<int>(chunks);
    return true;
  }
  if (verb == "wait-paused") return Wait("wait-paused", StepSeconds(step, 0, 60), [&] { return paused_.IsSet(); });
  if (verb == "serve-expand") {
    // A bad escape fails the step.
    if (!StepText(step.args[0], expand_override_)) return false;
    expand_override_set_ = true;
    return true;
  }
  // Every other handled verb, "raw" included, goes to Raw with the chosen peer as its target.
  return Raw(step, transfer_.Peer());
}

}  // namespace orv
