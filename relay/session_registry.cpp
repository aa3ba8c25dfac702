/*
 * Keeps the relay's sessions and their participants under one mutex, lock_: creating and joining
 * sessions with passwords and join throttling, token checks that tie a participant to the
 * connections and addresses it proved itself from, event and frame queues, a shared file board,
 * and hand-over of the master right. Each public entry point takes lock_, works on Session and
 * Participant records through private helpers that collect wake-ups in a Wakes list, and calls
 * Flush only after the lock is released. Queued frame bytes and board bytes are totalled in
 * queued_bytes_ and board_bytes_ and checked against one memory budget. Per-address counts in
 * sessions_by_address_ and participants_by_address_ rise on success and fall through Uncount.
 * RemoveParticipant ends a session when its master leaves or when a session that is not
 * preconfigured empties; a preconfigured session is then replaced by a fresh one.
 */
#include "session_registry.h"

#include <algorithm>
#include <array>
#include <deque>

#include "collab/control_commands.h"
#include "wire/key_exchange.h"
#include "wire/protocol_frame.h"

namespace orv {
namespace {

// Session numbers are five-digit values in this closed range, 90000 in all; drawn and
// preconfigured numbers both stay inside it.
constexpr std::uint32_t kFirstSessionNumber = 10000;
constexpr std::uint32_t kLastSessionNumber = 99999;
// Random draws tried before Create answers "no free session number".
constexpr int kNumberDraws = 200;
constexpr std::int32_t kEventJoined = 1;
constexpr std::int32_t kEventListChanged = 3;
constexpr std::int32_t kEventDetailsChanged = 4;
constexpr std::int32_t kEventBoardChanged = 5;
constexpr std::int16_t kControlCommandType = 1;  // the message type of control commands
// The session key wrapped with a joiner's public key must come out at exactly this length, else
// the join fails with "bad key".
constexpr std::size_t kEncryptedKeySize = 16 * kEncryptedByteSize;
constexpr std::int64_t kQuietLogMs = 10000;  // repeated complaints about one participant
// Starting log stamps at minus the quiet period lets the first complaint through at once: at now
// 0, 0 - (-10000) = 10000, which meets the >= test.
constexpr std::int64_t kNever = -kQuietLogMs;
// Connections a participant stays tied to (the newest ones): the client's
// pool holds 16, the HTTP front end sees a few more through proxies.
constexpr std::size_t kMaxTiedConnections = 32;
// Addresses a session remembers who spoke from; later ones tie nothing.
constexpr std::size_t kMaxSpeakerAddresses = 64;

// Texts from the wire go into the log with control characters masked, so
// that no participant can forge log lines.
std::string Printable(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes below 0x20 and DEL become '?', so "a\nb" is logged as "a?b"; bytes 0x80 and up pass
    // unchanged.
    if (u < 0x20 || u == 0x7F) c = '?';
  }
  return out;
}

// Visits every byte up to the longer length and ORs the differences, so the loop does not stop at
// the first mismatch; the shorter text is padded with zero bytes, and a length difference alone
// makes diff nonzero.
bool SameSecret(std::string_view a, std::string_view b) {
  unsigned diff = static_cast<unsigned>(a.size() ^ b.size());
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const unsigned char x = i < a.size() ? a[i] : 0;
    const unsigned char y = i < b.size() ? b[i] : 0;
    diff |= x ^ y;
  }
  return diff == 0;
}

// Success and failure answers carrying only the answer header, for requests that return no data.
Bytes Ok() { return BuildAnswer(kAnswerHeaderSize, true); }
Bytes Fail(std::string_view text) { return BuildAnswer(kAnswerHeaderSize, false, text); }

}  // namespace

// Per-participant state: the token that proves it, what it reported about itself, its pending
// events and frames, log-rate stamps, and the connections and address it has proven itself from.
struct SessionRegistry::Participant {
  Participant(std::uint32_t id_in, std::uint32_t token_in, std::size_t queue_cap)
      : id(id_in), token(token_in), frames(queue_cap) {}
  std::uint32_t id;
  // Random, nonzero and unique within the session; FindParticipant looks participants up by it.
  std::uint32_t token;
  std::string alias;
  // Set by ReportAliasAndRole: 1 with controller 0 while not showing, 0 with the reported
  // controller while showing.
  std::int32_t direction = 1;
  std::int32_t controller = 0;
  TimeOfDay joined;
  struct Event {
    std::int32_t kind;
    std::string text;
  };
  // Pending notices for PollEvent, oldest first; QueueEvent skips exact duplicates and stops at
  // limits_.max_events.
  std::deque<Event> events;
  // Bounded by limits_.frame_queue_bytes; its contents also count in the registry's queued_bytes_.
  FrameQueue frames;
  std::uint64_t dropped_frames = 0;
  std::int64_t last_drop_log_ms = kNever;    // these two complaints are logged at most
  std::int64_t last_forged_log_ms = kNever;  // every kQuietLogMs per participant
  std::int64_t last_untied_log_ms = kNever;
  // Attach calls minus Detach calls; while above zero, Sweep never times the participant out.
  int attached = 0;
  // Refreshed by every successful lookup, so any keyed request keeps the participant alive.
  std::int64_t last_seen_ms = 0;
  std::string address;                     // where it joined from (counted per address)
  std::string proven_address;              // of its last token-checked request
  std::vector<std::uint64_t> connections;  // that carried its join or a token-checked request
};

