#include "session_registry.h"

#include <algorithm>
#include <deque>

#include "wire/key_exchange.h"

namespace orv {
namespace {

constexpr std::uint32_t kFirstSessionNumber = 10000;
constexpr std::uint32_t kLastSessionNumber = 99999;
constexpr int kNumberDraws = 200;
constexpr std::int32_t kEventJoined = 1;
constexpr std::int32_t kEventListChanged = 3;
constexpr std::int32_t kEventDetailsChanged = 4;
constexpr std::int32_t kEventBoardChanged = 5;
constexpr std::size_t kEncryptedKeySize = 16 * kEncryptedByteSize;
constexpr std::int64_t kQuietLogMs = 10000;  // repeated complaints about one participant
constexpr std::int64_t kNever = -kQuietLogMs;

// Texts from the wire go into the log with control characters masked, so
// that no participant can forge log lines.
std::string Printable(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = '?';
  }
  return out;
}

bool SameSecret(std::string_view a, std::string_view b) {
  unsigned diff = static_cast<unsigned>(a.size() ^ b.size());
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const unsigned char x = i < a.size() ? a[i] : 0;
    const unsigned char y = i < b.size() ? b[i] : 0;
    diff |= x ^ y;
  }
  return diff == 0;
}

Bytes Ok() { return BuildAnswer(kAnswerHeaderSize, true); }
Bytes Fail(std::string_view text) { return BuildAnswer(kAnswerHeaderSize, false, text); }

}  // namespace

struct SessionRegistry::Participant {
  Participant(std::uint32_t id_in, std::uint32_t token_in, std::size_t queue_cap)
      : id(id_in), token(token_in), frames(queue_cap) {}
  std::uint32_t id;
  std::uint32_t token;
  std::string alias;
  std::int32_t direction = 1;
  std::int32_t controller = 0;
  TimeOfDay joined;
  struct Event {
    std::int32_t kind;
    std::string text;
  };
  std::deque<Event> events;
  FrameQueue frames;
  std::uint64_t dropped_frames = 0;
  std::int64_t last_drop_log_ms = kNever;    // these two complaints are logged at most
  std::int64_t last_forged_log_ms = kNever;  // every kQuietLogMs per participant
  int attached = 0;
  std::int64_t last_seen_ms = 0;
};

struct SessionRegistry::Session {
  Session(std::uint32_t n, const FileBoardLimits& limits) : number(n), board(limits) {}
  std::uint32_t number;
  PayloadCodec::Key key{};
  bool preconfigured = false;
  std::string configured_password;
  std::string password;
  std::uint32_t master_id = 0;  // 0: none yet
  std::map<std::uint32_t, std::unique_ptr<Participant>> participants;
  FileBoard board;
};

SessionRegistry::SessionRegistry(const RegistryLimits& limits, const Clock& clock, RandomSource& random,
                                 WakeHook wake, LogHook log, TimeOfDaySource time_of_day)
    : limits_(limits),
      clock_(clock),
      time_of_day_(std::move(time_of_day)),
      random_(random),
      wake_(std::move(wake)),
      log_(std::move(log)) {}

SessionRegistry::~SessionRegistry() = default;

void SessionRegistry::Log(const std::string& line) {
  if (log_) log_(line);
}

void SessionRegistry::Flush(const Wakes& wakes) {
  if (!wake_) return;
  for (const ParticipantKey& key : wakes) wake_(key);
}

std::uint32_t SessionRegistry::RandomU32() {
  std::uint8_t bytes[4];
  random_.Fill(bytes);
  return LoadLe32(bytes);
}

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

bool SessionRegistry::AddPreconfigured(std::uint32_t number, std::string_view password) {
  std::lock_guard<std::mutex> hold(lock_);
  if (number < kFirstSessionNumber || number > kLastSessionNumber || FindSession(number)) return false;
  if (password.size() >= kShortTextSize) return false;
  sessions_[number] = NewSession(number, true, password);
  Log("session " + std::to_string(number) + " preconfigured" + (password.empty() ? "" : " with a password"));
  return true;
}

