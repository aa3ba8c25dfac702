#pragma once
// The relay's sessions: who is in which session, the per-session key, the
// event queues behind operation 3, the frame queues behind operation 8, the
// file board, and the rights the relay enforces. Transport-free: the servers
// hand it parsed requests and get answers back, and tests drive it on an
// injected clock.
//
// Thread-safe: one lock around everything. The wake hook is called after
// the lock is released, whenever a participant's event or frame queue got
// something or the participant was removed; the log hook is called under
// the lock and must not call back into the registry.
//
// Identity: the second session number handed out by the join is a random
// per-participant token. A request is taken to speak for the participant
// whose token and id it carries. Requests that carry no token (11, 13, 15,
// 45) must arrive coded under the session key, and since every member holds
// that key, they are also tied to where the participant has proven itself:
// a connection that carried its join or one of its token-checked requests,
// or the address of its last token-checked request as long as no other
// participant of the session, present or past, has spoken from there.
//
// Guessing and hoarding: failed joins are throttled per source address and
// per session; live sessions and participants are counted per address; the
// bytes held in frame queues and file boards together stay within one
// process-wide budget.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_io.h"
#include "base/clock.h"
#include "failure_throttle.h"
#include "file_board.h"
#include "frame_forwarder.h"
#include "relay_clock.h"
#include "secure_random.h"
#include "wire/payload_coding.h"
#include "wire/session_requests.h"

namespace orv {

inline constexpr std::uint32_t kMaxParticipantId = 15;  // frame ids are 0..15; 0 is never addressable

struct RegistryLimits {
  std::size_t max_sessions = 1000;
  std::size_t max_participants = kMaxParticipantId;
  // Participants a session takes without a session password; the next
  // joiner is told "password required".
  std::size_t max_without_password = 2;
  std::size_t max_events = 64;               // queued events per participant
  std::size_t frame_queue_bytes = 2u << 20;  // queued frames per participant
  std::int64_t idle_timeout_ms = 60000;      // no held request and no request for this long
  bool allow_create = true;
  FileBoardLimits board;
  // All frame queues and file boards of the process together.
  std::size_t memory_budget = std::size_t{1} << 30;
  // Per source address: sessions it created that are still open, and
  // participants that joined from it and are still in.
  std::size_t sessions_per_address = 200;
  std::size_t participants_per_address = 600;
  ThrottleLimits address_throttle;
  ThrottleLimits session_throttle{20, 1000, 60000, 100, 15 * 60000, 16384};
};

// Where a request came from: the connection it arrived on (a number the
// servers never hand out twice) and the peer's address. Callers without a
// transport (tests, fuzzing) use one default origin for everything.
struct RequestOrigin {
  std::uint64_t connection = 0;
  std::string address;
};

struct ParticipantKey {
  std::uint32_t session = 0;
  std::uint32_t token = 0;
  auto operator<=>(const ParticipantKey&) const = default;
};

// How the caller established who a request speaks for: the participant's
// token, or (requests without one) the session key plus the origin's tie
// to the participant.
enum class Proof { kToken, kSessionKey };

enum class PollState { kReady, kEmpty, kGone };

struct EventPoll {
  PollState state = PollState::kGone;
  std::int32_t kind = 0;
  std::string text;
};

struct ForwardStats {
  std::size_t delivered = 0;   // frame copies queued for readers
  std::size_t forged = 0;      // sender byte not the writer's id
  std::size_t unroutable = 0;  // addressee not in the session, or the writer itself
  std::size_t overflowed = 0;  // frame copies dropped at a full reader queue
  bool malformed = false;      // the batch ended in something that is not a frame
};

class SessionRegistry {
 public:
  using WakeHook = std::function<void(const ParticipantKey&)>;
  using LogHook = std::function<void(std::string_view)>;

  SessionRegistry(const RegistryLimits& limits, const Clock& clock, RandomSource& random, WakeHook wake, LogHook log,
                  TimeOfDaySource time_of_day = LocalTimeOfDay);
  ~SessionRegistry();
  SessionRegistry(const SessionRegistry&) = delete;
  SessionRegistry& operator=(const SessionRegistry&) = delete;

  // A session that exists from the start and comes back fresh after it ends.
  bool AddPreconfigured(std::uint32_t number, std::string_view password);

  // Operations 1 and 2; each answer is the 220-byte join answer. The new
  // participant is tied to the origin's connection.
  Bytes Create(const JoinRequest& request, const RequestOrigin& origin = {});
  Bytes Join(const JoinRequest& request, const RequestOrigin& origin = {});

  // Who a request speaks for. With kToken a match also ties the origin to
  // the participant; with kSessionKey the origin must already be tied.
  [[nodiscard]] std::optional<ParticipantKey> Resolve(const SessionIdentity& identity, Proof proof,
                                                      const RequestOrigin& origin = {});
  std::optional<PayloadCodec::Key> KeyOf(std::uint32_t session);