// One session: its random payload key, passwords, master and pending master offer, participants by
// id, file board, and what Uncount needs to undo its per-address count.
struct SessionRegistry::Session {
  Session(std::uint32_t n, const FileBoardLimits& limits) : number(n), board(limits) {}
  std::uint32_t number;
  // Drawn in NewSession, handed to each joiner wrapped with its public key, and used by
  // FollowHandOver to read control commands.
  PayloadCodec::Key key{};
  bool preconfigured = false;
  // What a preconfigured session returns to when renewed; password is the one in force, and
  // SetPassword changes only that.
  std::string configured_password;
  std::string password;
  std::uint32_t master_id = 0;  // 0: none yet
  // The participant the master offered its right to (BecomeMaster), until
  // that one acknowledges; 0 when no offer is open.
  std::uint32_t offered_to = 0;
  // Ordered by id, so lists come out in id order; ids run from 1 to kMaxParticipantId.
  std::map<std::uint32_t, std::unique_ptr<Participant>> participants;
  FileBoard board;
  bool counted = false;  // against its creator's address
  std::string creator_address;
  // Address: token of the one participant that has spoken from it, 0 once
  // more than one has (present or past).
  std::map<std::string, std::uint32_t> speakers;
  // When each id was last given up (a count of releases); ids never used
  // count as given up first.
  std::array<std::uint64_t, kMaxParticipantId + 1> freed_at{};
  // Incremented on each removal, so freed_at stamps strictly increase within this session.
  std::uint64_t releases = 0;
};

// Token guesses use the per-address throttle limits but are counted under their own keys in
// token_failures_.
SessionRegistry::SessionRegistry(const RegistryLimits& limits, const Clock& clock, RandomSource& random, WakeHook wake,
                                 LogHook log, TimeOfDaySource time_of_day)
    : limits_(limits),
      clock_(clock),
      time_of_day_(std::move(time_of_day)),
      random_(random),
      wake_(std::move(wake)),
      log_(std::move(log)),
      last_budget_log_ms_(kNever),
      address_failures_(limits.address_throttle),
      session_failures_(limits.session_throttle),
      token_failures_(limits.address_throttle) {}

SessionRegistry::~SessionRegistry() = default;

// Runs a board change and moves board_bytes_ by the change in this session's stored bytes: a board
// holding 500 bytes that holds 300 afterwards lowers the total by 200.
template <typename Change>
auto SessionRegistry::OnBoard(Session& s, Change change) {
  const std::uint64_t before = s.board.StoredBytes();
  auto result = change();
  board_bytes_ = board_bytes_ - before + s.board.StoredBytes();
  return result;
}

// Does nothing when no log hook was given.
void SessionRegistry::Log(const std::string& line) {
  if (log_) log_(line);
}

// Callers run this after their lock_guard is gone, so the wake hook runs without lock_ held and
// the std::mutex is not locked twice if the hook calls back in.
void SessionRegistry::Flush(const Wakes& wakes) {
  if (!wake_) return;
  for (const ParticipantKey& key : wakes) wake_(key);
}

// Four random bytes read as a little-endian 32-bit value.
std::uint32_t SessionRegistry::RandomU32() {
  std::uint8_t bytes[4];
  random_.Fill(bytes);
  return LoadLe32(bytes);
}

// Every new or renewed session gets a fresh random key, and its password in force starts as the
// configured one.
std::unique_ptr<SessionRegistry::Session> SessionRegistry::NewSession(std::uint32_t number, bool preconfigured,
                                                                      std::string_view password) {
  auto s = std::make_unique<Session>(number, limits_.board);
  random_.Fill(s->key);
  s->preconfigured = preconfigured;
  s->configured_password = std::string(password);
  s->password = s->configured_password;
  return s;
}

SessionRegistry::Session* SessionRegistry::FindSession(std::uint32_t number) {
  auto it = sessions_.find(number);
  return it == sessions_.end() ? nullptr : it->second.get();
}

// Linear search by token; tokens are unique per session, so at most one matches. A hit refreshes
// last_seen_ms, and *session is written only on a hit.
SessionRegistry::Participant* SessionRegistry::FindParticipant(const ParticipantKey& key, Session** session) {
  Session* s = FindSession(key.session);
  if (s == nullptr) return nullptr;
  for (auto& [id, p] : s->participants) {
    if (p->token == key.token) {
      if (session) *session = s;
      p->last_seen_ms = clock_.NowMs();
      return p.get();
    }
  }
  return nullptr;
}

// Refuses numbers outside the session range, numbers in use, and passwords of kShortTextSize bytes
// or more; a preconfigured session stays registered when it empties.
bool SessionRegistry::AddPreconfigured(std::uint32_t number, std::string_view password) {
  std::lock_guard<std::mutex> hold(lock_);
  if (number < kFirstSessionNumber || number > kLastSessionNumber || FindSession(number)) return false;
  if (password.size() >= kShortTextSize) return false;
  sessions_[number] = NewSession(number, true, password);
  Log("session " + std::to_string(number) + " preconfigured" + (password.empty() ? "" : " with a password"));
  return true;
}

