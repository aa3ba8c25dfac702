/*
 * Routes each file-transfer message to a handler by its subtype and keeps the state that both
 * halves share. Serving handlers check the sender's grant, touch the file system under
 * files_lock_, and answer only the participant that asked. Requesting calls send a request, record
 * what they await in awaiting_, and finish in a Continue call once the window has been told that
 * the answer arrived. An upload runs as a check followed by the sending thread, and a download
 * runs as an expansion followed by chunks that the receiver writes. State held under lock_ is
 * copied out before the link or the user is called, and when both locks are held, files_lock_ is
 * always taken first.
 */
#include "transfer/transfer_engine.h"

#include <algorithm>
#include <utility>

#include "base/text_util.h"
#include "base/trace.h"
#include "text/text_catalog.h"
#include "transfer/path_rules.h"

namespace orv {
namespace {

constexpr char kInternalError[] = "Internal error";
// This text is sent as it stands, without the language table, whenever a peer's or the user's
// folder path fails IsAllowedLocalPath.
constexpr char kBadName[] = "The filename, directory name, or volume label syntax is incorrect.";

// The language table's text, or its English wording before the table is read.
std::string Text(std::string_view key, const char* english) {
  std::string text = LookupText(key);
  return text.empty() ? std::string(english) : text;
}

// Both sides go through the same WithBackslashes and ToUpperAscii conversion before comparing, so
// paths that differ only in ASCII case or in what WithBackslashes normalises still match.
bool Names(const PathList& list, const std::string& path) {
  const std::string wanted = ToUpperAscii(WithBackslashes(path));
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& item) { return ToUpperAscii(WithBackslashes(item)) == wanted; });
}

// This only traces the refusal; each caller decides on its own whether the sender also gets an
// answer.
void TraceRefused(const char* what, std::uint8_t sender) {
  Trace(std::string("file transfer: refused ") + what + " from " + std::to_string(sender));
}

}  // namespace

// The denial text is looked up once, here, so a language table read later does not change it for
// this engine.
TransferEngine::TransferEngine(FileSystem& files, TransferLink& link, TransferUser& user)
    : files_(files), link_(link), user_(user), denied_text_(Text("FILEDENIED", "Access to file system denied.")) {}

// The running sender is stopped under sender_lock_, then the sending thread is joined with no lock
// held, and only then is any partial receive aborted under files_lock_, as every other receiver
// call is.
TransferEngine::~TransferEngine() {
  {
    std::lock_guard<std::mutex> hold(sender_lock_);
    if (sender_) sender_->Stop();
  }
  if (sending_thread_.joinable()) sending_thread_.join();
  std::lock_guard<std::mutex> hold(files_lock_);
  receiver_.Abort();
}

// Returns false without sending when the payload is empty, which is what an encoder returns on
// failure, or when `to` lies outside 1..255. For example, RequestListing fails here while peer_ is
// still 0.
bool TransferEngine::Send(const Bytes& payload, std::int32_t to) {
  // Participant 0 would address everybody: requests and answers go to one.
  if (payload.empty() || to <= 0 || to > 255) return false;
  return link_.Send(payload, static_cast<std::uint8_t>(to));
}

void TransferEngine::OnFileTransferMessage(ByteView data, std::uint8_t sender) {
  // This reads only the subtype; each handler decodes and checks the whole payload itself.
  switch (static_cast<TransferSubtype>(TransferSubtypeOf(data))) {
    case TransferSubtype::kListRequest:
      return OnListRequest(data, sender);
    case TransferSubtype::kListAnswer:
      return OnListAnswer(data, sender);
    case TransferSubtype::kFetchRequest:
      return OnFetchRequest(data, sender);
    case TransferSubtype::kExpandAnswer:
      return OnExpandAnswer(data, sender);
    case TransferSubtype::kCancelTransfer:
      return OnCancel(data, sender);
    case TransferSubtype::kFileChunk:
      return OnFileChunk(data, sender);
    case TransferSubtype::kCheckRequest:
      return OnCheckRequest(data, sender);
    case TransferSubtype::kCheckAnswer:
      return OnCheckAnswer(data, sender);
    case TransferSubtype::kMakeDirRequest:
      return OnMakeDirRequest(data, sender);
    case TransferSubtype::kMakeDirAnswer:
      return OnMakeDirAnswer(data, sender);
    default:
      return;  // shorter than 8 bytes, or another subtype
  }
}

