// One relay session with several members, driven by the fuzz input as a
// script of steps: joins from a few addresses, coded requests that claim
// any member's id (forged senders), token requests with right or wrong
// tokens, frame batches with any sender byte, disconnects, leaves, idle
// sweeps, reads, raw request bytes, and the hand-over of the master right
// (BecomeMaster offers and acknowledgements in control-command frames, some
// from the wrong participant, with the wrong key, code or sender byte). Each
// member keeps the connections and the address it joined from, as a real
// peer would. The fuzzer follows who must hold the master right: only the
// master's offer to a member and that member's acknowledgement move it.
// Checked after each step: the memory budget holds, the session never passes
// 15 members, a password change succeeds only when the master itself asked
// for it, and the participant list marks exactly that master.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/clock.h"
#include "collab/control_commands.h"
#include "relay_fuzz_support.h"
#include "request_channel.h"
#include "session_registry.h"
#include "wire/key_exchange.h"
#include "wire/payload_coding.h"
#include "wire/protocol_frame.h"
#include "wire/request_coding.h"

namespace {

class Seeded : public orv::fuzz::SeededRandom {
 public:
  Seeded() : SeededRandom(11) {}
};

constexpr std::size_t kKeyPairs = 4;
constexpr std::size_t kMaxMembers = 20;
constexpr std::size_t kBudget = 1u << 18;

const orv::KeyPair& Keys(std::size_t i) {
  static const std::array<orv::KeyPair, kKeyPairs> keys = [] {
    std::array<orv::KeyPair, kKeyPairs> all;
    std::mt19937_64 random(3);
    for (orv::KeyPair& k : all) k = orv::NewKeyPair(random);
    return all;
  }();
  return keys[i % kKeyPairs];
}

// Reads the script; past its end every read is 0.
class Script {
 public:
  Script(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Done() const { return at_ >= size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  orv::ByteView Take(std::size_t n) {
    n = std::min(n, size_ - std::min(at_, size_));
    const orv::ByteView out(data_ + at_, n);
    at_ += n;
    return out;
  }
  std::string Text(std::size_t max) {
    const orv::ByteView bytes = Take(Byte() % (max + 1));
    return std::string(bytes.begin(), bytes.end());
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

struct Member {
  orv::SessionIdentity identity;
  orv::PayloadCodec::Key key{};
  std::string address;
  std::uint64_t connection_base = 0;
  bool in = false;
};

class Session {
 public:
  Session()
      : registry_(Limits(), clock_, random_, nullptr, nullptr, [] { return orv::TimeOfDay{}; }),
        channel_(registry_, {"2.40", {{"k", "v"}}}) {}

  void Run(Script& s) {
    Join(s, true);
    while (!s.Done()) {
      Step(s);
      if (registry_.MemoryInUse() > kBudget) std::abort();
      if (number_ != 0 && registry_.ParticipantCount(number_) > orv::kMaxParticipantId) std::abort();
    }
    CheckMasterInList();
  }

 private:
  static orv::RegistryLimits Limits() {
    orv::RegistryLimits limits;
    limits.memory_budget = kBudget;
    limits.frame_queue_bytes = 1u << 16;
    limits.board.max_bytes = 1u << 17;
    limits.max_without_password = 15;
    return limits;
  }

  orv::RequestOrigin Origin(const Member& m, std::uint8_t pick) const {
    return {m.connection_base + pick % 3, m.address};
  }

  Member* Pick(Script& s) { return members_.empty() ? nullptr : &members_[s.Byte() % members_.size()]; }

  void Join(Script& s, bool create) {
    if (members_.size() >= kMaxMembers) return;
    Member m;
    m.address = "10.0.0." + std::to_string(s.Byte() % 3);
    m.connection_base = 1 + members_.size() * 4;
    orv::JoinRequest join;
    join.session_number = create ? 0 : number_;
    join.password = s.Byte() % 4 == 0 ? "wrong" : password_;
    join.alias = "m" + std::to_string(members_.size());
    const std::size_t key = members_.size();
    join.key = {Keys(key).e, Keys(key).n};
    const orv::Bytes request = create ? orv::BuildCreateRequest(join) : orv::BuildJoinRequest(join);
    const orv::ChannelOutcome out = channel_.Handle(request, {m.connection_base, m.address});
    orv::JoinAnswer answer;
    if (!orv::ParseJoinAnswer(out.answer, answer) || !answer.header.success) return;
    const orv::Bytes session_key = orv::PrivateDecrypt(answer.encrypted_key, Keys(key).d, Keys(key).n);
    if (session_key.size() != orv::PayloadCodec::Key{}.size()) std::abort();
    std::copy(session_key.begin(), session_key.end(), m.key.begin());
    m.identity = {answer.third_value, answer.second_number, answer.participant_id};
    m.in = true;
    if (create) {
      number_ = answer.third_value;
      master_ = members_.size();
    }
    members_.push_back(std::move(m));
  }

  // A coded request of `actor`, claiming `claimed`'s id.
  void Coded(Script& s) {
    Member* actor = Pick(s);
    Member* claimed = Pick(s);
    if (actor == nullptr) return;
    const orv::RequestOrigin origin = Origin(*actor, s.Byte());
    orv::SessionIdentity as{number_, 0, claimed->identity.participant_id};
    orv::Bytes plain;
    const std::uint8_t which = s.Byte() % 5;
    switch (which) {
      case 0:
        plain = orv::BuildAliasRoleRequest({as, s.Text(40), s.Byte() % 2 == 0, s.Byte()});
        break;
      case 1:
        plain = orv::BuildServerValueRequest({as, s.Text(40)});
        break;
      case 2:
        plain = orv::BuildSetPasswordRequest({as, s.Text(40)});
        break;
      case 3:
        plain = orv::BuildReportInfoRequest({as, s.Byte(), s.Text(160)});
        break;
      default:
        as.second_number = actor->identity.second_number;
        plain = orv::BuildBoardRemoveRequest({as, s.Text(70)});
        break;
    }
    orv::PayloadCodec codec;
    codec.SetSessionKey(actor->key);
    const std::optional<orv::RelayRequest> coded =
        orv::EncodeRequest(codec, plain, static_cast<std::int32_t>(orv::kAnswerHeaderSize));
    if (!coded) return;
    const orv::ChannelOutcome out = channel_.Handle(coded->bytes, origin);
    orv::AnswerHeader header;
    const orv::Bytes answer = orv::DecodeAnswer(codec, out.answer);
    if (which == 2 && orv::ParseAnswerHeader(answer, header) && header.success) {
      // Only the master, in the session, on its own connections.
      if (sure_ && (actor != &members_[master_] || claimed != actor || !actor->in)) std::abort();
      orv::SetPasswordRequest parsed;
      if (orv::ParseSetPasswordRequest(plain, parsed)) password_ = parsed.password;
    }
  }

  void Plain(Script& s) {
    Member* actor = Pick(s);
    Member* claimed = Pick(s);
    if (actor == nullptr) return;
    static constexpr orv::SessionOp kOps[] = {
        orv::SessionOp::kWaitEvent,       orv::SessionOp::kClientList,    orv::SessionOp::kDisconnect,
        orv::SessionOp::kLeave,           orv::SessionOp::kReadFrames,    orv::SessionOp::kKeepAlive,
        orv::SessionOp::kParticipantList, orv::SessionOp::kFileBoardList, orv::SessionOp::kFileBoardDownload,
        orv::SessionOp::kFileBoardUpload,
    };
    const orv::SessionOp op = kOps[s.Byte() % std::size(kOps)];
    orv::SessionIdentity identity = actor->identity;
    identity.participant_id = claimed->identity.participant_id;
    if (s.Byte() % 8 == 0) identity.second_number ^= 1u << (s.Byte() % 32);
    orv::Bytes request;
    if (op == orv::SessionOp::kFileBoardDownload) {
      request = orv::BuildBoardDownloadRequest({identity, s.Text(10), static_cast<std::int32_t>(s.Byte()) * 997});
    } else if (op == orv::SessionOp::kFileBoardUpload) {
      const std::int32_t total = 1 + static_cast<std::int32_t>(s.Byte()) * 1000;
      const std::int32_t offset = s.Byte() % 2 == 0 ? 0 : static_cast<std::int32_t>(s.Byte()) * 100;
      const orv::ByteView piece = s.Take(1 + s.Byte() % 64);
      request =
          orv::BuildBoardUploadRequest({identity, s.Text(10), total, offset, static_cast<std::int32_t>(piece.size())});
      request.insert(request.end(), piece.begin(), piece.end());
    } else {
      request = orv::BuildHeaderRequest(op, identity);
    }
    const orv::ChannelOutcome out = channel_.Handle(request, Origin(*actor, s.Byte()));
    if ((op == orv::SessionOp::kLeave || op == orv::SessionOp::kDisconnect) && claimed == actor) Refresh();
    if (op == orv::SessionOp::kDisconnect) Refresh();
    (void)out;
  }

  void Frames(Script& s) {
    Member* actor = Pick(s);
    if (actor == nullptr) return;
    orv::Bytes batch;
    const int count = 1 + s.Byte() % 4;
    for (int i = 0; i < count; ++i) {
      const std::uint8_t sender =
          s.Byte() % 4 == 0 ? s.Byte() : static_cast<std::uint8_t>(actor->identity.participant_id);
      const std::uint8_t target = s.Byte() % 2 == 0 ? 255 : s.Byte() % 17;
      const orv::ByteView payload = s.Take(s.Byte());
      orv::ProtocolFrame header;
      header.sequence = s.Byte();
      header.sender = sender;
      header.target = target;
      header.checksum = orv::PayloadChecksum(payload);
      header.length = static_cast<std::int32_t>(payload.size());
      header.type = 2;
      header.count = 1;
      orv::Bytes frame;
      orv::AppendFrameHeader(header, frame);
      frame.insert(frame.end(), payload.begin(), payload.end());
      batch.insert(batch.end(), frame.begin(), frame.end());
    }
    orv::Bytes request = orv::BuildSendFramesHeader({actor->identity, static_cast<std::int32_t>(batch.size())});
    request.insert(request.end(), batch.begin(), batch.end());
    (void)channel_.Handle(request, Origin(*actor, s.Byte()));
  }

  // A member that is in with participant id `id`, or null.
  Member* MemberWithId(std::uint32_t id) {
    for (Member& m : members_) {
      if (m.in && m.identity.participant_id == id) return &m;
    }
    return nullptr;
  }

  // A batch of control-command frames from one member: mostly BecomeMaster
  // offers and acknowledgements that the relay must follow, some spoilt.
  void HandOver(Script& s) {
    Refresh();  // raw requests may have made members leave
    Member* actor = Pick(s);
    if (actor == nullptr) return;
    const auto own = static_cast<std::uint8_t>(actor->identity.participant_id);
    struct Planned {
      bool valid;  // a BecomeMaster the relay reads: one fragment, own sender, session key
      bool ack;
      std::uint8_t target;
    };
    std::vector<Planned> planned;
    orv::Bytes batch;
    const int count = 1 + s.Byte() % 3;
    for (int i = 0; i < count; ++i) {
      const std::uint8_t how = s.Byte();
      Member* to = Pick(s);
      Planned p{true, (how & 1) != 0, to ? static_cast<std::uint8_t>(to->identity.participant_id) : std::uint8_t{0}};
      if ((how & 0x0E) == 0x02) p.target = s.Byte() % 17;  // anyone, also unknown ids and itself
      std::int32_t code = orv::kBecomeMaster;
      if ((how & 0x30) == 0x10) {
        code = static_cast<std::int32_t>(s.Byte()) - 1;
        p.valid = code == orv::kBecomeMaster;
      }
      orv::PayloadCodec codec;
      orv::PayloadCodec::Key key = actor->key;
      if ((how & 0xC0) == 0x40) {
        key[s.Byte() % key.size()] ^= 1;
        p.valid = false;
      }
      codec.SetSessionKey(key);
      orv::Bytes payload = codec.Encode(orv::EncodeControlCommand({code, p.ack ? orv::kAckFlag : 0}));
      orv::ProtocolFrame header;
      header.sequence = s.Byte();
      header.sender = own;
      if ((how & 0xC0) == 0x80) {
        header.sender = s.Byte();
        p.valid = p.valid && header.sender == own;
      }
      header.target = p.target;
      header.type = 1;
      header.count = 1;
      if ((how & 0xC0) == 0xC0) {
        // A second fragment, or a payload of another size, is not read.
        if (s.Byte() % 2 == 0) {
          header.index = 1;
          header.count = 2;
        } else {
          payload.push_back(s.Byte());
        }
        p.valid = false;
      }
      header.checksum = orv::PayloadChecksum(payload);
      header.length = static_cast<std::int32_t>(payload.size());
      orv::AppendFrameHeader(header, batch);
      batch.insert(batch.end(), payload.begin(), payload.end());
      planned.push_back(p);
    }
    orv::Bytes request = orv::BuildSendFramesHeader({actor->identity, static_cast<std::int32_t>(batch.size())});
    request.insert(request.end(), batch.begin(), batch.end());
    const orv::ChannelOutcome out = channel_.Handle(request, Origin(*actor, s.Byte()));
    // The relay took the batch as the actor's only when it answers 0xFF.
    if (out.answer.empty() || out.answer[0] != 0xFF || !actor->in || !sure_) return;
    Member& master = members_[master_];
    for (const Planned& p : planned) {
      if (!p.valid) continue;
      if (!p.ack && actor == &master && p.target != own && MemberWithId(p.target) != nullptr) {
        offered_ = p.target;
      } else if (p.ack && offered_ != 0 && own == offered_) {
        master_ = static_cast<std::size_t>(actor - members_.data());
        offered_ = 0;
        break;
      }
    }
  }

  // The participant list marks the master the hand-overs made, and nobody
  // else.
  void CheckMasterInList() {
    Refresh();
    const Member& master = members_[master_];
    if (!sure_ || !master.in) return;  // not known, or the session ended with its master
    const std::optional<orv::ParticipantKey> key =
        registry_.Resolve(master.identity, orv::Proof::kToken, Origin(master, 0));
    if (!key) return;  // locked out at its address: no proof to read with
    orv::ParticipantList list;
    if (!orv::ParseParticipantList(registry_.ParticipantList(*key), list) || !list.header.success) return;
    for (const orv::ParticipantRecord& record : list.records) {
      const bool is_master = record.id == static_cast<std::int32_t>(master.identity.participant_id);
      if (record.id > 0 && record.master != is_master) std::abort();
    }
  }

  void Read(Script& s) {
    Member* actor = Pick(s);
    if (actor == nullptr) return;
    const std::optional<orv::ParticipantKey> key =
        registry_.Resolve(actor->identity, orv::Proof::kToken, Origin(*actor, s.Byte()));
    if (!key) return;
    orv::Bytes frames;
    (void)registry_.TakeFrames(*key, 1u << 15, frames);
    (void)registry_.PollEvent(*key);
  }

  void Raw(Script& s) {
    Member* actor = Pick(s);
    if (actor == nullptr) return;
    orv::ByteView rest = s.Take(s.Byte() * 4u);
    while (!rest.empty()) {
      const orv::Measured size = orv::MeasureRequest(rest);
      if (size.state != orv::RequestSize::kComplete) return;
      (void)channel_.Handle(rest.first(size.total), Origin(*actor, 0));
      rest = rest.subspan(size.total);
    }
  }

  // Marks who is still in: ids of members that left are never relied on.
  // Asked without a proof, so that a member locked out at its address for
  // guesses made there still counts as in.
  void Refresh() {
    for (Member& m : members_) {
      if (m.in && !registry_.IsParticipant(m.identity)) m.in = false;
    }
    // An offer ends when its participant leaves.
    if (offered_ != 0 && MemberWithId(offered_) == nullptr) offered_ = 0;
    // Raw bytes may hold a join: with a participant the script does not know
    // an offer to its id cannot be followed, so the master is no longer known.
    std::size_t in = 0;
    for (const Member& m : members_) in += m.in ? 1 : 0;
    if (number_ != 0 && registry_.ParticipantCount(number_) != in) sure_ = false;
  }

  void Step(Script& s) {
    switch (s.Byte() % 10) {
      case 0:
        Join(s, false);
        break;
      case 1:
      case 2:
        Coded(s);
        break;
      case 3:
        Plain(s);
        break;
      case 4:
        Frames(s);
        break;
      case 5:
        clock_.Advance(static_cast<std::int64_t>(s.Byte()) * 1000);
        registry_.Sweep();
        Refresh();
        break;
      case 6:
        Read(s);
        break;
      case 7:
        Raw(s);
        Refresh();
        break;
      case 8:
        HandOver(s);
        break;
      default:
        CheckMasterInList();
        break;
    }
  }

  orv::ManualClock clock_;
  Seeded random_;
  orv::SessionRegistry registry_;
  orv::RequestChannel channel_;
  std::vector<Member> members_;
  std::uint32_t number_ = 0;
  std::size_t master_ = 0;
  std::uint32_t offered_ = 0;  // the participant id the master offered its right to
  bool sure_ = true;           // every participant is one of members_, so the master is known
  std::string password_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Script script(data, size);
  Session session;
  session.Run(script);
  return 0;
}