// The creator joins through AddParticipant before the session is registered, and the session is
// kept only if that join succeeded; otherwise it is destroyed at the end of the block with no
// count raised.
Bytes SessionRegistry::Create(const JoinRequest& request, const RequestOrigin& origin) {
  Wakes wakes;
  Bytes answer;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!limits_.allow_create) return BuildFailureAnswer(SessionOp::kCreate, "creating sessions is off");
    if (sessions_.size() >= limits_.max_sessions) return BuildFailureAnswer(SessionOp::kCreate, "too many sessions");
    const auto made = sessions_by_address_.find(origin.address);
    if (made != sessions_by_address_.end() && made->second >= limits_.sessions_per_address) {
      Log("address " + Printable(origin.address) + ": session creation refused, " + std::to_string(made->second) +
          " sessions open");
      return BuildFailureAnswer(SessionOp::kCreate, "too many sessions from this address");
    }
    // A requested number of 0 means draw one at random.
    std::uint32_t number = request.session_number;
    if (number != 0 && (number < kFirstSessionNumber || number > kLastSessionNumber)) {
      return BuildFailureAnswer(SessionOp::kCreate, "invalid session id");
    }
    if (number != 0 && FindSession(number)) return BuildFailureAnswer(SessionOp::kCreate, "session exists");
    // The loop stops once number is nonzero; a draw that hits an existing session leaves it at 0
    // for the next try.
    for (int i = 0; number == 0 && i < kNumberDraws; ++i) {
      // Maps the random value onto 10000..99999: a draw of 123456 gives 123456 % 90000 = 33456, so
      // candidate 43456.
      const std::uint32_t candidate =
          kFirstSessionNumber + RandomU32() % (kLastSessionNumber - kFirstSessionNumber + 1);
      if (!FindSession(candidate)) number = candidate;
    }
    if (number == 0) return BuildFailureAnswer(SessionOp::kCreate, "no free session number");
    auto session = NewSession(number, false, request.password);
    Session& s = *session;
    answer = AddParticipant(s, request, true, origin, wakes);
    JoinAnswer parsed;
    // AddParticipant reports failure only inside its answer bytes, so the answer is parsed back to
    // decide.
    if (ParseJoinAnswer(answer, parsed) && parsed.header.success) {
      s.counted = true;
      s.creator_address = origin.address;
      ++sessions_by_address_[origin.address];
      sessions_[number] = std::move(session);
      Log("session " + std::to_string(number) + " created by \"" + Printable(request.alias) + "\"");
    }
  }
  Flush(wakes);
  return answer;
}

// Returns a refusal text when the address or the session number is still waiting after failed
// joins, and an empty string when the join may go on.
std::string SessionRegistry::ThrottledJoin(std::uint32_t session, const RequestOrigin& origin) {
  const std::int64_t now = clock_.NowMs();
  const std::int64_t wait =
      std::max(address_failures_.WaitMs(origin.address, now), session_failures_.WaitMs(std::to_string(session), now));
  return wait > 0 ? "too many failed joins, try again later" : "";
}

// A join to an unknown session counts only against the address, logged only when FirstReport
// returns true; a join refused by an existing session counts against both address and session
// number. Lock-outs are logged when Fail returns true.
void SessionRegistry::JoinFailed(const Session* s, std::uint32_t number, const RequestOrigin& origin,
                                 std::string_view why) {
  const std::int64_t now = clock_.NowMs();
  const std::string address = Printable(origin.address);
  if (address_failures_.Fail(origin.address, now)) {
    Log("address " + address + ": joins locked out for a while after " +
        std::to_string(address_failures_.Failures(origin.address, now)) + " failed ones");
  }
  if (s == nullptr) {
    if (address_failures_.FirstReport(origin.address, now)) {
      Log("address " + address + " asks for unknown session numbers (first: " + std::to_string(number) + ")");
    }
    return;
  }
  Log("session " + std::to_string(number) + ": join from " + address + " refused, " + std::string(why));
  if (session_failures_.Fail(std::to_string(number), now)) {
    Log("session " + std::to_string(number) + ": joins locked out for a while after " +
        std::to_string(session_failures_.Failures(std::to_string(number), now)) + " failed ones");
  }
}

Bytes SessionRegistry::Join(const JoinRequest& request, const RequestOrigin& origin) {
  Wakes wakes;
  Bytes answer;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // A throttled attempt is not looked at, so waiting is the only way on.
    const std::string throttled = ThrottledJoin(request.session_number, origin);
    if (!throttled.empty()) return BuildFailureAnswer(SessionOp::kJoin, throttled);
    Session* s = FindSession(request.session_number);
    if (s == nullptr) {
      JoinFailed(nullptr, request.session_number, origin, "unknown session");
      return BuildFailureAnswer(SessionOp::kJoin, "invalid session id");
    }
    // A session with an empty password accepts any password text.
    if (!s->password.empty() && !SameSecret(request.password, s->password)) {
      JoinFailed(s, s->number, origin, "bad password");
      return BuildFailureAnswer(SessionOp::kJoin, "bad password");
    }
    // Without a password a session admits at most max_without_password participants; this refusal
    // is not counted as a failed join.
    if (s->password.empty() && s->participants.size() >= limits_.max_without_password) {
      Log("session " + std::to_string(s->number) + ": join refused, password required");
      return BuildFailureAnswer(SessionOp::kJoin, "password required");
    }
    // The joiner becomes master only when the session has none, as in a preconfigured session
    // nobody has joined since it was made or renewed.
    answer = AddParticipant(*s, request, s->master_id == 0, origin, wakes);
    JoinAnswer parsed;
    // A successful join clears the address's failure record.
    if (ParseJoinAnswer(answer, parsed) && parsed.header.success) address_failures_.Succeed(origin.address);
  }
  Flush(wakes);
  return answer;
}

std::uint32_t SessionRegistry::FreeIdOf(const Session& s) const {
  // The id free for longest: a newcomer must not inherit the sequence state
  // and rights the others still keep for the id's previous holder.
  std::uint32_t best = 0;
  // Never-used ids have freed_at 0 and win over any released id; among equal stamps the strict <
  // keeps the lowest id. With 1 and 2 in use, 3 freed at release 5 and 4 never used, the result is
  // 4. Returns 0 when all ids are taken.
  for (std::uint32_t id = 1; id <= kMaxParticipantId; ++id) {
    if (s.participants.count(id) == 0 && (best == 0 || s.freed_at[id] < s.freed_at[best])) best = id;
  }
  return best;
}