// ---- the serving half

bool TransferEngine::Granted(std::uint8_t sender) {
  // Only an explicit kYes counts as a grant. A question still open (kAsked) and a participant with
  // no entry are both refused.
  std::lock_guard<std::mutex> hold(lock_);
  const auto it = grants_.find(sender);
  return it != grants_.end() && it->second == Grant::kYes;
}

void TransferEngine::ServeListing(const std::string& path, std::uint8_t to) {
  ListAnswer answer;
  {
    std::lock_guard<std::mutex> hold(files_lock_);
    answer = BuildListing(files_, path);
  }
  Bytes payload = EncodeTransferMessage(answer);
  // An answer that cannot be encoded, for example one with too many entries or a failed
  // compression, is replaced by an error answer that keeps the path, so the peer still gets a
  // reply.
  if (payload.empty()) payload = EncodeTransferMessage(ListAnswer{false, kInternalError, path, {}});
  Send(payload, to);
}

// Fetch and check denials travel as a cancel that carries the denial text, not as an answer of
// their own type.
void TransferEngine::Deny(std::uint8_t to) { Send(EncodeTransferMessage(orv::CancelTransfer{denied_text_}), to); }

void TransferEngine::OnListRequest(ByteView data, std::uint8_t sender) {
  ListRequest request;
  if (!DecodeTransferMessage(data, request)) {
    // An undecodable request is still answered, with the internal error and no path.
    Send(EncodeTransferMessage(ListAnswer{false, kInternalError, {}, {}}), sender);
    return;
  }
  Grant grant = Grant::kAsked;
  {
    std::lock_guard<std::mutex> hold(lock_);
    const auto it = grants_.find(sender);
    if (it != grants_.end()) grant = it->second;
    // A sender with no entry, or one whose question is still open, is recorded as waiting. A
    // second request before the user answers only replaces the waiting path and fires AccessWanted
    // again.
    if (grant == Grant::kAsked) {
      grants_[sender] = Grant::kAsked;
      pending_access_[sender] = request.path;
    }
  }
  if (grant == Grant::kYes) return ServeListing(request.path, sender);
  if (grant == Grant::kNo) {
    Send(EncodeTransferMessage(ListAnswer{false, denied_text_, request.path, {}}), sender);
    return;
  }
  user_.AccessWanted();
}

void TransferEngine::ServePendingAccess() {
  // The waiting entries are drained one at a time, each taken out under lock_. A request that
  // arrives while the user is being asked lands as a new entry and is handled by a later pass of
  // this loop.
  for (;;) {
    std::uint8_t who = 0;
    std::string path;
    Grant grant = Grant::kAsked;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (pending_access_.empty()) return;
      const auto first = pending_access_.begin();
      who = first->first;
      path = std::move(first->second);
      pending_access_.erase(first);
      const auto it = grants_.find(who);
      if (it != grants_.end()) grant = it->second;
    }
    // A grant that was decided while this entry waited is used without asking again. For example,
    // a second request made during the first question is served once the user answers yes.
    if (grant == Grant::kAsked) {
      // AskPermission may block for as long as the user takes, so no lock is held across it.
      grant = user_.AskPermission(who) ? Grant::kYes : Grant::kNo;
      std::lock_guard<std::mutex> hold(lock_);
      const auto it = grants_.find(who);
      if (it == grants_.end()) continue;  // it left while the question was open
      it->second = grant;
    }
    if (grant == Grant::kYes) {
      ServeListing(path, who);
    } else {
      Send(EncodeTransferMessage(ListAnswer{false, denied_text_, path, {}}), who);
    }
  }
}