Bytes SessionRegistry::Create(const JoinRequest& request) {
  Wakes wakes;
  Bytes answer;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!limits_.allow_create) return BuildFailureAnswer(SessionOp::kCreate, "creating sessions is off");
    if (sessions_.size() >= limits_.max_sessions) return BuildFailureAnswer(SessionOp::kCreate, "too many sessions");
    std::uint32_t number = request.session_number;
    if (number != 0 && (number < kFirstSessionNumber || number > kLastSessionNumber)) {
      return BuildFailureAnswer(SessionOp::kCreate, "invalid session id");
    }
    if (number != 0 && FindSession(number)) return BuildFailureAnswer(SessionOp::kCreate, "session exists");
    for (int i = 0; number == 0 && i < kNumberDraws; ++i) {
      const std::uint32_t candidate =
          kFirstSessionNumber + RandomU32() % (kLastSessionNumber - kFirstSessionNumber + 1);
      if (!FindSession(candidate)) number = candidate;
    }
    if (number == 0) return BuildFailureAnswer(SessionOp::kCreate, "no free session number");
    auto session = NewSession(number, false, request.password);
    Session& s = *session;
    answer = AddParticipant(s, request, true, wakes);
    JoinAnswer parsed;
    if (ParseJoinAnswer(answer, parsed) && parsed.header.success) {
      sessions_[number] = std::move(session);
      Log("session " + std::to_string(number) + " created by \"" + Printable(request.alias) + "\"");
    }
  }
  Flush(wakes);
  return answer;
}

Bytes SessionRegistry::Join(const JoinRequest& request) {
  Wakes wakes;
  Bytes answer;
  {
    std::lock_guard<std::mutex> hold(lock_);
    Session* s = FindSession(request.session_number);
    if (s == nullptr) return BuildFailureAnswer(SessionOp::kJoin, "invalid session id");
    if (!s->password.empty() && !SameSecret(request.password, s->password)) {
      Log("session " + std::to_string(s->number) + ": join refused, bad password");
      return BuildFailureAnswer(SessionOp::kJoin, "bad password");
    }
    if (s->password.empty() && s->participants.size() >= limits_.max_without_password) {
      Log("session " + std::to_string(s->number) + ": join refused, password required");
      return BuildFailureAnswer(SessionOp::kJoin, "password required");
    }
    answer = AddParticipant(*s, request, s->master_id == 0, wakes);
  }
  Flush(wakes);
  return answer;
}

Bytes SessionRegistry::AddParticipant(Session& s, const JoinRequest& request, bool as_master, Wakes& wakes) {
  const std::size_t cap = std::min<std::size_t>(limits_.max_participants, kMaxParticipantId);
  if (s.participants.size() >= cap) return BuildFailureAnswer(SessionOp::kJoin, "session full");
  const Bytes wrapped = PublicEncrypt(s.key, request.key.e, request.key.n);
  if (wrapped.size() != kEncryptedKeySize) return BuildFailureAnswer(SessionOp::kJoin, "bad key");
  std::uint32_t id = 1;
  while (s.participants.count(id)) ++id;
  std::uint32_t token = 0;
  while (token == 0 || std::any_of(s.participants.begin(), s.participants.end(),
                                   [&](const auto& e) { return e.second->token == token; })) {
    token = RandomU32();
  }
  auto p = std::make_unique<Participant>(id, token, limits_.frame_queue_bytes);
  p->alias = request.alias;
  p->joined = time_of_day_();
  p->last_seen_ms = clock_.NowMs();
  QueueEventToOthers(s, id, kEventJoined, p->alias, wakes);
  s.participants[id] = std::move(p);
  if (as_master) s.master_id = id;
  Log("session " + std::to_string(s.number) + ": participant " + std::to_string(id) + " \"" +
      Printable(request.alias) + "\" joined" + (as_master ? " as master" : ""));

  JoinAnswer answer;
  answer.header.success = true;
  answer.second_number = token;
  answer.participant_id = id;
  answer.third_value = s.number;
  answer.encrypted_key = wrapped;
  return BuildJoinAnswer(answer);
}

std::optional<ParticipantKey> SessionRegistry::Resolve(const SessionIdentity& identity, Proof proof) {
  std::lock_guard<std::mutex> hold(lock_);
  Session* s = FindSession(identity.session_number);
  if (s == nullptr) return std::nullopt;
  auto it = s->participants.find(identity.participant_id);
  if (it == s->participants.end()) return std::nullopt;
  if (proof == Proof::kToken && it->second->token != identity.second_number) return std::nullopt;
  it->second->last_seen_ms = clock_.NowMs();
  return ParticipantKey{s->number, it->second->token};
}