// Up to kMaxTiedConnections connections are kept, oldest dropped first, and the address becomes
// proven_address. In speakers the first token heard from an address is stored, and a different
// token later sets the entry to 0 for good, since tokens are never 0; addresses past
// kMaxSpeakerAddresses are not recorded.
void SessionRegistry::TieOrigin(Session& s, Participant& p, const RequestOrigin& origin) {
  if (std::find(p.connections.begin(), p.connections.end(), origin.connection) == p.connections.end()) {
    if (p.connections.size() >= kMaxTiedConnections) p.connections.erase(p.connections.begin());
    p.connections.push_back(origin.connection);
  }
  p.proven_address = origin.address;
  const auto it = s.speakers.find(origin.address);
  if (it == s.speakers.end()) {
    if (s.speakers.size() < kMaxSpeakerAddresses) s.speakers.emplace(origin.address, p.token);
  } else if (it->second != p.token) {
    it->second = 0;
  }
}

// A request without a token passes if it arrives on a tied connection, or from the participant's
// last proven address when no other participant has spoken from there.
bool SessionRegistry::TiedTo(const Session& s, const Participant& p, const RequestOrigin& origin) const {
  if (std::find(p.connections.begin(), p.connections.end(), origin.connection) != p.connections.end()) return true;
  if (origin.address != p.proven_address) return false;
  const auto it = s.speakers.find(origin.address);
  return it != s.speakers.end() && it->second == p.token;
}

Bytes SessionRegistry::AddParticipant(Session& s, const JoinRequest& request, bool as_master,
                                      const RequestOrigin& origin, Wakes& wakes) {
  // Ids are limited to 1..kMaxParticipantId, so the cap never exceeds that range.
  const std::size_t cap = std::min<std::size_t>(limits_.max_participants, kMaxParticipantId);
  if (s.participants.size() >= cap) return BuildFailureAnswer(SessionOp::kJoin, "session full");
  const auto joined = participants_by_address_.find(origin.address);
  if (joined != participants_by_address_.end() && joined->second >= limits_.participants_per_address) {
    Log("address " + Printable(origin.address) + ": join refused, " + std::to_string(joined->second) +
        " participants in sessions");
    return BuildFailureAnswer(SessionOp::kJoin, "too many participants from this address");
  }
  // Wraps the session key with the joiner's public exponent and modulus.
  const Bytes wrapped = PublicEncrypt(s.key, request.key.e, request.key.n);
  if (wrapped.size() != kEncryptedKeySize) return BuildFailureAnswer(SessionOp::kJoin, "bad key");
  const std::uint32_t id = FreeIdOf(s);
  if (id == 0) return BuildFailureAnswer(SessionOp::kJoin, "session full");
  // Draws until the token is nonzero and unlike every token in the session, which keeps token
  // lookup unambiguous and leaves 0 as the speakers marker.
  std::uint32_t token = 0;
  while (token == 0 || std::any_of(s.participants.begin(), s.participants.end(),
                                   [&](const auto& e) { return e.second->token == token; })) {
    token = RandomU32();
  }
  auto p = std::make_unique<Participant>(id, token, limits_.frame_queue_bytes);
  p->alias = request.alias;
  p->joined = time_of_day_();
  p->last_seen_ms = clock_.NowMs();
  p->address = origin.address;
  TieOrigin(s, *p, origin);
  ++participants_by_address_[origin.address];
  // Others are told before the newcomer is inserted, with its id excluded too, so it gets no
  // notice of its own arrival.
  QueueEventToOthers(s, id, kEventJoined, p->alias, wakes);
  s.participants[id] = std::move(p);
  if (as_master) s.master_id = id;
  Log("session " + std::to_string(s.number) + ": participant " + std::to_string(id) + " \"" + Printable(request.alias) +
      "\" joined" + (as_master ? " as master" : ""));

  JoinAnswer answer;
  answer.header.success = true;
  // The token goes back to the client as second_number; later requests prove themselves with it.
  answer.second_number = token;
  answer.participant_id = id;
  answer.third_value = s.number;
  answer.encrypted_key = wrapped;
  return BuildJoinAnswer(answer);
}

// With a token proof the token must match and the origin is then tied; with any other proof the
// origin must already be tied. Any refusal yields nullopt.
std::optional<ParticipantKey> SessionRegistry::Resolve(const SessionIdentity& identity, Proof proof,
                                                       const RequestOrigin& origin) {
  std::lock_guard<std::mutex> hold(lock_);
  Session* s = FindSession(identity.session_number);
  if (s == nullptr) return std::nullopt;
  auto it = s->participants.find(identity.participant_id);
  if (it == s->participants.end()) return std::nullopt;
  Participant& p = *it->second;
  if (proof == Proof::kToken) {
    // A wrong token for a participant that exists is a guess: it counts as a
    // failed join of the address, and once an address has guessed at a
    // participant too often it proves nothing for that participant until
    // the lock-out ends.
    const std::int64_t now = clock_.NowMs();
    const std::string guess = origin.address + "/" + std::to_string(s->number) + "/" + std::to_string(p.id);
    // Checked before the token is compared, so during a lock-out even the right token from this
    // address is refused for this participant.
    if (token_failures_.Failures(guess, now) >= limits_.address_throttle.lockout_failures) return std::nullopt;
    if (p.token != identity.second_number) {
      (void)address_failures_.Fail(origin.address, now);
      if (token_failures_.Fail(guess, now)) {
        Log("address " + Printable(origin.address) + ": locked out for participant " + std::to_string(p.id) +
            " of session " + std::to_string(s->number) + " after " +
            std::to_string(token_failures_.Failures(guess, now)) + " wrong tokens");
      }
      return std::nullopt;
    }
    TieOrigin(*s, p, origin);
  } else if (!TiedTo(*s, p, origin)) {
    const std::int64_t now = clock_.NowMs();
    // The untied refusal is logged at most once per kQuietLogMs for each participant.
    if (now - p.last_untied_log_ms >= kQuietLogMs) {
      Log("session " + std::to_string(s->number) + ": a coded request for participant " + std::to_string(p.id) +
          " came from " + Printable(origin.address) + " where it has not proven itself; refused");
      p.last_untied_log_ms = now;
    }
    return std::nullopt;
  }
  // This path finds the participant by id rather than through FindParticipant, so last_seen_ms is
  // refreshed here.
  it->second->last_seen_ms = clock_.NowMs();
  return ParticipantKey{s->number, it->second->token};
}