void TransferEngine::OnFetchRequest(ByteView data, std::uint8_t sender) {
  FetchRequest request;
  // An undecodable fetch gets no answer at all.
  if (!DecodeTransferMessage(data, request)) return;
  if (!Granted(sender)) {
    TraceRefused("a fetch", sender);
    return Deny(sender);
  }
  // An expand-only fetch is the first step of the peer's download. The selection is expanded here
  // and sent back as one text, and a failed join sends an empty text rather than a partial one.
  if (request.expand_only) {
    PathList expanded;
    {
      std::lock_guard<std::mutex> hold(files_lock_);
      expanded = ExpandSelection(files_, SplitPathList(request.text));
    }
    ExpandAnswer answer;
    if (!JoinPathList(expanded, answer.text)) answer.text.clear();
    Send(EncodeTransferMessage(answer), sender);
    return;
  }
  // Any other fetch carries the sources and destinations of the peer's download. An unparsable
  // pair is dropped without an answer.
  PathPair pair;
  if (!ParsePathPair(request.text, pair)) return;
  // A second copy while one runs here is dropped without an answer.
  if (TransferRunning() || !StartSending(std::move(pair), sender)) TraceRefused("a second copy", sender);
}

void TransferEngine::OnCheckRequest(ByteView data, std::uint8_t sender) {
  CheckRequest request;
  if (!DecodeTransferMessage(data, request)) return;
  if (!Granted(sender)) {
    TraceRefused("a check", sender);
    return Deny(sender);
  }
  PathList sources;
  PathList destinations;
  // The text holds the upload's sources and destinations, and a malformed text gets no answer.
  if (!SplitPathLists(request.text, sources, destinations)) return;
  // Destinations that fail IsAllowedLocalPath are dropped, and the rest are capped at
  // kMaxExpandedFiles. Only these survivors are recorded, so MayWrite refuses chunks aimed at any
  // other destination.
  destinations.erase(std::remove_if(destinations.begin(), destinations.end(),
                                    [](const std::string& d) { return !IsAllowedLocalPath(d); }),
                     destinations.end());
  if (destinations.size() > kMaxExpandedFiles) destinations.resize(kMaxExpandedFiles);
  PathList existing;
  {
    std::lock_guard<std::mutex> hold(files_lock_);
    existing = ExistingPaths(files_, destinations);
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    // This replaces the sender's earlier list, so only its latest check authorises writes.
    checked_[sender] = std::move(destinations);
  }
  CheckAnswer answer;
  std::string joined_existing;
  // When the sources and existing paths cannot be joined into one text, the answer falls back to
  // "|" followed by the existing list, or to "|" alone. The requester therefore still gets a
  // reply.
  if (!JoinPathLists(sources, existing, answer.text)) {
    answer.text = JoinPathList(existing, joined_existing) ? "|" + joined_existing : "|";
  }
  Send(EncodeTransferMessage(answer), sender);
}

void TransferEngine::OnMakeDirRequest(ByteView data, std::uint8_t sender) {
  MakeDirRequest request;
  if (!DecodeTransferMessage(data, request)) return;
  MakeDirAnswer answer;
  if (!Granted(sender)) {
    TraceRefused("a folder creation", sender);
    answer.error = denied_text_;
  } else if (!IsAllowedLocalPath(request.path)) {
    answer.error = kBadName;
  } else {
    std::lock_guard<std::mutex> hold(files_lock_);
    answer.error = CreateFolders(files_, WithBackslashes(request.path));
  }
  // Success is derived from the error text: an empty error from CreateFolders means the folders
  // were made.
  answer.ok = answer.error.empty();
  Send(EncodeTransferMessage(answer), sender);
}

// ---- the requesting half

void TransferEngine::SetPeer(std::int32_t id) {
  // Choosing a different participant sets new_access_, so the next listing asks that participant
  // for access anew. Setting the same id again leaves the flag as it is.
  std::lock_guard<std::mutex> hold(lock_);
  if (peer_ != id) new_access_ = true;
  peer_ = id;
}

std::int32_t TransferEngine::Peer() const {
  std::lock_guard<std::mutex> hold(lock_);
  return peer_;
}

bool TransferEngine::FromPeer(std::uint8_t sender) const {
  std::lock_guard<std::mutex> hold(lock_);
  // This is false while no peer is chosen (0), so answers that arrive before SetPeer are ignored.
  return peer_ > 0 && sender == peer_;
}