std::optional<PayloadCodec::Key> SessionRegistry::KeyOf(std::uint32_t session) {
  std::lock_guard<std::mutex> hold(lock_);
  Session* s = FindSession(session);
  if (s == nullptr) return std::nullopt;
  return s->key;
}

void SessionRegistry::QueueEvent(std::uint32_t session, Participant& p, std::int32_t kind, std::string_view text,
                                 Wakes& wakes) {
  const bool queued = std::any_of(p.events.begin(), p.events.end(),
                                  [&](const Participant::Event& e) { return e.kind == kind && e.text == text; });
  if (!queued && p.events.size() < limits_.max_events) p.events.push_back({kind, std::string(text)});
  wakes.push_back({session, p.token});
}

void SessionRegistry::QueueEventToOthers(Session& s, std::uint32_t except_id, std::int32_t kind,
                                         std::string_view text, Wakes& wakes) {
  for (auto& [id, p] : s.participants) {
    if (id != except_id) QueueEvent(s.number, *p, kind, text, wakes);
  }
}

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
    records.push_back({static_cast<std::int32_t>(id), p->alias, p->direction, p->controller, p->joined.hour,
                       p->joined.minute, p->joined.second});
  }
  return BuildParticipantListAnswer(records);
}

void SessionRegistry::BoardChanged(Session& s, Wakes& wakes) {
  QueueEventToOthers(s, 0, kEventBoardChanged, "", wakes);
}

void SessionRegistry::RemoveParticipant(Session& s, std::uint32_t id, std::string_view reason, Wakes& wakes) {
  auto it = s.participants.find(id);
  if (it == s.participants.end()) return;
  wakes.push_back({s.number, it->second->token});
  const std::string alias = it->second->alias;
  s.participants.erase(it);
  Log("session " + std::to_string(s.number) + ": participant " + std::to_string(id) + " \"" + Printable(alias) +
      "\" " + std::string(reason));
  if (id == s.master_id) {
    EndSession(s.number, "its master is gone", wakes);
    return;
  }
  if (s.participants.empty() && !s.preconfigured) {
    EndSession(s.number, "it is empty", wakes);
    return;
  }
  if (s.board.DropUnfinishedOf(id)) BoardChanged(s, wakes);
  QueueEventToOthers(s, id, kEventListChanged, alias, wakes);
}

void SessionRegistry::EndSession(std::uint32_t number, std::string_view reason, Wakes& wakes) {
  auto it = sessions_.find(number);
  if (it == sessions_.end()) return;
  for (auto& [id, p] : it->second->participants) wakes.push_back({number, p->token});
  Log("session " + std::to_string(number) + " ended: " + std::string(reason));
  if (it->second->preconfigured) {
    const std::string password = it->second->configured_password;
    it->second = NewSession(number, true, password);
  } else {
    sessions_.erase(it);
  }
}

Bytes SessionRegistry::Disconnect(const SessionIdentity& identity) {
  Wakes wakes;
  Bytes answer;
  {
    std::lock_guard<std::mutex> hold(lock_);
    Session* s = FindSession(identity.session_number);
    Participant* requester = nullptr;
    if (s != nullptr) {
      requester = FindParticipant({s->number, identity.second_number});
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
        Printable(p->alias) + "\", " + (request.not_showing ? "viewing" : "showing"));
    QueueEventToOthers(*s, p->id, kEventDetailsChanged, p->alias, wakes);
  }
  Flush(wakes);
  return Ok();
}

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

Bytes SessionRegistry::ReportInfo(const ParticipantKey& key, std::int32_t item, std::string_view text) {
  std::lock_guard<std::mutex> hold(lock_);
  Session* s = nullptr;
  Participant* p = FindParticipant(key, &s);
  if (p == nullptr) return Fail("not in session");
  Log("session " + std::to_string(s->number) + ": participant " + std::to_string(p->id) + " reports item " +
      std::to_string(item) + ": " + Printable(text));
  return Ok();
}