  EventPoll PollEvent(const ParticipantKey& key);
  Bytes ClientList(const ParticipantKey& key);
  Bytes ParticipantList(const ParticipantKey& key);
  // Operation 5: the requester is found by its token; the id field names
  // whom to disconnect. Only the master may disconnect someone else. The
  // master is the creator (or first joiner) until it hands its right over
  // (see SendFrames).
  Bytes Disconnect(const SessionIdentity& identity, const RequestOrigin& origin = {});
  // Operation 6: the master ends the session; anyone else leaves it.
  Bytes Leave(const ParticipantKey& key);
  Bytes KeepAlive(const ParticipantKey& key);
  Bytes ReportAliasAndRole(const ParticipantKey& key, const AliasRoleRequest& request);
  Bytes SetPassword(const ParticipantKey& key, std::string_view password);
  Bytes ReportInfo(const ParticipantKey& key, std::int32_t item, std::string_view text);

  // Operation 7. The master right follows the hand-over in the frames: the
  // master's BecomeMaster to a participant, then that one's acknowledgement.
  ForwardStats SendFrames(const ParticipantKey& key, ByteView batch);
  PollState TakeFrames(const ParticipantKey& key, std::size_t max_bytes, Bytes& out);

  Bytes BoardUpload(const ParticipantKey& key, const BoardUploadRequest& request, ByteView piece);
  Bytes BoardDownload(const ParticipantKey& key, const BoardDownloadRequest& request);
  Bytes BoardList(const ParticipantKey& key);
  Bytes BoardRemove(const ParticipantKey& key, std::string_view name);

  // A held request or frame stream of the participant begins or ends; a
  // participant with one attached is never idle.
  void Attach(const ParticipantKey& key);
  void Detach(const ParticipantKey& key);
  // Removes every participant idle for longer than the limit.
  void Sweep();

  std::size_t SessionCount();
  std::size_t ParticipantCount(std::uint32_t session);
  // Whether the identity names a participant that is in its session, with
  // its own token. Only looks: no proof, no throttle, no tie.
  bool IsParticipant(const SessionIdentity& identity);
  // Bytes in all frame queues and file boards, counted against the budget.
  std::size_t MemoryInUse();

 private:
  struct Participant;
  struct Session;
  using Wakes = std::vector<ParticipantKey>;

  Session* FindSession(std::uint32_t number);
  Participant* FindParticipant(const ParticipantKey& key, Session** session = nullptr);
  std::unique_ptr<Session> NewSession(std::uint32_t number, bool preconfigured, std::string_view password);
  Bytes AddParticipant(Session& session, const JoinRequest& request, bool as_master, const RequestOrigin& origin,
                       Wakes& wakes);
  std::uint32_t FreeIdOf(const Session& s) const;
  void TieOrigin(Session& s, Participant& p, const RequestOrigin& origin);
  bool TiedTo(const Session& s, const Participant& p, const RequestOrigin& origin) const;
  std::string ThrottledJoin(std::uint32_t session, const RequestOrigin& origin);
  void JoinFailed(const Session* s, std::uint32_t number, const RequestOrigin& origin, std::string_view why);
  bool WithinBudget(std::size_t more) const;
  void BudgetRefused(std::string_view what);
  template <typename Change>
  auto OnBoard(Session& s, Change change);
  void Uncount(const std::string& address, std::map<std::string, std::size_t>& counts);
  void QueueEvent(std::uint32_t session, Participant& p, std::int32_t kind, std::string_view text, Wakes& wakes);
  void QueueEventToOthers(Session& s, std::uint32_t except_id, std::int32_t kind, std::string_view text, Wakes& wakes);
  void RemoveParticipant(Session& s, std::uint32_t id, std::string_view reason, Wakes& wakes);
  void EndSession(std::uint32_t number, std::string_view reason, Wakes& wakes);
  void BoardChanged(Session& s, Wakes& wakes);
  using Routes = std::map<std::uint32_t, std::vector<ByteView>>;  // reader id: its frames of a batch
  Routes RouteFrames(Session& s, std::uint32_t writer, ByteView batch, const BatchScan& scan, ForwardStats& stats);
  void FollowHandOver(Session& s, std::uint32_t writer, ByteView batch, const BatchScan& scan, Wakes& wakes);
  void QueueFrames(Session& s, Participant& reader, const std::vector<ByteView>& frames, ForwardStats& stats,
                   Wakes& wakes);
  std::uint32_t RandomU32();
  void Log(const std::string& line);
  void Flush(const Wakes& wakes);

  const RegistryLimits limits_;
  const Clock& clock_;
  const TimeOfDaySource time_of_day_;
  RandomSource& random_;
  const WakeHook wake_;
  const LogHook log_;
  std::mutex lock_;
  std::map<std::uint32_t, std::unique_ptr<Session>> sessions_;
  std::size_t queued_bytes_ = 0;   // in all frame queues
  std::uint64_t board_bytes_ = 0;  // reserved by all file boards (announced totals)
  std::int64_t last_budget_log_ms_;
  std::map<std::string, std::size_t> sessions_by_address_;
  std::map<std::string, std::size_t> participants_by_address_;
  FailureThrottle address_failures_;
  FailureThrottle session_failures_;
  // Wrong tokens per address and named participant: a guesser is stopped
  // for the participant it guesses at, without locking out the others
  // that share its address.
  FailureThrottle token_failures_;
};

}  // namespace orv