void TransferEngine::SetCurrentFolders(const std::string& local, const std::string& remote) {
  std::lock_guard<std::mutex> hold(lock_);
  local_folder_ = WithBackslashes(local);
  remote_folder_ = WithBackslashes(remote);
}

void TransferEngine::WindowOpened() {
  std::lock_guard<std::mutex> hold(lock_);
  if (!TransferRunning()) new_access_ = true;
}

bool TransferEngine::RequestListing(const std::string& path) {
  ListRequest request;
  std::int32_t to = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // The flag is read under lock_ because OnListAnswer clears it on the receive thread. Every
    // request carries it until that happens.
    request.new_access = new_access_;
    to = peer_;
  }
  request.path = path;
  return Send(EncodeTransferMessage(request), to);
}

ListAnswer TransferEngine::ListLocalFolder(const std::string& path) {
  std::lock_guard<std::mutex> hold(files_lock_);
  return BuildListing(files_, path);
}

void TransferEngine::OnListAnswer(ByteView data, std::uint8_t sender) {
  ListAnswer answer;
  if (!FromPeer(sender) || !DecodeTransferMessage(data, answer)) return;
  // Only a successful listing that has entries counts as access obtained. An empty or failed
  // listing keeps the flag set for the next request.
  if (answer.ok && !answer.entries.empty()) {
    std::lock_guard<std::mutex> hold(lock_);
    new_access_ = false;
  }
  // The listing is passed to the user whether it succeeded or not.
  user_.ListingArrived(answer);
}

void TransferEngine::StartUpload(const PathList& local_paths) {
  user_.ReportProgress(Text("INITIALIZING", "Initializing \x85"), 0);
  std::string local;
  std::string remote;
  {
    std::lock_guard<std::mutex> hold(lock_);
    local = local_folder_;
    remote = remote_folder_;
  }
  PathList expanded;
  {
    std::lock_guard<std::mutex> hold(files_lock_);
    expanded = ExpandSelection(files_, local_paths);
  }
  // MapPaths pairs the expanded items with destinations taken from the two folders as they were
  // copied above.
  PathPair pair = MapPaths(expanded, local, remote);
  CheckRequest request;
  std::int32_t to = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    to = peer_;
    // The check is requested only when nothing runs, at least one source was mapped, and both
    // lists join into one text. The mapping is kept in upload_ for ContinueUpload.
    const bool ok =
        !TransferRunning() && !pair.sources.empty() && JoinPathLists(pair.sources, pair.destinations, request.text);
    awaiting_ = ok ? Awaiting::kCheck : Awaiting::kNothing;
    if (ok) upload_ = std::move(pair);
  }
  // Whether the check was not built or the link refused it, awaiting_ is reset and the window's
  // progress ends with -1.
  if (request.text.empty() || !Send(EncodeTransferMessage(request), to)) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      awaiting_ = Awaiting::kNothing;
    }
    user_.ReportProgress({}, -1);
  }
}

void TransferEngine::OnCheckAnswer(ByteView data, std::uint8_t sender) {
  CheckAnswer answer;
  if (!FromPeer(sender) || !DecodeTransferMessage(data, answer)) return;
  PathList sources;
  PathList existing;
  if (!SplitPathLists(answer.text, sources, existing)) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // An answer that nobody awaits, for example one arriving after CancelTransfer reset awaiting_,
    // is dropped. Clearing awaiting_ here also drops a duplicate answer.
    if (awaiting_ != Awaiting::kCheck) return;
    awaiting_ = Awaiting::kNothing;
    // answer_list_ now holds the destinations that already exist on the peer. The returned sources
    // are parsed only to check that the text is well formed.
    answer_list_ = std::move(existing);
  }
  user_.CheckArrived();
}

void TransferEngine::ContinueUpload() {
  PathPair pair;
  PathList existing;
  std::int32_t to = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Both lists are taken out and left empty, so a repeated ContinueUpload finds nothing to send.
    pair = std::exchange(upload_, {});
    existing = std::exchange(answer_list_, {});
    to = peer_;
  }
  // This runs outside any lock because AskOverwrite may block; remote_target is true since the
  // destinations are on the peer.
  DecideOverwrites(pair, existing, [this](const std::string& d) { return user_.AskOverwrite(d, true); });
  if (pair.sources.empty() || to <= 0 || !StartSending(std::move(pair), static_cast<std::uint8_t>(to))) {
    user_.ReportProgress({}, -1);
  }
}