// Returns a copy of the session's key, or nullopt for an unknown session.
std::optional<PayloadCodec::Key> SessionRegistry::KeyOf(std::uint32_t session) {
  std::lock_guard<std::mutex> hold(lock_);
  Session* s = FindSession(session);
  if (s == nullptr) return std::nullopt;
  return s->key;
}

// An identical kind and text already pending is not queued again, and a full queue drops the new
// event, but the participant is woken in every case.
void SessionRegistry::QueueEvent(std::uint32_t session, Participant& p, std::int32_t kind, std::string_view text,
                                 Wakes& wakes) {
  const bool queued = std::any_of(p.events.begin(), p.events.end(),
                                  [&](const Participant::Event& e) { return e.kind == kind && e.text == text; });
  if (!queued && p.events.size() < limits_.max_events) p.events.push_back({kind, std::string(text)});
  wakes.push_back({session, p.token});
}

// An except_id of 0 reaches every participant, since no participant has id 0.
void SessionRegistry::QueueEventToOthers(Session& s, std::uint32_t except_id, std::int32_t kind, std::string_view text,
                                         Wakes& wakes) {
  for (auto& [id, p] : s.participants) {
    if (id != except_id) QueueEvent(s.number, *p, kind, text, wakes);
  }
}

// Returns a default EventPoll for an unknown key, kEmpty with no event, otherwise the oldest
// event, whose text is moved out before it is popped.
EventPoll SessionRegistry::PollEvent(const ParticipantKey& key) {
  std::lock_guard<std::mutex> hold(lock_);
  Participant* p = FindParticipant(key);
  if (p == nullptr) return {};
  if (p->events.empty()) return {PollState::kEmpty, 0, {}};
  EventPoll poll{PollState::kReady, p->events.front().kind, std::move(p->events.front().text)};
  p->events.pop_front();
  return poll;
}

Bytes SessionRegistry::ClientList(const ParticipantKey& key) {
  std::lock_guard<std::mutex> hold(lock_);
  Session* s = nullptr;
  if (!FindParticipant(key, &s)) return BuildFailureAnswer(SessionOp::kClientList, "not in session");
  std::vector<ClientRecord> records;
  for (auto& [id, p] : s->participants) records.push_back({static_cast<std::int32_t>(id), p->alias});
  return BuildClientListAnswer(records);
}

Bytes SessionRegistry::ParticipantList(const ParticipantKey& key) {
  std::lock_guard<std::mutex> hold(lock_);
  Session* s = nullptr;
  if (!FindParticipant(key, &s)) return BuildFailureAnswer(SessionOp::kParticipantList, "not in session");
  std::vector<ParticipantRecord> records;
  for (auto& [id, p] : s->participants) {
    // Each record carries the join time of day and whether this id is the session's master.
    records.push_back({static_cast<std::int32_t>(id), p->alias, p->direction, p->controller, p->joined.hour,
                       p->joined.minute, p->joined.second, id == s->master_id});
  }
  return BuildParticipantListAnswer(records);
}

// Every participant, the changer included, gets the board-changed notice.
void SessionRegistry::BoardChanged(Session& s, Wakes& wakes) {
  QueueEventToOthers(s, 0, kEventBoardChanged, "", wakes);
}

// The leaver is woken, its queued bytes and address count released, its id stamped as freed, then
// the record erased, with the alias copied first because erase destroys it. Losing the master, or
// emptying a session that is not preconfigured, ends the session; otherwise the leaver's
// unfinished uploads are dropped and the others told the list changed.
void SessionRegistry::RemoveParticipant(Session& s, std::uint32_t id, std::string_view reason, Wakes& wakes) {
  auto it = s.participants.find(id);
  if (it == s.participants.end()) return;
  wakes.push_back({s.number, it->second->token});
  const std::string alias = it->second->alias;
  queued_bytes_ -= it->second->frames.QueuedBytes();
  Uncount(it->second->address, participants_by_address_);
  s.freed_at[id] = ++s.releases;
  s.participants.erase(it);
  // A pending master offer to the leaver lapses.
  if (s.offered_to == id) s.offered_to = 0;
  Log("session " + std::to_string(s.number) + ": participant " + std::to_string(id) + " \"" + Printable(alias) + "\" " +
      std::string(reason));
  if (id == s.master_id) {
    EndSession(s.number, "its master is gone", wakes);
    return;
  }
  if (s.participants.empty() && !s.preconfigured) {
    EndSession(s.number, "it is empty", wakes);
    return;
  }
  if (OnBoard(s, [&] { return s.board.DropUnfinishedOf(id); })) BoardChanged(s, wakes);
  QueueEventToOthers(s, id, kEventListChanged, alias, wakes);
}

// Erases the entry at zero, so the maps hold only addresses with something open; an absent address
// is ignored.
void SessionRegistry::Uncount(const std::string& address, std::map<std::string, std::size_t>& counts) {
  const auto it = counts.find(address);
  if (it == counts.end()) return;
  if (--it->second == 0) counts.erase(it);
}

// Wakes every participant and takes back their queued bytes, address counts, the board's bytes and
// the creator's session count. A preconfigured session is replaced in place by a fresh one with a
// new key and its configured password, so earlier keys and any later password no longer apply;
// other sessions are erased.
void SessionRegistry::EndSession(std::uint32_t number, std::string_view reason, Wakes& wakes) {
  auto it = sessions_.find(number);
  if (it == sessions_.end()) return;
  for (auto& [id, p] : it->second->participants) {
    wakes.push_back({number, p->token});
    queued_bytes_ -= p->frames.QueuedBytes();
    Uncount(p->address, participants_by_address_);
  }
  board_bytes_ -= it->second->board.StoredBytes();
  if (it->second->counted) Uncount(it->second->creator_address, sessions_by_address_);
  Log("session " + std::to_string(number) + " ended: " + std::string(reason));
  if (it->second->preconfigured) {
    const std::string password = it->second->configured_password;
    it->second = NewSession(number, true, password);
  } else {
    sessions_.erase(it);
  }
}

