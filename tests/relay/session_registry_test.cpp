#include "session_registry.h"

#include <gtest/gtest.h>

#include <set>

#include "relay_fakes.h"
#include "relay_test_client.h"

namespace orv {
namespace {

using test::TestMember;

class SessionRegistryTest : public ::testing::Test {
 protected:
  SessionRegistry& Registry(RegistryLimits limits = {}) {
    registry_ = std::make_unique<SessionRegistry>(
        limits, clock_, random_, [this](const ParticipantKey& k) { woken_.insert(k); }, nullptr,
        test::FixedTimeOfDay);
    return *registry_;
  }

  // Creates a session with a master; returns the master.
  TestMember Create(std::string_view password = "") {
    TestMember m;
    const Bytes answer = registry_->Create(test::MakeJoinRequest(m, 0, "master", password, ++seed_));
    EXPECT_TRUE(test::AcceptJoinAnswer(answer, m));
    return m;
  }

  std::string JoinAs(TestMember& m, std::uint32_t session, std::string_view password) {
    std::string error;
    test::AcceptJoinAnswer(registry_->Join(test::MakeJoinRequest(m, session, "member", password, ++seed_)), m,
                           &error);
    return error;
  }

  ParticipantKey Key(const TestMember& m) {
    auto key = registry_->Resolve(m.identity, Proof::kToken);
    EXPECT_TRUE(key.has_value());
    return key.value_or(ParticipantKey{});
  }

  std::vector<std::int32_t> DrainEvents(const TestMember& m) {
    std::vector<std::int32_t> kinds;
    for (EventPoll p = registry_->PollEvent(Key(m)); p.state == PollState::kReady; p = registry_->PollEvent(Key(m))) {
      kinds.push_back(p.kind);
    }
    return kinds;
  }