void TransferEngine::StartDownload(const PathList& remote_paths) {
  user_.ReportProgress(Text("INITIALIZING", "Initializing \x85"), 0);
  FetchRequest request;
  request.expand_only = true;
  std::int32_t to = 0;
  // The remote selection is expanded first, and its destinations are mapped only in
  // ContinueDownload once the peer's answer is in.
  bool ok = JoinPathList(remote_paths, request.text) && !remote_paths.empty();
  {
    std::lock_guard<std::mutex> hold(lock_);
    to = peer_;
    ok = ok && !TransferRunning();
    awaiting_ = ok ? Awaiting::kExpand : Awaiting::kNothing;
  }
  if (!ok || !Send(EncodeTransferMessage(request), to)) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      awaiting_ = Awaiting::kNothing;
    }
    user_.ReportProgress({}, -1);
  }
}

void TransferEngine::OnExpandAnswer(ByteView data, std::uint8_t sender) {
  ExpandAnswer answer;
  if (!FromPeer(sender) || !DecodeTransferMessage(data, answer)) return;
  PathList expanded = SplitPathList(answer.text);
  // The peer's list is capped at kMaxExpandedFiles before it is stored, the same cap that the
  // serving half puts on checked destinations.
  if (expanded.size() > kMaxExpandedFiles) expanded.resize(kMaxExpandedFiles);
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (awaiting_ != Awaiting::kExpand) return;
    awaiting_ = Awaiting::kNothing;
    answer_list_ = std::move(expanded);
  }
  user_.ExpandArrived();
}

void TransferEngine::ContinueDownload() {
  PathList expanded;
  std::string local;
  std::string remote;
  std::int32_t to = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    expanded = std::exchange(answer_list_, {});
    local = local_folder_;
    remote = remote_folder_;
    to = peer_;
  }
  // Only items below the remote folder map, each to plain names below the
  // local one: a ".." or a drive in the peer's answer goes nowhere.
  PathPair pair = IsAllowedLocalPath(local) ? MapPaths(expanded, remote, local) : PathPair();
  PathList existing;
  {
    std::lock_guard<std::mutex> hold(files_lock_);
    // The destinations of a download are on this side, so their existence is checked on the local
    // file system.
    existing = ExistingPaths(files_, pair.destinations);
  }
  DecideOverwrites(pair, existing, [this](const std::string& d) { return user_.AskOverwrite(d, false); });
  FetchRequest request;
  bool ok = !pair.sources.empty() && to > 0 && JoinPathLists(pair.sources, pair.destinations, request.text);
  {
    std::lock_guard<std::mutex> hold(lock_);
    ok = ok && !TransferRunning();
    if (ok) {
      // These are set before the fetch is sent, so chunks that arrive straight away pass MayWrite.
      // They are cleared again if the send fails.
      download_into_ = pair.destinations;
      download_from_ = to;
      receive_stopped_ = false;
    }
  }
  if (!ok || !Send(EncodeTransferMessage(request), to)) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      download_into_.clear();
      download_from_ = -1;
    }
    user_.ReportProgress({}, -1);
  }
}

bool TransferEngine::RequestRemoteFolder(const std::string& path) {
  return Send(EncodeTransferMessage(MakeDirRequest{path}), Peer());
}

std::string TransferEngine::CreateLocalFolders(const std::string& path) {
  if (!IsAllowedLocalPath(path)) return kBadName;
  std::lock_guard<std::mutex> hold(files_lock_);
  return CreateFolders(files_, WithBackslashes(path));
}

void TransferEngine::OnMakeDirAnswer(ByteView data, std::uint8_t sender) {
  MakeDirAnswer answer;
  if (!FromPeer(sender) || !DecodeTransferMessage(data, answer)) return;
  // A failure without error text is reported as the internal error, so MakeDirAnswered receives an
  // empty text only on success.
  user_.MakeDirAnswered(answer.ok ? std::string() : answer.error.empty() ? kInternalError : answer.error);
}