SessionRegistry::Routes SessionRegistry::RouteFrames(Session& s, std::uint32_t writer, ByteView batch,
                                                     ForwardStats& stats) {
  const BatchScan scan = ScanBatch(batch);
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

void SessionRegistry::QueueFrames(Session& s, Participant& reader, const std::vector<ByteView>& frames,
                                  ForwardStats& stats, Wakes& wakes) {
  // One buffer of exactly the frames' size: queued bytes are what the cap counts.
  std::size_t size = 0;
  for (const ByteView& f : frames) size += f.size();
  Bytes bytes;
  bytes.reserve(size);
  for (const ByteView& f : frames) bytes.insert(bytes.end(), f.begin(), f.end());
  if (reader.frames.Push(std::move(bytes))) {
    stats.delivered += frames.size();
    wakes.push_back({s.number, reader.token});
    return;
  }
  stats.overflowed += frames.size();
  reader.dropped_frames += frames.size();
  const std::int64_t now = clock_.NowMs();
  if (now - reader.last_drop_log_ms >= kQuietLogMs) {
    Log("session " + std::to_string(s.number) + ": participant " + std::to_string(reader.id) +
        " reads too slowly, " + std::to_string(reader.dropped_frames) + " frames dropped for it so far");
    reader.last_drop_log_ms = now;
  }
}

ForwardStats SessionRegistry::SendFrames(const ParticipantKey& key, ByteView batch) {
  ForwardStats stats;
  Wakes wakes;
  {
    std::lock_guard<std::mutex> hold(lock_);
    Session* s = nullptr;
    Participant* writer = FindParticipant(key, &s);
    if (writer == nullptr) return stats;
    for (const auto& [id, frames] : RouteFrames(*s, writer->id, batch, stats)) {
      QueueFrames(*s, *s->participants[id], frames, stats, wakes);
    }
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

PollState SessionRegistry::TakeFrames(const ParticipantKey& key, std::size_t max_bytes, Bytes& out) {
  std::lock_guard<std::mutex> hold(lock_);
  Participant* p = FindParticipant(key);
  if (p == nullptr) return PollState::kGone;
  return p->frames.Take(max_bytes, out) > 0 ? PollState::kReady : PollState::kEmpty;
}

Bytes SessionRegistry::BoardUpload(const ParticipantKey& key, const BoardUploadRequest& request, ByteView piece) {
  Wakes wakes;
  Bytes answer;
  {
    std::lock_guard<std::mutex> hold(lock_);
    Session* s = nullptr;
    Participant* p = FindParticipant(key, &s);
    if (p == nullptr) return Fail("not in session");
    bool changed = false;
    const std::string error = s->board.Upload(p->id, request, piece, changed);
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

Bytes SessionRegistry::BoardRemove(const ParticipantKey& key, std::string_view name) {
  Wakes wakes;
  {
    std::lock_guard<std::mutex> hold(lock_);
    Session* s = nullptr;
    Participant* p = FindParticipant(key, &s);
    if (p == nullptr) return Fail("not in session");
    if (p->id != s->master_id) return Fail("master only");
    const std::string error = s->board.Remove(name);
    if (!error.empty()) return Fail(error);
    Log("session " + std::to_string(s->number) + ": file board file removed: " + Printable(name));
    BoardChanged(*s, wakes);
  }
  Flush(wakes);
  return Ok();
}

void SessionRegistry::Attach(const ParticipantKey& key) {
  std::lock_guard<std::mutex> hold(lock_);
  if (Participant* p = FindParticipant(key)) ++p->attached;
}

void SessionRegistry::Detach(const ParticipantKey& key) {
  std::lock_guard<std::mutex> hold(lock_);
  if (Participant* p = FindParticipant(key)) p->attached = std::max(0, p->attached - 1);
}

void SessionRegistry::Sweep() {
  Wakes wakes;
  {
    std::lock_guard<std::mutex> hold(lock_);
    const std::int64_t now = clock_.NowMs();
    std::vector<std::pair<std::uint32_t, std::uint32_t>> idle;  // session, id
    for (auto& [number, s] : sessions_) {
      for (auto& [id, p] : s->participants) {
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

std::size_t SessionRegistry::ParticipantCount(std::uint32_t session) {
  std::lock_guard<std::mutex> hold(lock_);
  Session* s = FindSession(session);
  return s ? s->participants.size() : 0;
}

}  // namespace orv