  ManualClock clock_;
  test::SeededRandom random_;
  std::unique_ptr<SessionRegistry> registry_;
  std::set<ParticipantKey> woken_;
  std::uint64_t seed_ = 0;
};

TEST_F(SessionRegistryTest, CreateMakesAFiveDigitSessionWithTheMasterAsIdOne) {
  Registry();
  TestMember master = Create();
  EXPECT_GE(master.identity.session_number, 10000u);
  EXPECT_LE(master.identity.session_number, 99999u);
  EXPECT_EQ(master.identity.participant_id, 1u);
  TestMember member;
  EXPECT_EQ(JoinAs(member, master.identity.session_number, ""), "");
  EXPECT_EQ(member.identity.participant_id, 2u);
  EXPECT_EQ(member.session_key, master.session_key);  // one key per session
  EXPECT_NE(member.identity.second_number, master.identity.second_number);
}

TEST_F(SessionRegistryTest, JoinErrorsAreTheTextsTheClientKnows) {
  Registry();
  TestMember master = Create();
  const std::uint32_t n = master.identity.session_number;
  TestMember a, b, c, d;
  EXPECT_EQ(JoinAs(a, n + (n == 99999 ? -1 : 1), ""), "invalid session id");
  EXPECT_EQ(JoinAs(a, n, ""), "");
  EXPECT_EQ(JoinAs(b, n, ""), "password required");  // a third participant needs a password
  EXPECT_EQ(registry_->SetPassword(Key(master), "pw")[4], 0xFF);
  EXPECT_EQ(JoinAs(b, n, "wrong"), "bad password");
  EXPECT_EQ(JoinAs(c, n, ""), "bad password");
  EXPECT_EQ(JoinAs(d, n, "pw"), "");
}

TEST_F(SessionRegistryTest, PreconfiguredPasswordAndSizeLimits) {
  RegistryLimits limits;
  limits.max_participants = 2;
  Registry(limits);
  ASSERT_TRUE(registry_->AddPreconfigured(55555, "s3"));
  EXPECT_FALSE(registry_->AddPreconfigured(55555, ""));
  EXPECT_FALSE(registry_->AddPreconfigured(999, ""));
  TestMember a, b, c;
  EXPECT_EQ(JoinAs(a, 55555, "x"), "bad password");
  EXPECT_EQ(JoinAs(a, 55555, "s3"), "");
  EXPECT_EQ(JoinAs(b, 55555, "s3"), "");
  EXPECT_EQ(JoinAs(c, 55555, "s3"), "session full");
}

TEST_F(SessionRegistryTest, AnUnusableJoinerKeyIsRefused) {
  Registry();
  ASSERT_TRUE(registry_->AddPreconfigured(44444, ""));
  JoinRequest request;
  request.session_number = 44444;
  request.key = {1e300, 1e300};
  JoinAnswer answer;
  ASSERT_TRUE(ParseJoinAnswer(registry_->Join(request), answer));
  EXPECT_EQ(answer.header.error, "bad key");
  EXPECT_EQ(registry_->ParticipantCount(44444), 0u);
}

TEST_F(SessionRegistryTest, RequestsSpeakOnlyForTheHolderOfTheToken) {
  Registry();
  TestMember master = Create();
  SessionIdentity forged = master.identity;
  forged.second_number ^= 1;
  EXPECT_FALSE(registry_->Resolve(forged, Proof::kToken));
  EXPECT_TRUE(registry_->Resolve(forged, Proof::kSessionKey));  // coded requests carry no token
}

TEST_F(SessionRegistryTest, EventsFollowJoinsDetailsLeavesAndTheBoard) {
  Registry();
  TestMember master = Create();
  TestMember member;
  ASSERT_EQ(JoinAs(member, master.identity.session_number, ""), "");
  EXPECT_TRUE(woken_.count(Key(master)));
  EXPECT_EQ(DrainEvents(master), std::vector<std::int32_t>{1});
  EXPECT_TRUE(DrainEvents(member).empty());

  registry_->ReportAliasAndRole(Key(member), {member.identity, "Bob", true, 0});
  registry_->ReportAliasAndRole(Key(member), {member.identity, "Bob", true, 0});  // the same event once
  EXPECT_EQ(DrainEvents(master), std::vector<std::int32_t>{4});

  const Bytes piece(10, 1);
  registry_->BoardUpload(Key(member), {{}, "f.bin", 10, 0, 10}, piece);
  EXPECT_EQ(DrainEvents(master), std::vector<std::int32_t>{5});
  EXPECT_EQ(DrainEvents(member), std::vector<std::int32_t>{5});

  const ParticipantKey member_key = Key(member);
  registry_->Leave(member_key);
  EXPECT_EQ(DrainEvents(master), std::vector<std::int32_t>{3});
  EXPECT_EQ(registry_->PollEvent(member_key).state, PollState::kGone);
}

TEST_F(SessionRegistryTest, ParticipantListCarriesAliasDirectionAndJoiningTime) {
  Registry();
  TestMember master = Create();
  registry_->ReportAliasAndRole(Key(master), {master.identity, "Anna", false, -1});
  ParticipantList list;
  ASSERT_TRUE(ParseParticipantList(registry_->ParticipantList(Key(master)), list));
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(list.records[0].name, "Anna");
  EXPECT_EQ(list.records[0].direction, 0);
  EXPECT_EQ(list.records[0].controller, -1);
  EXPECT_EQ(list.records[0].hour, 13);
  EXPECT_EQ(list.records[0].second, 15);
  ClientList clients;
  ASSERT_TRUE(ParseClientList(registry_->ClientList(Key(master)), clients));
  EXPECT_EQ(clients.records.at(0).id, 1);
}

TEST_F(SessionRegistryTest, OnlyTheMasterDisconnectsOthersSetsThePasswordAndRemovesFiles) {
  Registry();
  TestMember master = Create();
  TestMember member;
  ASSERT_EQ(JoinAs(member, master.identity.session_number, ""), "");
  AnswerHeader h;
  SessionIdentity kick_master = member.identity;
  kick_master.participant_id = master.identity.participant_id;
  ASSERT_TRUE(ParseAnswerHeader(registry_->Disconnect(kick_master), h));
  EXPECT_EQ(h.error, "master only");
  ASSERT_TRUE(ParseAnswerHeader(registry_->SetPassword(Key(member), "x"), h));
  EXPECT_EQ(h.error, "master only");
  registry_->BoardUpload(Key(member), {{}, "f", 1, 0, 1}, Bytes(1, 1));
  ASSERT_TRUE(ParseAnswerHeader(registry_->BoardRemove(Key(member), "f"), h));
  EXPECT_EQ(h.error, "master only");
  ASSERT_TRUE(ParseAnswerHeader(registry_->BoardRemove(Key(master), "f"), h));
  EXPECT_TRUE(h.success);

  SessionIdentity kick_member = master.identity;
  kick_member.participant_id = member.identity.participant_id;
  ASSERT_TRUE(ParseAnswerHeader(registry_->Disconnect(kick_member), h));
  EXPECT_TRUE(h.success);
  EXPECT_EQ(registry_->ParticipantCount(master.identity.session_number), 1u);
}

TEST_F(SessionRegistryTest, TheMastersLeaveEndsTheSessionForEveryone) {
  Registry();
  TestMember master = Create();
  TestMember member;
  ASSERT_EQ(JoinAs(member, master.identity.session_number, ""), "");
  const ParticipantKey member_key = Key(member);
  registry_->Leave(Key(master));
  EXPECT_EQ(registry_->PollEvent(member_key).state, PollState::kGone);
  EXPECT_TRUE(woken_.count(member_key));
  EXPECT_EQ(registry_->SessionCount(), 0u);
}

TEST_F(SessionRegistryTest, APreconfiguredSessionComesBackFreshAfterItEnds) {
  Registry();
  ASSERT_TRUE(registry_->AddPreconfigured(33333, ""));
  TestMember first;
  ASSERT_EQ(JoinAs(first, 33333, ""), "");
  registry_->Leave(Key(first));  // the first joiner is its master
  TestMember again;
  ASSERT_EQ(JoinAs(again, 33333, ""), "");
  EXPECT_EQ(again.identity.participant_id, 1u);
  EXPECT_NE(again.session_key, first.session_key);
}

TEST_F(SessionRegistryTest, IdleParticipantsAreRemovedUnlessAttached) {
  RegistryLimits limits;
  limits.idle_timeout_ms = 60000;
  Registry(limits);
  TestMember master = Create();
  TestMember a, b;
  ASSERT_EQ(JoinAs(a, master.identity.session_number, ""), "");
  registry_->SetPassword(Key(master), "p");
  ASSERT_EQ(JoinAs(b, master.identity.session_number, "p"), "");
  const ParticipantKey b_key = Key(b);
  registry_->Attach(Key(master));
  registry_->Attach(Key(a));
  DrainEvents(master);
  clock_.Advance(60000);
  registry_->Sweep();
  EXPECT_EQ(registry_->ParticipantCount(master.identity.session_number), 3u);  // not past the limit yet
  clock_.Advance(1);
  registry_->Sweep();
  EXPECT_EQ(registry_->ParticipantCount(master.identity.session_number), 2u);
  EXPECT_EQ(registry_->PollEvent(b_key).state, PollState::kGone);
  EXPECT_EQ(DrainEvents(master), std::vector<std::int32_t>{3});
  registry_->Detach(Key(a));
  clock_.Advance(60001);
  registry_->Sweep();
  EXPECT_EQ(registry_->ParticipantCount(master.identity.session_number), 1u);
}

class FrameRoutingTest : public SessionRegistryTest {
 protected:
  void SetUp() override {
    RegistryLimits limits;
    limits.frame_queue_bytes = 1 << 16;
    Registry(limits);
    m_[0] = Create("pw");
    ASSERT_EQ(JoinAs(m_[1], m_[0].identity.session_number, "pw"), "");
    ASSERT_EQ(JoinAs(m_[2], m_[0].identity.session_number, "pw"), "");
  }
  std::uint8_t Id(int i) { return static_cast<std::uint8_t>(m_[i].identity.participant_id); }
  Bytes Take(int i) {
    Bytes out;
    registry_->TakeFrames(Key(m_[i]), 1 << 20, out);
    return out;
  }
  TestMember m_[3];
};

TEST_F(FrameRoutingTest, BroadcastGoesToEveryOtherAddressedOnlyToItsTarget) {
  const Bytes all = test::MakeFrame(Id(0), 255, 1, Bytes(8, 1));
  const Bytes to_two = test::MakeFrame(Id(0), Id(2), 2, Bytes(4, 2));
  Bytes batch = all;
  batch.insert(batch.end(), to_two.begin(), to_two.end());
  const ForwardStats stats = registry_->SendFrames(Key(m_[0]), batch);
  EXPECT_EQ(stats.delivered, 3u);
  EXPECT_EQ(Take(1), all);
  EXPECT_EQ(Take(2), batch);  // unchanged, in arrival order
  EXPECT_TRUE(Take(0).empty());
}

TEST_F(FrameRoutingTest, AFrameWithAForeignSenderIsDropped) {
  const Bytes forged = test::MakeFrame(Id(1), 255, 1, Bytes(4, 9));
  const Bytes honest = test::MakeFrame(Id(0), 255, 2, Bytes(4, 3));
  Bytes batch = forged;
  batch.insert(batch.end(), honest.begin(), honest.end());
  const ForwardStats stats = registry_->SendFrames(Key(m_[0]), batch);
  EXPECT_EQ(stats.forged, 1u);
  EXPECT_EQ(Take(1), honest);
  EXPECT_EQ(Take(2), honest);
}

TEST_F(FrameRoutingTest, UnknownTargetsSelfAndGarbageAreNotForwarded) {
  Bytes batch = test::MakeFrame(Id(0), 9, 1, {});
  const Bytes self = test::MakeFrame(Id(0), Id(0), 2, {});
  batch.insert(batch.end(), self.begin(), self.end());
  batch.push_back('x');
  const ForwardStats stats = registry_->SendFrames(Key(m_[0]), batch);
  EXPECT_EQ(stats.unroutable, 2u);
  EXPECT_TRUE(stats.malformed);
  EXPECT_TRUE(Take(1).empty());
}

TEST_F(FrameRoutingTest, ASlowReadersQueueStopsAtItsCap) {
  const Bytes frame = test::MakeFrame(Id(0), Id(1), 1, Bytes(50000, 1));
  std::size_t overflowed = 0;
  for (int i = 0; i < 5; ++i) overflowed += registry_->SendFrames(Key(m_[0]), frame).overflowed;
  EXPECT_EQ(overflowed, 4u);  // 64 KiB hold one such frame
  EXPECT_EQ(Take(1), frame);
  EXPECT_EQ(registry_->SendFrames(Key(m_[0]), frame).delivered, 1u);  // room again once read
}

}  // namespace
}  // namespace orv