// The requester is found by the token in second_number and its origin is tied; participant_id
// names whom to remove: itself always, another participant only when the requester is master.
Bytes SessionRegistry::Disconnect(const SessionIdentity& identity, const RequestOrigin& origin) {
  Wakes wakes;
  Bytes answer;
  {
    std::lock_guard<std::mutex> hold(lock_);
    Session* s = FindSession(identity.session_number);
    Participant* requester = nullptr;
    if (s != nullptr) {
      requester = FindParticipant({s->number, identity.second_number});
      if (requester != nullptr) TieOrigin(*s, *requester, origin);
    }
    if (requester == nullptr) {
      answer = Fail("not in session");
    } else if (identity.participant_id == requester->id) {
      RemoveParticipant(*s, requester->id, "left", wakes);
      answer = Ok();
    } else if (requester->id != s->master_id) {
      Log("session " + std::to_string(s->number) + ": participant " + std::to_string(requester->id) +
          " may not disconnect others");
      answer = Fail("master only");
    } else if (!s->participants.count(identity.participant_id)) {
      answer = Fail("no such participant");
    } else {
      RemoveParticipant(*s, identity.participant_id, "disconnected by the master", wakes);
      answer = Ok();
    }
  }
  Flush(wakes);
  return answer;
}

// Leaving as the master ends the whole session through RemoveParticipant.
Bytes SessionRegistry::Leave(const ParticipantKey& key) {
  Wakes wakes;
  {
    std::lock_guard<std::mutex> hold(lock_);
    Session* s = nullptr;
    Participant* p = FindParticipant(key, &s);
    if (p == nullptr) return Fail("not in session");
    RemoveParticipant(*s, p->id, "left", wakes);
  }
  Flush(wakes);
  return Ok();
}

// The lookup itself refreshes last_seen_ms, which is what keeps the participant from timing out.
Bytes SessionRegistry::KeepAlive(const ParticipantKey& key) {
  std::lock_guard<std::mutex> hold(lock_);
  return FindParticipant(key) ? Ok() : Fail("not in session");
}

Bytes SessionRegistry::ReportAliasAndRole(const ParticipantKey& key, const AliasRoleRequest& request) {
  Wakes wakes;
  {
    std::lock_guard<std::mutex> hold(lock_);
    Session* s = nullptr;
    Participant* p = FindParticipant(key, &s);
    if (p == nullptr) return Fail("not in session");
    p->alias = request.alias;
    p->direction = request.not_showing ? 1 : 0;
    p->controller = request.not_showing ? 0 : request.allowed_controller;
    Log("session " + std::to_string(s->number) + ": participant " + std::to_string(p->id) + " is \"" +
        Printable(p->alias) + "\", " +
        (request.not_showing ? std::string("viewing") : "showing, controller " + std::to_string(p->controller)));
    // The others get a details-changed notice carrying the new alias.
    QueueEventToOthers(*s, p->id, kEventDetailsChanged, p->alias, wakes);
  }
  Flush(wakes);
  return Ok();
}

// Only the master may change it, and an empty text clears it; it applies to later joins only.
Bytes SessionRegistry::SetPassword(const ParticipantKey& key, std::string_view password) {
  std::lock_guard<std::mutex> hold(lock_);
  Session* s = nullptr;
  Participant* p = FindParticipant(key, &s);
  if (p == nullptr) return Fail("not in session");
  if (p->id != s->master_id) return Fail("master only");
  s->password = std::string(password);
  Log("session " + std::to_string(s->number) + ": password " + (password.empty() ? "cleared" : "set"));
  return Ok();
}

// Only logs the reported item, with its text masked, for a known participant.
Bytes SessionRegistry::ReportInfo(const ParticipantKey& key, std::int32_t item, std::string_view text) {
  std::lock_guard<std::mutex> hold(lock_);
  Session* s = nullptr;
  Participant* p = FindParticipant(key, &s);
  if (p == nullptr) return Fail("not in session");
  Log("session " + std::to_string(s->number) + ": participant " + std::to_string(p->id) + " reports item " +
      std::to_string(item) + ": " + Printable(text));
  return Ok();
}

// Sorts a scanned batch into per-reader lists of views into batch, so batch must outlive the
// routes. Frames naming another sender count as forged, frames for nobody present or for the
// writer count as unroutable, and both are dropped; a broadcast reaches everyone but the writer.
// An incomplete scan marks the stats malformed while complete frames are still routed.
SessionRegistry::Routes SessionRegistry::RouteFrames(Session& s, std::uint32_t writer, ByteView batch,
                                                     const BatchScan& scan, ForwardStats& stats) {
  stats.malformed = !scan.complete;
  Routes routes;
  for (const FrameSpan& f : scan.frames) {
    const ByteView frame = batch.subspan(f.offset, f.size);
    if (f.sender != writer) {
      ++stats.forged;
    } else if (f.target == kTargetEveryone) {
      for (auto& [id, p] : s.participants) {
        if (id != writer) routes[id].push_back(frame);
      }
    } else if (f.target != writer && s.participants.count(f.target)) {
      routes[f.target].push_back(frame);
    } else {
      ++stats.unroutable;
    }
  }
  return routes;
}

