/*
 * Runs this participant's side of a relay session: a join loop that takes a session number from
 * the command line or a dialog, checks the server list and a required update, joins, releases the
 * event thread and activates the other clients, and asks again after a failed round. Requests take
 * a snapshot of the identity from Identity(), under session_lock_, and go out through the
 * RelayChannel. Fetched lists are stored under list_lock_ and handed out as copies. Requests that
 * carry no token go through TiedExchange. Leave ends the participation only after a successful
 * join.
 */
#include "session/session_client.h"

#include <algorithm>

#include "base/text_util.h"
#include "settings/branding_settings.h"
#include "text/text_catalog.h"

namespace orv {
namespace {

// The kind of a failed round's error text (the relay's three known texts
// arrive in lower case).
JoinError KindOfJoinError(const std::string& error) {
  // The comparison is exact, so the text must already be lower case; JoinOrCreate passes the
  // relay's text through KnownErrorText first. Any other text, including the empty error of a
  // failed exchange, falls to kConnection.
  if (error == kInvalidSessionId) return JoinError::kInvalidSessionNumber;
  if (error == kBadPassword) return JoinError::kBadPassword;
  if (error == kPasswordRequired) return JoinError::kPasswordRequired;
  return JoinError::kConnection;
}

// Set by JoinRound when the event thread cannot be released; it maps to kConnection, so the dialog
// shows it after the connection-error text.
constexpr char kEventThreadError[] = "Error creating event thread";
// The message JoinFailedRound shows for a kPasswordRequired round, in place of a catalog text.
constexpr char kPasswordFirstText[] =
    "In order to participate in that session, the session master must set a password first.";
// The join answer carried a key this participant cannot use: running on
// the previous key would leave every frame undecodable for the others.
constexpr char kBadKey[] = "bad key";
// The join answer could not be read at all (short, or a key length outside
// its field).
constexpr char kBadAnswer[] = "bad answer";

// The role ReportAliasAndRole treats as showing; any other value is reported as not showing, with
// a zero allowed controller.
constexpr std::int32_t kRoleShowing = 1;

// The relay's three known error texts in the lower case they are compared
// in; any other text is kept as received.
std::string KnownErrorText(const std::string& text) {
  for (const char* known : {kInvalidSessionId, kBadPassword, kPasswordRequired}) {
    // ASCII case is ignored, so "Bad Password" comes back as kBadPassword's lower-case text and
    // KindOfJoinError's exact comparison matches it.
    if (EqualsIgnoreCaseAscii(text, known)) return known;
  }
  return text;
}

// The public key of a join request from the 16 bytes GenerateKeyPair makes.
std::int32_t ClampedCount(std::int32_t count) {
  // Keeps a relay-supplied count within 0..kMaxListRecords; for example -3 becomes 0, and anything
  // above the maximum becomes kMaxListRecords.
  return std::clamp<std::int32_t>(count, 0, static_cast<std::int32_t>(kMaxListRecords));
}

// The identity fields kReportAliasAndRole, kReadServerValue, kSetPassword and
// kReportInfo carry: no second number.
SessionIdentity WithoutSecondNumber(SessionIdentity identity) {
  // The identity arrives by value, so the stored identity keeps its second number.
  identity.second_number = 0;
  return identity;
}

}  // namespace

// Only references are kept, so every collaborator must outlive the client; the timings are held in
// a const member.
SessionClient::SessionClient(RelayChannel& channel, SessionKeyExchange& keys, SocketApi& sockets, SessionLink& session,
                             SessionEventSink& events, TransferLog& log, Clock& clock, const SessionTimings& timings)
    : channel_(channel),
      keys_(keys),
      sockets_(sockets),
      session_(session),
      events_(events),
      log_(log),
      clock_(clock),
      timings_(timings) {}

// The HTTP keep-alive is stopped first, then the event and request-channel keep-alive threads.
SessionClient::~SessionClient() {
  StopHttpKeepAlive();
  StopSessionThreads();
}

// --- identity and credentials ------------------------------------------------

SessionIdentity SessionClient::Identity() const {
  // Returns a copy taken under the lock, so all identity fields come from the same moment.
  std::lock_guard<std::mutex> hold(session_lock_);
  return identity_;
}

void SessionClient::SetSessionNumber(std::uint32_t number) {
  std::lock_guard<std::mutex> hold(session_lock_);
  identity_.session_number = number;
}

void SessionClient::SetCredentials(std::string_view password, std::string_view alias) {
  std::lock_guard<std::mutex> hold(session_lock_);
  password_ = std::string(password);
  alias_ = std::string(alias);
}

std::string SessionClient::Password() const {
  std::lock_guard<std::mutex> hold(session_lock_);
  return password_;
}

std::string SessionClient::Alias() const {
  std::lock_guard<std::mutex> hold(session_lock_);
  return alias_;
}

// The value is stored before the event is set, so a waiter woken by StateChanged() reads the new
// state.
void SessionClient::SetState(SessionStateValue value) {
  state_.store(value);
  state_event_.Set();
}

// --- the join loop -------------------------------------------------------------

std::int32_t SessionClient::JoinSession(std::int32_t n, JoinUi& ui) {
  // Stays kNone on the first round, so the dialog opens without an error.
  JoinError last_error = JoinError::kNone;
  for (;;) {
    ui.HideStatusText();
    // TakeSessionNumber is false only when the dialog returned 0.
    const bool cancelled = !TakeSessionNumber(n, last_error, ui);
    // A cancelled dialog leaves the previous round's number in place, so
    // the server list and the update check below still see that one.
    const std::uint32_t number = Identity().session_number;
    // A session with no server-list entry ends the loop, even if the dialog was cancelled.
    if (!RelayHostsKnown(number, ui)) return kJoinFailed;
    // Number 0 means no number was ever set, so no update is queried. A started update ends the
    // loop with kJoinUpdate.
    if (number != 0 && UpdateStarted(number, ui)) return kJoinUpdate;
    if (cancelled) {
      join_cancelled_ = true;
      return kJoinFailed;
    }
    std::string error;
    if (JoinRound(ui, error)) {
      ui.HideStatusText();
      return kJoinJoined;
    }
    // The kind decides how JoinFailedRound reacts; it is also passed to the next round's dialog.
    last_error = KindOfJoinError(error);
    if (!JoinFailedRound(last_error, error, n, ui)) return kJoinFailed;
  }
}

bool SessionClient::TakeSessionNumber(std::int32_t n, JoinError last_error, JoinUi& ui) {
  // A command-line number is used without a dialog; after a failed round JoinFailedRound sets n to
  // 0, so later rounds ask.
  if (n != 0) {
    SetSessionNumber(static_cast<std::uint32_t>(n));
    return true;
  }
  SessionNumberPrompt prompt;
  prompt.last_error = last_error;
  // The previous number is offered again only after a failed round.
  if (last_error != JoinError::kNone) prompt.last_number = Identity().session_number;
  const SessionNumberEntry entry = ui.AskSessionNumber(prompt);
  if (entry.number == 0) return false;
  SetSessionNumber(static_cast<std::uint32_t>(entry.number));
  // Only the fields the dialog returned replace the kept ones; for example, a password alone keeps
  // the old alias.
  if (entry.password || entry.alias) {
    SetCredentials(entry.password ? *entry.password : Password(), entry.alias ? *entry.alias : Alias());
  }
  // Holding Shift when the dialog closes switches the log to file mode.
  if (ui.ShiftKeyDown()) log_.StartFileMode();
  return true;
}

bool SessionClient::RelayHostsKnown(std::uint32_t number, JoinUi& ui) {
  std::string host1, host2;
  // False only when the UI has no entry for the number; an entry with an empty first host is
  // accepted without a log line.
  if (!ui.RelayHostsFor(number, host1, host2)) {
    log_.Line("Join: no server list entry for session " + std::to_string(number));
    return false;
  }
  // Switching the connections to the entry's hosts is the caller's part (the
  // client has no hold on them); the log notes which relay the join used.
  if (!host1.empty()) log_.Line("Join: relay hosts " + host1 + ", " + host2);
  return true;
}

bool SessionClient::UpdateStarted(std::uint32_t number, JoinUi& ui) {
  const std::string version = QueryUpdate(number);
  // An empty version (a failed query) or the running version means no update.
  if (version.empty() || version == kProgramVersion) return false;
  log_.Line("Join: the session needs version " + version);
  // The loop ends with kJoinUpdate only when the UI reports that it started the update.
  return ui.StartUpdate(version);
}

bool SessionClient::JoinRound(JoinUi& ui, std::string& error) {
  // Three steps, each with its own status text; a failure after a successful Join abandons the
  // join, so the relay does not keep this participant.
  ui.ShowStatusText(LookupText("CONNECTINGSESSION"), nullptr);
  if (!Join(error)) return false;
  ui.ShowStatusText(LookupText("CONNECTINGEVENTS"), nullptr);
  if (!ReleaseEventThread()) {
    error = kEventThreadError;
    AbandonJoin();
    return false;
  }
  ui.ShowStatusText(LookupText("CLIENTINFO"), nullptr);
  // Zero means the list fetch failed or the list held only this participant.
  if (ActivateOthers() == 0) {
    error = kNoOtherClient;
    AbandonJoin();
    return false;
  }
  return true;
}

// Without this the relay would keep the abandoned participant, and the next
// round would find it in the client list and count it as a partner.
void SessionClient::AbandonJoin() {
  // How long AbandonJoin waits for an interrupted event thread to park: 5 seconds.
  constexpr std::int64_t kParkWaitMs = 5'000;
  // leaving_ keeps the relay's failed held requests from being reported as the server closing;
  // rejoining_ makes the event thread wait for the next round.
  leaving_ = true;
  rejoining_ = true;
  bool event_thread_busy = false;
  {
    // Under the thread lock the event thread has either taken its
    // connection (it is interrupted and parks itself) or will see the
    // release withdrawn and not begin.
    std::lock_guard<std::mutex> hold(thread_lock_);
    // The release is withdrawn under the thread lock, so the event thread cannot start an exchange
    // after this point without being interrupted.
    event_release_.Reset();
    if (Connection* held = event_connection_.load()) {
      channel_.Interrupt(*held);
      event_thread_busy = true;
    }
  }
  // Id 0 disconnects this participant's own id.
  DisconnectParticipant(0);
  // Waits only if the event thread held a connection; a timeout is only logged, and the join loop
  // goes on.
  if (event_thread_busy && !clock_.WaitFor(event_parked_, kParkWaitMs)) {
    log_.Line("Event thread did not come back for the next join.");
  }
  {
    std::lock_guard<std::mutex> hold(session_lock_);
    // Cleared so that Leave at the end does nothing for an abandoned round.
    joined_ = false;
  }
  // Both flags are cleared only after the disconnect, so failures in the next round are reported
  // again.
  rejoining_ = false;
  leaving_ = false;
}

std::size_t SessionClient::ActivateOthers() {
  // A failed fetch leaves an empty list: nobody to activate.
  if (!FetchClientList()) return 0;
  const std::uint32_t own = Identity().participant_id;
  std::size_t others = 0;
  for (const ClientRecord& client : ClientListCopy().records) {
    // This participant's own record is skipped; the record id is signed, the identity's id
    // unsigned.
    if (static_cast<std::uint32_t>(client.id) == own) continue;
    events_.ActivatePeer(client.id);
    ++others;
  }
  return others;
}

bool SessionClient::JoinFailedRound(JoinError kind, const std::string& error, std::int32_t& n, JoinUi& ui) {
  // Set for every failed round, including those that are retried.
  join_failed_ = true;
  ui.HideStatusText();
  log_.Line("Join failed: " + error);
  switch (kind) {
    case JoinError::kInvalidSessionNumber:
      // A wrong number from the command line ends the loop silently; one from the dialog shows
      // WRONGSESSION and asks again.
      if (n != 0) return false;
      ui.ShowJoinError(kind, LookupText("WRONGSESSION"));
      break;
    case JoinError::kBadPassword:
      // The dialog asks again, also for a number from the command line.
      break;
    case JoinError::kPasswordRequired:
      ui.ShowJoinError(kind, kPasswordFirstText);
      break;
    // KindOfJoinError never returns kNone; it is handled like a connection error.
    case JoinError::kNone:
    case JoinError::kConnection: {
      std::string text = LookupText("CONNERR");
      // The relay's or local text follows the catalog text, for example CONNERR's text + ": bad
      // key".
      if (!error.empty()) text += ": " + error;
      ui.ShowJoinError(JoinError::kConnection, text);
      connection_error_shown_ = true;
      break;
    }
  }
  // Repeating a command-line number that just failed would fail the same
  // way for ever; the session-ID dialog takes over instead.
  n = 0;
  return true;
}

// --- join and create -------------------------------------------------------------

std::string SessionClient::QueryUpdate(std::uint32_t session_number) {
  Bytes answer;
  TextAnswer text;
  // Any of the three failures gives an empty version, which UpdateStarted treats as no update
  // needed.
  if (!channel_.Exchange(BuildVersionRequest(session_number), kTextAnswerSize, answer) ||
      !ParseTextAnswer(answer, text) || !text.header.success) {
    log_.Line("Update query failed.");
    return {};
  }
  return text.text;
}

bool SessionClient::Join(std::string& error) {
  return JoinOrCreate(SessionOp::kJoin, Identity().session_number, error);
}

bool SessionClient::CreateSession(std::uint32_t wanted, std::string& error) {
  return JoinOrCreate(SessionOp::kCreate, wanted, error);
}

std::uint32_t SessionClient::OwnAddress() {
  const std::optional<std::uint32_t> own = sockets_.OwnAddress();
  log_.Line(own ? "Resolved to: " + DottedAddress(*own) : std::string("Could not resolve."));
  return own.value_or(0);
}

bool SessionClient::JoinOrCreate(SessionOp op, std::uint32_t number, std::string& error) {
  // Cleared so that a failed exchange leaves it empty, which KindOfJoinError maps to kConnection.
  error.clear();
  JoinRequest request;
  request.session_number = number;
  // 0 when the own address could not be resolved; the request is still sent.
  request.ipv4 = OwnAddress();
  request.password = Password();
  request.alias = Alias();
  // Each attempt generates a fresh key pair; its public key goes into the request.
  if (!ParsePublicKey(keys_.GenerateKeyPair(), request.key)) {
    error = "no key pair";
    return false;
  }
  const Bytes built = op == SessionOp::kCreate ? BuildCreateRequest(request) : BuildJoinRequest(request);

  log_.Line("Join: session " + std::to_string(number));
  Bytes raw;
  // A failed exchange leaves `error` empty.
  if (!channel_.Exchange(built, kJoinAnswerSize, raw)) {
    log_.Line("Join: request failed.");
    return false;
  }
  JoinAnswer answer;
  if (!ParseJoinAnswer(raw, answer)) {
    error = kBadAnswer;
    return false;
  }
  if (!answer.header.success) {
    error = KnownErrorText(answer.header.error);
    return false;
  }
  // On a key failure StoreJoin is skipped, so the identity and joined_ stay as they were.
  if (!keys_.InstallSessionKeyFromServer(answer.encrypted_key)) {
    log_.Line("Join: the session key could not be decrypted.");
    error = kBadKey;
    return false;
  }
  StoreJoin(op, answer);
  return true;
}

void SessionClient::StoreJoin(SessionOp op, const JoinAnswer& answer) {
  std::lock_guard<std::mutex> hold(session_lock_);
  // A created session's number is the relay's choice; it comes back in the
  // third value.
  if (op == SessionOp::kCreate) identity_.session_number = answer.third_value;
  // All fields change under one lock, so Identity() never sees half of a join.
  identity_.second_number = answer.second_number;
  identity_.participant_id = answer.participant_id;
  third_value_ = answer.third_value;
  joined_ = true;
  log_.Line("Joined as participant " + std::to_string(answer.participant_id));
}

// --- requests ----------------------------------------------------------------------

bool SessionClient::HeaderRequest(SessionOp op, std::size_t answer_size, Bytes& answer, Connection* connection) {
  // With no connection given, the channel chooses one; with one, the request is sent on that
  // connection.
  const Bytes request = BuildHeaderRequest(op, Identity());
  if (connection != nullptr) return channel_.RequestAnswer(*connection, request, answer_size, answer);
  return channel_.Exchange(request, answer_size, answer);
}

bool SessionClient::TiedExchange(const Bytes& request, std::size_t answer_size, Bytes& answer) {
  // One lease covers both requests, so the keep-alive and the real request share a connection. The
  // keep-alive's result is ignored; only the second answer decides.
  const ConnectionLease connection = channel_.AcquireConnection();
  Bytes proof;
  HeaderRequest(SessionOp::kKeepAlive, kAnswerHeaderSize, proof, connection.Get());
  return channel_.RequestAnswer(*connection, request, answer_size, answer);
}

bool SessionClient::FlagRequest(SessionOp op, const Bytes& request) {
  Bytes answer;
  AnswerHeader header;
  const bool ok =
      channel_.Exchange(request, kAnswerHeaderSize, answer) && ParseAnswerHeader(answer, header) && header.success;
  // The op appears in the log as its number.
  if (!ok) log_.Line("Request " + std::to_string(static_cast<int>(op)) + " failed: " + header.error);
  return ok;
}

bool SessionClient::FetchClientList() {
  Bytes answer;
  ClientList list;
  if (!HeaderRequest(SessionOp::kClientList, kClientListAnswerSize, answer) || !ParseClientList(answer, list) ||
      !list.header.success) {
    log_.Line("Client list failed.");
    return false;
  }
  // Clamped before it is stored, so every copy handed out has a count in range.
  list.count = ClampedCount(list.count);
  // The lock covers only the swap, not the network request.
  std::lock_guard<std::mutex> hold(list_lock_);
  clients_ = std::move(list);
  return true;
}

bool SessionClient::FetchParticipantList() {
  Bytes answer;
  ParticipantList list;
  if (!HeaderRequest(SessionOp::kParticipantList, kParticipantListAnswerSize, answer) ||
      !ParseParticipantList(answer, list) || !list.header.success) {
    log_.Line("Participant list failed.");
    return false;
  }
  list.count = ClampedCount(list.count);
  std::lock_guard<std::mutex> hold(list_lock_);
  participants_ = std::move(list);
  return true;
}

ClientList SessionClient::ClientListCopy() const {
  std::lock_guard<std::mutex> hold(list_lock_);
  return clients_;
}

ParticipantList SessionClient::ParticipantListCopy() const {
  std::lock_guard<std::mutex> hold(list_lock_);
  return participants_;
}

std::int32_t SessionClient::ParticipantCount() const {
  std::lock_guard<std::mutex> hold(list_lock_);
  // Clamped again on read, as the header promises 0 before the first fetch.
  return ClampedCount(participants_.count);
}

bool SessionClient::IsShowing(std::int32_t id) const {
  std::lock_guard<std::mutex> hold(list_lock_);
  for (const ParticipantRecord& record : participants_.records) {
    // The first record with the id decides; any direction other than viewing counts as showing.
    if (record.id == id) return record.direction != kDirectionViewing;
  }
  return false;
}

bool SessionClient::LeaveSession() {
  return FlagRequest(SessionOp::kLeave, BuildHeaderRequest(SessionOp::kLeave, Identity()));
}

bool SessionClient::DisconnectParticipant(std::int32_t id) {
  SessionIdentity identity = Identity();
  // Without a session number no request is sent.
  if (identity.session_number == 0) return false;
  // A nonzero id replaces only the participant id; the session numbers stay this participant's.
  if (id != 0) identity.participant_id = static_cast<std::uint32_t>(id);
  return FlagRequest(SessionOp::kDisconnect, BuildHeaderRequest(SessionOp::kDisconnect, identity));
}

void SessionClient::ReportAliasAndRole(std::int32_t role, std::int32_t allowed_controller) {
  AliasRoleRequest request;
  request.identity = WithoutSecondNumber(Identity());
  request.alias = Alias();
  // The allowed controller is sent only for the showing role.
  request.not_showing = role != kRoleShowing;
  request.allowed_controller = role == kRoleShowing ? allowed_controller : 0;
  Bytes answer;
  // The answer is not checked; the participant list is refreshed either way.
  TiedExchange(BuildAliasRoleRequest(request), kAnswerHeaderSize, answer);
  FetchParticipantList();
}

std::string SessionClient::ReadServerValue(std::string_view key) {
  Bytes answer;
  TextAnswer text;
  const Bytes request = BuildServerValueRequest({WithoutSecondNumber(Identity()), std::string(key)});
  // Empty when the exchange or the parse failed.
  if (!TiedExchange(request, kTextAnswerSize, answer) || !ParseTextAnswer(answer, text)) return {};
  return text.text;
}

// A password the relay refused (this side is not its master) must not
// become the one this side believes in.
bool SessionClient::SetSessionPassword(std::string_view password, std::string& error) {
  Bytes answer;
  AnswerHeader header;
  const Bytes request = BuildSetPasswordRequest({WithoutSecondNumber(Identity()), std::string(password)});
  if (!TiedExchange(request, kAnswerHeaderSize, answer) || !ParseAnswerHeader(answer, header)) {
    error = "no answer from the server";
  } else if (!header.success) {
    error = header.error;
  } else {
    std::lock_guard<std::mutex> hold(session_lock_);
    password_ = std::string(password);
    return true;
  }
  log_.Line("Setting the session password failed: " + error);
  return false;
}

void SessionClient::ReportInfo(std::int32_t item, std::string_view text) {
  Bytes answer;
  // The answer is not examined; the report is fire-and-forget.
  TiedExchange(BuildReportInfoRequest({WithoutSecondNumber(Identity()), item, std::string(text)}), kAnswerHeaderSize,
               answer);
}

// --- the file board ---------------------------------------------------------------

namespace {

// An exchange or parse failure gives an empty error; a refusal gives the relay's text.
bool BoardAnswerOk(bool exchanged, bool parsed, const AnswerHeader& header, std::string& error) {
  if (!exchanged || !parsed) {
    error.clear();
    return false;
  }
  if (!header.success) {
    error = header.error;
    return false;
  }
  return true;
}

}  // namespace

bool SessionClient::BoardList(std::string& listing, std::string& error) {
  Bytes answer;
  BoardListAnswer list;
  const bool exchanged = HeaderRequest(SessionOp::kFileBoardList, kBoardListAnswerSize, answer);
  // The answer is parsed only after a successful exchange.
  const bool parsed = exchanged && ParseBoardListAnswer(answer, list);
  if (!BoardAnswerOk(exchanged, parsed, list.header, error)) return false;
  listing = std::move(list.listing);
  return true;
}

bool SessionClient::BoardUpload(const std::string& name, std::int32_t total, std::int32_t offset, ByteView piece,
                                std::string& error) {
  // Checked before anything is sent; the piece travels as the request's body, and its size goes
  // into the request.
  if (piece.size() > kBoardPieceMax) {
    error = "piece too large";
    return false;
  }
  BoardUploadRequest request{Identity(), name, total, offset, static_cast<std::int32_t>(piece.size())};
  Bytes answer;
  AnswerHeader header;
  const bool exchanged = channel_.Exchange(BuildBoardUploadRequest(request), kAnswerHeaderSize, answer, piece);
  const bool parsed = exchanged && ParseAnswerHeader(answer, header);
  return BoardAnswerOk(exchanged, parsed, header, error);
}

bool SessionClient::BoardDownload(const std::string& name, std::int32_t offset, BoardDownloadAnswer& answer,
                                  std::string& error) {
  Bytes bytes;
  const bool exchanged =
      channel_.Exchange(BuildBoardDownloadRequest({Identity(), name, offset}), kBoardDownloadAnswerSize, bytes);
  const bool parsed = exchanged && ParseBoardDownloadAnswer(bytes, answer);
  // `answer` is filled from the parse even when the relay refused, so callers check the return
  // value first.
  return BoardAnswerOk(exchanged, parsed, answer.header, error);
}

bool SessionClient::BoardRemove(const std::string& name, std::string& error) {
  Bytes answer;
  AnswerHeader header;
  const bool exchanged = channel_.Exchange(BuildBoardRemoveRequest({Identity(), name}), kAnswerHeaderSize, answer);
  const bool parsed = exchanged && ParseAnswerHeader(answer, header);
  return BoardAnswerOk(exchanged, parsed, header, error);
}

void SessionClient::Leave(bool as_master) {
  {
    std::lock_guard<std::mutex> hold(session_lock_);
    // Without a successful join, Leave sends nothing.
    if (!joined_) return;
  }
  // The relay ends this participant's held requests once it has left; that
  // is not the server closing the session.
  leaving_ = true;
  // The master ends the session with kLeave; any other participant disconnects only its own id.
  if (as_master) {
    LeaveSession();
  } else {
    DisconnectParticipant(0);
  }
}

}  // namespace orv