// ---- sending and receiving files

bool TransferEngine::StartSending(PathPair pair, std::uint8_t to) {
  std::lock_guard<std::mutex> hold(sender_lock_);
  // sending_ is checked and set under sender_lock_, so two callers cannot both start a transfer.
  if (sending_) return false;
  // A finished earlier thread is joined before its std::thread is assigned again, because
  // assigning over a joinable thread terminates the program.
  if (sending_thread_.joinable()) sending_thread_.join();
  sending_ = true;
  sending_to_ = to;
  // The progress callback runs on the sending thread and reports straight through the user.
  sender_ = std::make_unique<FileSender>(files_, files_lock_, link_, [this](const std::string& source, std::int32_t p) {
    user_.ReportProgress(source, p);
  });
  FileSender* sender = sender_.get();
  // The pair is moved into the thread. When Run returns, the thread clears sending_to_ and
  // sending_ and then reports -1.
  sending_thread_ = std::thread([this, sender, to, pair = std::move(pair)] {
    sender->Run(pair, to);
    sending_to_ = -1;
    sending_ = false;
    user_.ReportProgress({}, -1);
  });
  return true;
}

bool TransferEngine::MayWrite(std::uint8_t sender, const std::string& destination) {
  std::lock_guard<std::mutex> hold(lock_);
  // There are two routes. The first is a chunk from the download's source that names one of
  // download_into_. The second is a chunk from a granted sender that names one of its latest
  // checked destinations. For example, after a granted check of C:\x\a.txt, a chunk for C:\x\b.txt
  // is refused.
  if (sender == download_from_ && Names(download_into_, destination)) return true;
  const auto grant = grants_.find(sender);
  const auto checked = checked_.find(sender);
  return grant != grants_.end() && grant->second == Grant::kYes && checked != checked_.end() &&
         Names(checked->second, destination);
}

void TransferEngine::EndReceiving() {
  {
    // The two locks are taken one after the other, not nested.
    std::lock_guard<std::mutex> hold(files_lock_);
    receiver_.Abort();
  }
  std::lock_guard<std::mutex> hold(lock_);
  receiving_from_ = -1;
  receive_stopped_ = false;
  download_into_.clear();
  download_from_ = -1;
}

void TransferEngine::OnFileChunk(ByteView data, std::uint8_t sender) {
  FileChunk chunk;
  if (!DecodeTransferMessage(data, chunk)) return;
  // This takes one snapshot of the atomic. While a receive runs, chunks from anyone but its sender
  // are refused.
  const std::int32_t from = receiving_from_;
  if (from >= 0 && from != sender) return TraceRefused("a chunk during another transfer", sender);
  // The end-of-transfer marker skips MayWrite. It only has to come from the receive's sender or
  // the download's source, and it tears the receive state down.
  if (chunk.end_of_transfer) {
    bool ours = from == sender;
    {
      std::lock_guard<std::mutex> hold(lock_);
      ours = ours || sender == download_from_;
    }
    if (!ours) return;
    EndReceiving();
    user_.ReportProgress({}, -1);
    if (!chunk.final && !chunk.error.empty()) user_.ShowTransferError(chunk.error);
    return;
  }
  if (!MayWrite(sender, chunk.destination)) return TraceRefused("a chunk", sender);
  {
    std::lock_guard<std::mutex> hold(lock_);
    // The first accepted chunk claims the receive for its sender and clears any earlier stop.
    if (receiving_from_ < 0) {
      receiving_from_ = sender;
      receive_stopped_ = false;
    }
    if (receive_stopped_) return;
  }
  std::string error;
  ChunkReceiver::Result result;
  {
    // A cancel on the window's thread aborts under the same lock: a chunk
    // that was on its way then finds the transfer stopped.
    std::lock_guard<std::mutex> hold(files_lock_);
    {
      std::lock_guard<std::mutex> state(lock_);
      if (receive_stopped_) return;
    }
    result = receiver_.OnChunk(chunk.destination, chunk.offset, chunk.data, chunk.last_chunk, chunk.time, error);
  }
  // Any result other than kFailed just reports progress.
  if (result != ChunkReceiver::Result::kFailed) {
    user_.ReportProgress(chunk.source, chunk.percentage);
    return;
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Once stopped, later chunks of this transfer return at the checks above. Only EndReceiving
    // clears the stop, for example on the sender's end-of-transfer marker.
    receive_stopped_ = true;
  }
  const std::string text = "Error writing " + chunk.destination + "\r\n" + error;
  user_.ShowTransferError(text);
  // The sender is told through a cancel that carries the same text the user sees.
  Send(EncodeTransferMessage(orv::CancelTransfer{text}), sender);
}