// The master right moves with the participants' own hand-over: the
// master's BecomeMaster command to one participant offers it, and that
// participant's acknowledgement takes it. Nobody else can offer it, and only
// the one offered can take it. These two commands are all the relay reads
// of the frames: a one-fragment control command, decoded with the session
// key it handed out.
void SessionRegistry::FollowHandOver(Session& s, std::uint32_t writer, ByteView batch, const BatchScan& scan,
                                     Wakes& wakes) {
  // Only the master or its current offeree can affect the right, so other writers' batches are not
  // decoded.
  if (writer != s.master_id && writer != s.offered_to) return;
  for (const FrameSpan& f : scan.frames) {
    ProtocolFrame header;
    if (f.sender != writer || !ReadFrameHeader(batch.subspan(f.offset, f.size), header)) continue;
    // A candidate must be a single-fragment data frame of the control-command type whose payload
    // is exactly the coded size of one control command.
    if (KindOnReceipt(header.kind) != FrameKind::kData || header.type != kControlCommandType || header.index != 0 ||
        header.count != 1 || f.size - kProtocolFrameSize != CodedPayloadSize(kControlCommandSize)) {
      continue;
    }
    PayloadCodec codec;
    codec.SetSessionKey(s.key);
    ControlCommand command;
    if (!DecodeControlCommand(codec.Decode(batch.subspan(f.offset + kProtocolFrameSize, f.size - kProtocolFrameSize)),
                              command) ||
        command.command != kBecomeMaster) {
      continue;
    }
    const std::string session = "session " + std::to_string(s.number) + ": ";
    // An offer must go to another present participant; a newer offer replaces an older one.
    if (command.is_ack == 0 && writer == s.master_id && f.target != writer && s.participants.count(f.target)) {
      s.offered_to = f.target;
      Log(session + "the master offers its right to participant " + std::to_string(f.target));
    } else if (command.is_ack != 0 && writer == s.offered_to) {
      s.master_id = writer;
      s.offered_to = 0;
      Log(session + "participant " + std::to_string(writer) + " is the master now");
      // Everyone's participant list shows the new master (no participant has id 0).
      QueueEventToOthers(s, 0, kEventDetailsChanged, s.participants[writer]->alias, wakes);
      return;
    }
  }
}

// Joins all frames for one reader into one queue entry. The memory budget is checked first, then
// the reader's queue cap by Push; either refusal drops the whole group as overflowed, and a full
// queue is logged at most once per kQuietLogMs per reader.
void SessionRegistry::QueueFrames(Session& s, Participant& reader, const std::vector<ByteView>& frames,
                                  ForwardStats& stats, Wakes& wakes) {
  // One buffer of exactly the frames' size: queued bytes are what the cap counts.
  std::size_t size = 0;
  for (const ByteView& f : frames) size += f.size();
  if (!WithinBudget(size)) {
    BudgetRefused("frames dropped");
    stats.overflowed += frames.size();
    reader.dropped_frames += frames.size();
    return;
  }
  Bytes bytes;
  bytes.reserve(size);
  for (const ByteView& f : frames) bytes.insert(bytes.end(), f.begin(), f.end());
  if (reader.frames.Push(std::move(bytes))) {
    // queued_bytes_ rises only when the entry is accepted; TakeFrames lowers it by what is read.
    queued_bytes_ += size;
    stats.delivered += frames.size();
    wakes.push_back({s.number, reader.token});
    return;
  }
  stats.overflowed += frames.size();
  reader.dropped_frames += frames.size();
  const std::int64_t now = clock_.NowMs();
  if (now - reader.last_drop_log_ms >= kQuietLogMs) {
    Log("session " + std::to_string(s.number) + ": participant " + std::to_string(reader.id) + " reads too slowly, " +
        std::to_string(reader.dropped_frames) + " frames dropped for it so far");
    reader.last_drop_log_ms = now;
  }
}

// An unknown writer gets empty stats and nothing is forwarded. The hand-over is followed after
// routing, so the command frames themselves still reach their targets.
ForwardStats SessionRegistry::SendFrames(const ParticipantKey& key, ByteView batch) {
  ForwardStats stats;
  Wakes wakes;
  {
    std::lock_guard<std::mutex> hold(lock_);
    Session* s = nullptr;
    Participant* writer = FindParticipant(key, &s);
    if (writer == nullptr) return stats;
    const BatchScan scan = ScanBatch(batch);
    for (const auto& [id, frames] : RouteFrames(*s, writer->id, batch, scan, stats)) {
      // Every routed id exists, since RouteFrames picks only present participants.
      QueueFrames(*s, *s->participants[id], frames, stats, wakes);
    }
    FollowHandOver(*s, writer->id, batch, scan, wakes);
    const std::int64_t now = clock_.NowMs();
    if (stats.forged > 0 && now - writer->last_forged_log_ms >= kQuietLogMs) {
      Log("session " + std::to_string(s->number) + ": participant " + std::to_string(writer->id) +
          " sent frames with a foreign sender id; they are dropped");
      writer->last_forged_log_ms = now;
    }
  }
  Flush(wakes);
  return stats;
}

// Returns kGone for an unknown key, kReady when any byte was taken, else kEmpty.
PollState SessionRegistry::TakeFrames(const ParticipantKey& key, std::size_t max_bytes, Bytes& out) {
  std::lock_guard<std::mutex> hold(lock_);
  Participant* p = FindParticipant(key);
  if (p == nullptr) return PollState::kGone;
  const std::size_t taken = p->frames.Take(max_bytes, out);
  queued_bytes_ -= taken;
  return taken > 0 ? PollState::kReady : PollState::kEmpty;
}

Bytes SessionRegistry::BoardUpload(const ParticipantKey& key, const BoardUploadRequest& request, ByteView piece) {
  Wakes wakes;
  Bytes answer;
  {
    std::lock_guard<std::mutex> hold(lock_);
    Session* s = nullptr;
    Participant* p = FindParticipant(key, &s);
    if (p == nullptr) return Fail("not in session");
    // The budget is checked once, on the first piece, against the declared total.
    if (request.offset == 0 && request.total > 0 && !WithinBudget(static_cast<std::size_t>(request.total))) {
      BudgetRefused("file board upload refused");
      return Fail("relay storage full");
    }
    bool changed = false;
    // OnBoard keeps board_bytes_ matching the board whether the upload succeeds or fails.
    const std::string error = OnBoard(*s, [&] { return s->board.Upload(p->id, request, piece, changed); });
    if (changed) {
      Log("session " + std::to_string(s->number) + ": file board " +
          (request.offset == 0 ? "upload started: " : "upload finished: ") + Printable(request.name));
      BoardChanged(*s, wakes);
    }
    answer = error.empty() ? Ok() : Fail(error);
  }
  Flush(wakes);
  return answer;
}

// Any participant may download; the piece is copied into the answer while lock_ is held.
Bytes SessionRegistry::BoardDownload(const ParticipantKey& key, const BoardDownloadRequest& request) {
  std::lock_guard<std::mutex> hold(lock_);
  Session* s = nullptr;
  if (!FindParticipant(key, &s)) return BuildFailureAnswer(SessionOp::kFileBoardDownload, "not in session");
  std::int32_t total = 0;
  ByteView piece;
  const std::string error = s->board.Download(request.name, request.offset, total, piece);
  if (!error.empty()) return BuildFailureAnswer(SessionOp::kFileBoardDownload, error);
  return BuildBoardDownloadAnswer(total, piece);
}

Bytes SessionRegistry::BoardList(const ParticipantKey& key) {
  std::lock_guard<std::mutex> hold(lock_);
  Session* s = nullptr;
  if (!FindParticipant(key, &s)) return BuildFailureAnswer(SessionOp::kFileBoardList, "not in session");
  return BuildBoardListAnswer(s->board.Listing());
}

// Only the master may remove a board file; everyone is told on success.
Bytes SessionRegistry::BoardRemove(const ParticipantKey& key, std::string_view name) {
  Wakes wakes;
  {
    std::lock_guard<std::mutex> hold(lock_);
    Session* s = nullptr;
    Participant* p = FindParticipant(key, &s);
    if (p == nullptr) return Fail("not in session");
    if (p->id != s->master_id) return Fail("master only");
    const std::string error = OnBoard(*s, [&] { return s->board.Remove(name); });
    if (!error.empty()) return Fail(error);
    Log("session " + std::to_string(s->number) + ": file board file removed: " + Printable(name));
    BoardChanged(*s, wakes);
  }
  Flush(wakes);
  return Ok();
}

// Attach and Detach count connections the participant currently holds; Detach never goes below 0.
void SessionRegistry::Attach(const ParticipantKey& key) {
  std::lock_guard<std::mutex> hold(lock_);
  if (Participant* p = FindParticipant(key)) ++p->attached;
}

void SessionRegistry::Detach(const ParticipantKey& key) {
  std::lock_guard<std::mutex> hold(lock_);
  if (Participant* p = FindParticipant(key)) p->attached = std::max(0, p->attached - 1);
}

// Collects idle participants first and removes them afterwards, because RemoveParticipant can
// erase participants and whole sessions and would invalidate the loops' iterators. Each session is
// looked up again by number since an earlier removal may have ended it.
void SessionRegistry::Sweep() {
  Wakes wakes;
  {
    std::lock_guard<std::mutex> hold(lock_);
    const std::int64_t now = clock_.NowMs();
    std::vector<std::pair<std::uint32_t, std::uint32_t>> idle;  // session, id
    for (auto& [number, s] : sessions_) {
      for (auto& [id, p] : s->participants) {
        // Idle means no attached connection and no lookup for longer than idle_timeout_ms.
        if (p->attached == 0 && now - p->last_seen_ms > limits_.idle_timeout_ms) idle.emplace_back(number, id);
      }
    }
    for (const auto& [number, id] : idle) {
      if (Session* s = FindSession(number)) RemoveParticipant(*s, id, "timed out", wakes);
    }
  }
  Flush(wakes);
}

std::size_t SessionRegistry::SessionCount() {
  std::lock_guard<std::mutex> hold(lock_);
  return sessions_.size();
}

// The same total that WithinBudget tests.
std::size_t SessionRegistry::MemoryInUse() {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<std::size_t>(queued_bytes_ + board_bytes_);
}

// Tests used <= budget first so budget - used cannot wrap around: with a budget of 100 and 90 in
// use, 10 more bytes pass and 11 do not.
bool SessionRegistry::WithinBudget(std::size_t more) const {
  const std::uint64_t used = queued_bytes_ + board_bytes_;
  return used <= limits_.memory_budget && more <= limits_.memory_budget - used;
}

// One registry-wide stamp limits budget messages to one per kQuietLogMs, whatever was refused.
void SessionRegistry::BudgetRefused(std::string_view what) {
  const std::int64_t now = clock_.NowMs();
  if (now - last_budget_log_ms_ < kQuietLogMs) return;
  last_budget_log_ms_ = now;
  Log("memory budget of " + std::to_string(limits_.memory_budget) + " bytes reached: " + std::string(what));
}

// Checks id and token together, without throttling, tying or refreshing last_seen_ms.
bool SessionRegistry::IsParticipant(const SessionIdentity& identity) {
  std::lock_guard<std::mutex> hold(lock_);
  Session* s = FindSession(identity.session_number);
  if (s == nullptr) return false;
  auto it = s->participants.find(identity.participant_id);
  return it != s->participants.end() && it->second->token == identity.second_number;
}

// Returns 0 for an unknown session.
std::size_t SessionRegistry::ParticipantCount(std::uint32_t session) {
  std::lock_guard<std::mutex> hold(lock_);
  Session* s = FindSession(session);
  return s ? s->participants.size() : 0;
}

}  // namespace orv