void TransferEngine::OnCancel(ByteView data, std::uint8_t sender) {
  orv::CancelTransfer cancel;
  if (!DecodeTransferMessage(data, cancel)) return;
  // A cancel counts when it comes from the receive's or the send's counterpart, from the peer
  // while a check or an expansion is awaited, or from a download's source before its first chunk.
  bool counterpart = sender == receiving_from_ || sender == sending_to_;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (peer_ > 0 && sender == peer_ && awaiting_ != Awaiting::kNothing) {
      awaiting_ = Awaiting::kNothing;
      counterpart = true;
    }
    if (sender == download_from_) counterpart = true;
    if (sender == receiving_from_) receive_stopped_ = true;
  }
  if (!counterpart) return TraceRefused("a cancel", sender);
  {
    std::lock_guard<std::mutex> hold(sender_lock_);
    // The sender is stopped only when it sends to this same participant, so a cancel from someone
    // else leaves that copy running.
    if (sender_ && sending_ && sending_to_ == sender) sender_->Stop();
  }
  {
    std::lock_guard<std::mutex> hold(files_lock_);
    if (receiving_from_ == sender) receiver_.Abort();
  }
  user_.TransferCancelled(cancel.reason);
  user_.ReportProgress({}, -1);
}

void TransferEngine::CancelTransfer() {
  std::int32_t send_to = -1;
  {
    std::lock_guard<std::mutex> hold(sender_lock_);
    if (sender_ && sending_) {
      sender_->Stop();
      send_to = sending_to_;
    }
  }
  std::int32_t receive_from = -1;
  {
    std::lock_guard<std::mutex> hold(lock_);
    awaiting_ = Awaiting::kNothing;
    receive_from = receiving_from_;
    // When no chunk has arrived yet, the download's source still gets the cancel.
    if (receive_from < 0) receive_from = download_from_;
    receive_stopped_ = true;
  }
  {
    std::lock_guard<std::mutex> hold(files_lock_);
    receiver_.Abort();
  }
  // The cancel's reason is empty, which the peer's TransferCancelled takes as its user's cancel.
  const Bytes cancel = EncodeTransferMessage(orv::CancelTransfer{});
  if (send_to > 0) Send(cancel, send_to);
  // A participant that is both the send's and the receive's counterpart gets one cancel, not two.
  if (receive_from > 0 && receive_from != send_to) Send(cancel, receive_from);
  user_.ReportProgress({}, -1);
}

void TransferEngine::ParticipantLeft(std::int32_t id) {
  // Ids outside 1..255 cannot be keys of the uint8_t maps.
  if (id <= 0 || id > 255) return;
  const auto who = static_cast<std::uint8_t>(id);
  {
    std::lock_guard<std::mutex> hold(lock_);
    grants_.erase(who);
    pending_access_.erase(who);
    checked_.erase(who);
    // A check or an expansion awaited from the peer that left will never be answered, so it is
    // dropped.
    if (peer_ == id) awaiting_ = Awaiting::kNothing;
  }
  {
    std::lock_guard<std::mutex> hold(sender_lock_);
    if (sender_ && sending_ && sending_to_ == id) sender_->Stop();
  }
  // receiving_from_ is atomic and read without a lock, while download_from_ is read under lock_.
  bool was_receiving = receiving_from_ == id;
  {
    std::lock_guard<std::mutex> hold(lock_);
    was_receiving = was_receiving || download_from_ == id;
  }
  if (!was_receiving) return;
  EndReceiving();
  user_.ReportProgress({}, -1);
}

}  // namespace orv
