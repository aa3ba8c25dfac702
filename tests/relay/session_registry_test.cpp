/*
 * Tests for SessionRegistry, the relay's table of sessions and their participants: creating and
 * joining sessions, proving a request's identity by token or by the connection it comes from,
 * throttling failed joins and guessed tokens, per-address and memory limits, event queues, the
 * shared board, idle removal and the routing of frames between members. A fixture builds a
 * registry on a manual clock, a seeded random source, a wake-up callback that records keys and a
 * log callback that keeps lines. Its helpers create and join members through coded join requests
 * and resolve each member's key by token. A derived fixture sets up a three-member session for the
 * frame tests.
 */
#include "session_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "collab/control_commands.h"
#include "relay_fakes.h"
#include "relay_test_client.h"

namespace orv {
namespace {

using test::TestMember;

// Fixture for all registry tests. Registry() must be called before any helper, because every
// helper dereferences registry_.
class SessionRegistryTest : public ::testing::Test {
 protected:
  // Replaces any earlier registry with a fresh one built from `limits`. Woken participant keys
  // land in woken_ and log lines in log_, so tests can check both. Calling it again discards all
  // sessions, which the master-right test relies on.
  SessionRegistry& Registry(RegistryLimits limits = {}) {
    registry_ = std::make_unique<SessionRegistry>(
        limits, clock_, random_, [this](const ParticipantKey& k) { woken_.insert(k); },
        [this](std::string_view line) { log_.emplace_back(line); }, test::FixedTimeOfDay);
    return *registry_;
  }

  // Creates a session with a master; returns the master.
  TestMember Create(std::string_view password = "", const RequestOrigin& origin = {}) {
    TestMember m;
    // Each request takes a new seed value, so no two join requests the fixture builds are alike.
    const Bytes answer = registry_->Create(test::MakeJoinRequest(m, 0, "master", password, ++seed_), origin);
    // A failed create is reported here, but the member is still returned, so the calling test
    // carries on.
    EXPECT_TRUE(test::AcceptJoinAnswer(answer, m));
    return m;
  }
  // Returns the join answer's error text, empty when the session was created.
  std::string CreateError(const RequestOrigin& origin) {
    TestMember m;
    std::string error;
    test::AcceptJoinAnswer(registry_->Create(test::MakeJoinRequest(m, 0, "master", "", ++seed_), origin), m, &error);
    return error;
  }

  // Joins `m` to `session` and returns the answer's error text. An empty text means `m` now holds
  // its identity and the session key.
  std::string JoinAs(TestMember& m, std::uint32_t session, std::string_view password,
                     const RequestOrigin& origin = {}) {
    std::string error;
    test::AcceptJoinAnswer(registry_->Join(test::MakeJoinRequest(m, session, "member", password, ++seed_), origin), m,
                           &error);
    return error;
  }
  // A member's identity as a coded request without a token carries it.
  static SessionIdentity Untokened(const TestMember& m) {
    // The middle field, the token, is zeroed, so only the session number and participant id remain
    // to identify the member.
    return {m.identity.session_number, 0, m.identity.participant_id};
  }
  std::size_t LogLinesWith(std::string_view text) const {
    // Counts lines that contain `text` anywhere, which lets tests check how often a complaint was
    // logged.
    return static_cast<std::size_t>(std::count_if(
        log_.begin(), log_.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
  }

  ParticipantKey Key(const TestMember& m) {
    // Resolves by token from the default origin. Once a member has left, this fails, so tests take
    // a key before a leave or sweep when they still need it afterwards.
    auto key = registry_->Resolve(m.identity, Proof::kToken);
    EXPECT_TRUE(key.has_value());
    // On failure a default key is returned after recording the test failure, so later calls get a
    // key that names no one.
    return key.value_or(ParticipantKey{});
  }

  std::vector<std::int32_t> DrainEvents(const TestMember& m) {
    std::vector<std::int32_t> kinds;
    // Polls until the state is no longer kReady, so it stops both on an empty queue and on kGone.
    // Key is resolved afresh on every poll.
    for (EventPoll p = registry_->PollEvent(Key(m)); p.state == PollState::kReady; p = registry_->PollEvent(Key(m))) {
      kinds.push_back(p.kind);
    }
    return kinds;
  }

  // Time moves only through Advance, so throttle waits, lock-outs and idle limits are hit to the
  // millisecond.
  ManualClock clock_;
  // A seeded source keeps session numbers, tokens and keys the same from run to run.
  test::SeededRandom random_;
  std::unique_ptr<SessionRegistry> registry_;
  std::set<ParticipantKey> woken_;
  std::vector<std::string> log_;
  // Bumped before each join request, so no seed value repeats within a test.
  std::uint64_t seed_ = 0;
};

TEST_F(SessionRegistryTest, CreateMakesAFiveDigitSessionWithTheMasterAsIdOne) {
  Registry();
  TestMember master = Create();
  // Session numbers lie in 10000..99999, and the creator always gets participant id 1.
  EXPECT_GE(master.identity.session_number, 10000u);
  EXPECT_LE(master.identity.session_number, 99999u);
  EXPECT_EQ(master.identity.participant_id, 1u);
  TestMember member;
  EXPECT_EQ(JoinAs(member, master.identity.session_number, ""), "");
  EXPECT_EQ(member.identity.participant_id, 2u);
  EXPECT_EQ(member.session_key, master.session_key);  // one key per session
  // Each participant gets its own second number (token), even though the session key is shared.
  EXPECT_NE(member.identity.second_number, master.identity.second_number);
}

TEST_F(SessionRegistryTest, JoinErrorsAreTheTextsTheClientKnows) {
  Registry();
  TestMember master = Create();
  const std::uint32_t n = master.identity.session_number;
  TestMember a, b, c, d;
  // Picks a neighbouring number that is not the session. For 99999 it is 99998, otherwise n + 1,
  // which stays within five digits. With a single session, that neighbour is never in use.
  EXPECT_EQ(JoinAs(a, n + (n == 99999 ? -1 : 1), ""), "invalid session id");
  EXPECT_EQ(JoinAs(a, n, ""), "");
  EXPECT_EQ(JoinAs(b, n, ""), "password required");  // a third participant needs a password
  // The test reads byte 4 of the answer being 0xFF as the password being accepted.
  EXPECT_EQ(registry_->SetPassword(Key(master), "pw")[4], 0xFF);
  EXPECT_EQ(JoinAs(b, n, "wrong"), "bad password");
  // An empty password counts as a wrong one once a password is set, not as a missing one.
  EXPECT_EQ(JoinAs(c, n, ""), "bad password");
  EXPECT_EQ(JoinAs(d, n, "pw"), "");
}

TEST_F(SessionRegistryTest, PreconfiguredPasswordAndSizeLimits) {
  RegistryLimits limits;
  limits.max_participants = 2;
  Registry(limits);
  // A preconfigured session can be added only once, and only with a five-digit number. Both
  // refusals below return false.
  ASSERT_TRUE(registry_->AddPreconfigured(55555, "s3"));
  EXPECT_FALSE(registry_->AddPreconfigured(55555, ""));
  EXPECT_FALSE(registry_->AddPreconfigured(999, ""));
  TestMember a, b, c;
  EXPECT_EQ(JoinAs(a, 55555, "x"), "bad password");
  EXPECT_EQ(JoinAs(a, 55555, "s3"), "");
  EXPECT_EQ(JoinAs(b, 55555, "s3"), "");
  // With max_participants 2, the third joiner is refused even though its password is right.
  EXPECT_EQ(JoinAs(c, 55555, "s3"), "session full");
}

TEST_F(SessionRegistryTest, AnUnusableJoinerKeyIsRefused) {
  Registry();
  ASSERT_TRUE(registry_->AddPreconfigured(44444, ""));
  JoinRequest request;
  request.session_number = 44444;
  // Coordinates this large make the joiner's key unusable. The join is answered with "bad key" and
  // no participant is added.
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
  // Flipping the lowest bit makes the token wrong while the session and participant id stay right.
  forged.second_number ^= 1;
  EXPECT_FALSE(registry_->Resolve(forged, Proof::kToken));
  // Coded requests carry no token: only where the master proved itself
  // (here the one default origin) vouches for them.
  EXPECT_TRUE(registry_->Resolve(forged, Proof::kSessionKey));
  EXPECT_FALSE(registry_->Resolve(forged, Proof::kSessionKey, {99, "elsewhere"}));
}

TEST_F(SessionRegistryTest, RequestsWithoutATokenCountOnlyWhereTheirParticipantProvedItself) {
  Registry();
  // Each origin is a connection number paired with an address. The master proves itself on
  // connection 1.
  TestMember master = Create("", {1, "10.0.0.1"});
  TestMember member;
  ASSERT_EQ(JoinAs(member, master.identity.session_number, "", {2, "10.0.0.2"}), "");
  struct Case {
    RequestOrigin origin;
    bool taken;
    const char* what;
  };
  // While the master's address is used by the master alone, any connection from that address
  // vouches for it. The member's connection and strangers do not.
  const Case alone[] = {
      {{1, "10.0.0.1"}, true, "the connection of the master's join"},
      {{7, "10.0.0.1"}, true, "another connection from the master's address, which no one else used"},
      {{2, "10.0.0.2"}, false, "the member's connection"},
      {{8, "10.0.0.3"}, false, "a stranger"},
  };
  for (const Case& c : alone) {
    EXPECT_EQ(registry_->Resolve(Untokened(master), Proof::kSessionKey, c.origin).has_value(), c.taken) << c.what;
  }
  // The member now speaks from the master's address too (one office, one
  // public address): that address alone no longer vouches for either.
  ASSERT_TRUE(registry_->Resolve(member.identity, Proof::kToken, {9, "10.0.0.1"}));
  const Case shared[] = {
      {{1, "10.0.0.1"}, true, "the master's own connection still does"},
      {{10, "10.0.0.1"}, false, "a new connection from the shared address"},
      {{9, "10.0.0.1"}, false, "the member's connection on the shared address"},
  };
  for (const Case& c : shared) {
    EXPECT_EQ(registry_->Resolve(Untokened(master), Proof::kSessionKey, c.origin).has_value(), c.taken) << c.what;
  }
  // A token-checked request ties its connection.
  ASSERT_TRUE(registry_->Resolve(master.identity, Proof::kToken, {11, "10.0.0.1"}));
  EXPECT_TRUE(registry_->Resolve(Untokened(master), Proof::kSessionKey, {11, "10.0.0.1"}));
  EXPECT_EQ(LogLinesWith("has not proven itself"), 1u);  // complaints are spaced out
}

TEST_F(SessionRegistryTest, ADisconnectedMemberSpeaksForNoOne) {
  Registry();
  TestMember master = Create("", {1, "10.0.0.1"});
  TestMember gone, next;
  ASSERT_EQ(JoinAs(gone, master.identity.session_number, "", {2, "10.0.0.2"}), "");
  SessionIdentity kick = master.identity;
  kick.participant_id = gone.identity.participant_id;
  // Disconnect takes the requester's identity with the target's participant id. Here it is the
  // master's token naming the member.
  ASSERT_EQ(registry_->Disconnect(kick, {1, "10.0.0.1"})[4], 0xFF);
  ASSERT_EQ(JoinAs(next, master.identity.session_number, "", {3, "10.0.0.2"}), "");  // behind the same address
  EXPECT_NE(next.identity.participant_id, gone.identity.participant_id);
  // After the kick, none of the three is vouched for over the kicked member's old connection. The
  // connection binding is not handed on to the next joiner.
  EXPECT_FALSE(registry_->Resolve(Untokened(gone), Proof::kSessionKey, {2, "10.0.0.2"}));
  EXPECT_FALSE(registry_->Resolve(Untokened(next), Proof::kSessionKey, {2, "10.0.0.2"}));
  EXPECT_FALSE(registry_->Resolve(Untokened(master), Proof::kSessionKey, {2, "10.0.0.2"}));
  // Only the connection the new member joined on vouches for it.
  EXPECT_TRUE(registry_->Resolve(Untokened(next), Proof::kSessionKey, {3, "10.0.0.2"}));
}

TEST_F(SessionRegistryTest, TheIdFreeForLongestIsGivenOutNext) {
  Registry();
  TestMember master = Create("pw");
  // The master has id 1, so kMaxParticipantId - 1 members fill every id. Member i gets id i + 2.
  std::vector<TestMember> members(kMaxParticipantId - 1);
  for (TestMember& m : members) ASSERT_EQ(JoinAs(m, master.identity.session_number, "pw"), "");
  EXPECT_EQ(members.back().identity.participant_id, kMaxParticipantId);
  // Id 9 is freed first, then id 4.
  registry_->Leave(Key(members[7]));  // id 9
  registry_->Leave(Key(members[2]));  // id 4
  TestMember a, b, c;
  ASSERT_EQ(JoinAs(a, master.identity.session_number, "pw"), "");
  // 9 has been free longest, so it goes out first. When `a` leaves, 9 is freed again after 4, so
  // `b` gets 4 and `c` gets 9.
  EXPECT_EQ(a.identity.participant_id, 9u);
  registry_->Leave(Key(a));
  ASSERT_EQ(JoinAs(b, master.identity.session_number, "pw"), "");
  EXPECT_EQ(b.identity.participant_id, 4u);
  ASSERT_EQ(JoinAs(c, master.identity.session_number, "pw"), "");
  EXPECT_EQ(c.identity.participant_id, 9u);
}

TEST_F(SessionRegistryTest, FailedJoinsFromOneAddressWaitLongerEachTimeThenAreLockedOut) {
  RegistryLimits limits;
  // The step table bears out two free failures, a first wait of 1000 ms doubling up to a 4000 ms
  // cap, and a lock-out of 60000 ms after the sixth failure.
  limits.address_throttle = {2, 1000, 4000, 6, 60000, 16};
  Registry(limits);
  TestMember master = Create("pw");
  const std::uint32_t n = master.identity.session_number;
  const RequestOrigin guesser{5, "10.9.9.9"};
  constexpr const char* kWait = "too many failed joins, try again later";
  struct Step {
    std::int64_t advance_ms;
    const char* password;
    const char* error;
  };
  // Traced on the clock: failures at 0, 0, 1000, 3000, 7000 and 11000 ms. The wait after the
  // fourth is 4000 ms, not 8000, because of the cap. The lock-out that starts at 11000 lets the
  // right password in at 71000 ms.
  const Step steps[] = {
      {0, "a", "bad password"}, {0, "b", "bad password"},     // free
      {0, "pw", kWait},         {999, "pw", kWait},           // 1 s after the third failure
      {1, "c", "bad password"}, {1999, "pw", kWait},          // then 2 s
      {1, "d", "bad password"}, {3999, "pw", kWait},          // then 4 s
      {1, "e", "bad password"}, {4000, "f", "bad password"},  // the cap; the sixth failure locks out
      {59999, "pw", kWait},     {1, "pw", ""},                // until the lock-out ends
  };
  for (const Step& step : steps) {
    clock_.Advance(step.advance_ms);
    TestMember m;
    EXPECT_EQ(JoinAs(m, n, step.password, guesser), step.error) << step.password << " at " << clock_.NowMs();
    TestMember other;  // another address is not held up meanwhile
    // Whenever the guesser is made to wait, a join from a different address goes through at once,
    // so the throttle holds only that address.
    if (std::string(step.error) == kWait) {
      EXPECT_EQ(JoinAs(other, n, "pw", {6, "10.1.1.1"}), "");
    }
  }
  // The lock-out is logged once.
  EXPECT_EQ(LogLinesWith("joins locked out"), 1u);
}

TEST_F(SessionRegistryTest, GuessedTokensLockTheGuesserOutOfThatParticipantAndSlowItsJoins) {
  RegistryLimits limits;
  // Here the fourth failure locks out, and the guesses below are wrong tokens rather than wrong
  // passwords.
  limits.address_throttle = {2, 1000, 4000, 4, 60000, 16};
  Registry(limits);
  TestMember master = Create("pw", {1, "10.9.9.9"});
  TestMember neighbour;  // behind the same address as the guesser
  ASSERT_EQ(JoinAs(neighbour, master.identity.session_number, "pw", {2, "10.9.9.9"}), "");
  const RequestOrigin guesser{5, "10.9.9.9"};
  SessionIdentity guess = master.identity;
  // Four wrong tokens, each the master's token plus 1..4, all sent from the guesser's connection.
  for (std::uint32_t i = 1; i <= 4; ++i) {
    guess.second_number = master.identity.second_number + i;
    EXPECT_FALSE(registry_->Resolve(guess, Proof::kToken, guesser));
  }
  // Locked out for the master at that address: even the right token proves
  // nothing from there, and joins from there wait. The neighbour and the
  // master elsewhere are not held up.
  EXPECT_FALSE(registry_->Resolve(master.identity, Proof::kToken, guesser));
  // The lock-out refuses proofs; it does not remove the master from the session.
  EXPECT_TRUE(registry_->IsParticipant(master.identity));
  TestMember late;
  EXPECT_EQ(JoinAs(late, master.identity.session_number, "pw", guesser), "too many failed joins, try again later");
  EXPECT_TRUE(registry_->Resolve(neighbour.identity, Proof::kToken, guesser));
  EXPECT_TRUE(registry_->Resolve(master.identity, Proof::kToken, {1, "10.1.1.1"}));
  EXPECT_EQ(LogLinesWith("wrong tokens"), 1u);
  // After the 60000 ms lock-out, the right token works again from the guesser's connection.
  clock_.Advance(60000);
  EXPECT_TRUE(registry_->Resolve(master.identity, Proof::kToken, guesser));
}

TEST_F(SessionRegistryTest, FailedJoinsToOneSessionFromManyAddressesAreThrottledToo) {
  RegistryLimits limits;
  // Three failed joins to one session, each from a new address, make the next join to that session
  // wait 1000 ms, whatever its address.
  limits.session_throttle = {3, 1000, 1000, 50, 60000, 16};
  Registry(limits);
  TestMember master = Create("pw");
  const std::uint32_t n = master.identity.session_number;
  for (int i = 0; i < 3; ++i) {
    TestMember m;
    EXPECT_EQ(JoinAs(m, n, "guess", {0, "10.0.1." + std::to_string(i)}), "bad password");
  }
  TestMember late;
  EXPECT_EQ(JoinAs(late, n, "pw", {0, "10.0.2.1"}), "too many failed joins, try again later");
  clock_.Advance(1000);
  EXPECT_EQ(JoinAs(late, n, "pw", {0, "10.0.2.1"}), "");
}

TEST_F(SessionRegistryTest, AScanOfUnknownSessionNumbersIsLoggedOncePerSource) {
  Registry();
  TestMember master = Create();
  // With one session, whichever of 99999 and 99998 it does not hold is unknown.
  const std::uint32_t free_number = master.identity.session_number == 99999 ? 99998 : 99999;
  for (const char* address : {"10.5.5.5", "10.5.5.5", "10.5.5.5", "10.6.6.6"}) {
    TestMember m;
    EXPECT_EQ(JoinAs(m, free_number, "", {0, address}), "invalid session id");
  }
  // Three misses from one address and one from another give one log line per source, two in all.
  EXPECT_EQ(LogLinesWith("asks for unknown session numbers"), 2u);
  EXPECT_EQ(LogLinesWith("10.5.5.5 asks for unknown"), 1u);
}

TEST_F(SessionRegistryTest, SessionsAndParticipantsAreCountedPerAddress) {
  RegistryLimits limits;
  limits.sessions_per_address = 2;
  limits.participants_per_address = 3;
  Registry(limits);
  const RequestOrigin a{0, "10.0.0.1"}, b{0, "10.0.0.2"};
  // Address `a` now holds two sessions as master, its limit, so a third create from it is refused.
  TestMember first = Create("", a);
  TestMember second = Create("", a);
  EXPECT_EQ(CreateError(a), "too many sessions from this address");
  EXPECT_EQ(CreateError(b), "");
  TestMember third, fourth;
  // `a` now counts three participants: two masters and `third`. That is its limit, so `fourth` is
  // refused from `a` but accepted from `b`.
  EXPECT_EQ(JoinAs(third, second.identity.session_number, "", a), "");
  EXPECT_EQ(JoinAs(fourth, first.identity.session_number, "", a), "too many participants from this address");
  EXPECT_EQ(JoinAs(fourth, first.identity.session_number, "", b), "");
  registry_->Leave(Key(first));  // the master's leave ends its session: one session, two participants left
  EXPECT_EQ(CreateError(a), "");
}

TEST_F(SessionRegistryTest, EventsFollowJoinsDetailsLeavesAndTheBoard) {
  Registry();
  TestMember master = Create();
  TestMember member;
  ASSERT_EQ(JoinAs(member, master.identity.session_number, ""), "");
  // A join wakes the master and queues event kind 1 for it, but queues nothing for the joiner
  // itself.
  EXPECT_TRUE(woken_.count(Key(master)));
  EXPECT_EQ(DrainEvents(master), std::vector<std::int32_t>{1});
  EXPECT_TRUE(DrainEvents(member).empty());

  registry_->ReportAliasAndRole(Key(member), {member.identity, "Bob", true, 0});
  // Repeating an identical alias and role report queues kind 4 only once.
  registry_->ReportAliasAndRole(Key(member), {member.identity, "Bob", true, 0});  // the same event once
  EXPECT_EQ(DrainEvents(master), std::vector<std::int32_t>{4});

  const Bytes piece(10, 1);
  // A board upload queues kind 5 for every participant, the uploader included.
  registry_->BoardUpload(Key(member), {{}, "f.bin", 10, 0, 10}, piece);
  EXPECT_EQ(DrainEvents(master), std::vector<std::int32_t>{5});
  EXPECT_EQ(DrainEvents(member), std::vector<std::int32_t>{5});

  // The key is kept because Key() can no longer resolve the member after its leave.
  const ParticipantKey member_key = Key(member);
  registry_->Leave(member_key);
  EXPECT_EQ(DrainEvents(master), std::vector<std::int32_t>{3});
  // A member that has left polls kGone, not an empty queue.
  EXPECT_EQ(registry_->PollEvent(member_key).state, PollState::kGone);
}

TEST_F(SessionRegistryTest, ParticipantListCarriesAliasDirectionAndJoiningTime) {
  Registry();
  TestMember master = Create();
  // The report flags no direction and gives controller -1. The list below shows them as direction
  // 0 and controller -1.
  registry_->ReportAliasAndRole(Key(master), {master.identity, "Anna", false, -1});
  ParticipantList list;
  ASSERT_TRUE(ParseParticipantList(registry_->ParticipantList(Key(master)), list));
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(list.records[0].name, "Anna");
  EXPECT_EQ(list.records[0].direction, 0);
  EXPECT_EQ(list.records[0].controller, -1);
  // Hour and second come from test::FixedTimeOfDay, which the registry was given in Registry().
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
  // The member's token with the master's id as target is refused. Only the master may disconnect
  // others.
  ASSERT_TRUE(ParseAnswerHeader(registry_->Disconnect(kick_master), h));
  EXPECT_EQ(h.error, "master only");
  ASSERT_TRUE(ParseAnswerHeader(registry_->SetPassword(Key(member), "x"), h));
  EXPECT_EQ(h.error, "master only");
  // The member may upload to the board, but may not remove the file; the master may.
  registry_->BoardUpload(Key(member), {{}, "f", 1, 0, 1}, Bytes(1, 1));
  ASSERT_TRUE(ParseAnswerHeader(registry_->BoardRemove(Key(member), "f"), h));
  EXPECT_EQ(h.error, "master only");
  ASSERT_TRUE(ParseAnswerHeader(registry_->BoardRemove(Key(master), "f"), h));
  EXPECT_TRUE(h.success);

  SessionIdentity kick_member = master.identity;
  kick_member.participant_id = member.identity.participant_id;
  ASSERT_TRUE(ParseAnswerHeader(registry_->Disconnect(kick_member), h));
  EXPECT_TRUE(h.success);
  // Disconnecting the member leaves the master alone in the session.
  EXPECT_EQ(registry_->ParticipantCount(master.identity.session_number), 1u);
}

TEST_F(SessionRegistryTest, TheMastersLeaveEndsTheSessionForEveryone) {
  Registry();
  TestMember master = Create();
  TestMember member;
  ASSERT_EQ(JoinAs(member, master.identity.session_number, ""), "");
  const ParticipantKey member_key = Key(member);
  // The master's leave removes every participant and the session itself, and wakes the remaining
  // members so they see kGone.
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
  // The preconfigured session had no master until this first joiner, so its leave ends the
  // session.
  registry_->Leave(Key(first));  // the first joiner is its master
  TestMember again;
  ASSERT_EQ(JoinAs(again, 33333, ""), "");
  // It comes back fresh: the next joiner gets id 1 again and a new session key.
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
  // A password is set because a third participant cannot join without one.
  registry_->SetPassword(Key(master), "p");
  ASSERT_EQ(JoinAs(b, master.identity.session_number, "p"), "");
  const ParticipantKey b_key = Key(b);
  // Attached participants are never swept. Only `b` stays unattached.
  registry_->Attach(Key(master));
  registry_->Attach(Key(a));
  DrainEvents(master);
  clock_.Advance(60000);
  registry_->Sweep();
  // Exactly 60000 ms idle is not over the limit. Removal needs more than idle_timeout_ms, as the
  // sweep at 60001 ms shows.
  EXPECT_EQ(registry_->ParticipantCount(master.identity.session_number), 3u);  // not past the limit yet
  clock_.Advance(1);
  registry_->Sweep();
  EXPECT_EQ(registry_->ParticipantCount(master.identity.session_number), 2u);
  EXPECT_EQ(registry_->PollEvent(b_key).state, PollState::kGone);
  // The sweep removes `b` the way a leave would: it polls kGone and the master gets kind 3.
  EXPECT_EQ(DrainEvents(master), std::vector<std::int32_t>{3});
  registry_->Detach(Key(a));
  // Once detached, `a` is idle from its last activity, so 60001 ms later it is removed too. Only
  // the master, still attached, remains.
  clock_.Advance(60001);
  registry_->Sweep();
  EXPECT_EQ(registry_->ParticipantCount(master.identity.session_number), 1u);
}

TEST_F(SessionRegistryTest, QueuesAndBoardsTogetherStayWithinTheMemoryBudget) {
  RegistryLimits limits;
  limits.memory_budget = 100000;
  Registry(limits);
  TestMember master = Create();
  TestMember member;
  ASSERT_EQ(JoinAs(member, master.identity.session_number, ""), "");
  const Bytes piece(kBoardPieceMax, 1);
  AnswerHeader h;
  // The board upload declares 60000 bytes, and MemoryInUse below shows all 60000 counted at once,
  // though the piece covers less.
  ASSERT_TRUE(ParseAnswerHeader(registry_->BoardUpload(Key(master), {master.identity, "a", 60000, 0, 7000}, piece), h));
  EXPECT_TRUE(h.success) << h.error;
  ASSERT_TRUE(ParseAnswerHeader(registry_->BoardUpload(Key(member), {member.identity, "b", 50000, 0, 7000}, piece), h));
  // 60000 already counted plus another 50000 would pass the 100000 budget.
  EXPECT_EQ(h.error, "relay storage full");
  const auto from = static_cast<std::uint8_t>(master.identity.participant_id);
  const auto to = static_cast<std::uint8_t>(member.identity.participant_id);
  const Bytes big = test::MakeFrame(from, to, 1, Bytes(45000, 2));
  // A frame carries 26 bytes beyond its payload: 60000 + 45026 is more than 100000, so it
  // overflows the queue.
  EXPECT_EQ(registry_->SendFrames(Key(master), big).overflowed, 1u);  // 60,000 + 45,026 would pass it
  const Bytes small = test::MakeFrame(from, to, 2, Bytes(30000, 3));
  EXPECT_EQ(registry_->SendFrames(Key(master), small).delivered, 1u);
  // Memory in use is the board's 60000 plus the one queued frame.
  EXPECT_EQ(registry_->MemoryInUse(), 60000u + small.size());
  registry_->Leave(Key(member));  // its queue goes with it
  EXPECT_EQ(registry_->MemoryInUse(), 60000u);
  registry_->Leave(Key(master));  // the session ends, its board with it
  EXPECT_EQ(registry_->MemoryInUse(), 0u);
  // Both refusals above produce a single budget log line.
  EXPECT_EQ(LogLinesWith("memory budget"), 1u);
}

// A three-member session with a 65536-byte queue per reader. m_[0] is the master, and every member
// joined with "pw".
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
  // Frames carry participant ids as one byte, so ids are narrowed here.
  std::uint8_t Id(int i) { return static_cast<std::uint8_t>(m_[i].identity.participant_id); }
  Bytes Take(int i) {
    Bytes out;
    // The 1 << 20 byte limit is far above any queue here, so one call drains everything queued.
    registry_->TakeFrames(Key(m_[i]), 1 << 20, out);
    return out;
  }
  TestMember m_[3];
};

TEST_F(FrameRoutingTest, BroadcastGoesToEveryOtherAddressedOnlyToItsTarget) {
  // Target 255 means everyone else.
  const Bytes all = test::MakeFrame(Id(0), 255, 1, Bytes(8, 1));
  const Bytes to_two = test::MakeFrame(Id(0), Id(2), 2, Bytes(4, 2));
  Bytes batch = all;
  batch.insert(batch.end(), to_two.begin(), to_two.end());
  const ForwardStats stats = registry_->SendFrames(Key(m_[0]), batch);
  // The broadcast reaches two members and the addressed frame one, so 3 deliveries.
  EXPECT_EQ(stats.delivered, 3u);
  EXPECT_EQ(Take(1), all);
  EXPECT_EQ(Take(2), batch);  // unchanged, in arrival order
  // The sender never gets its own broadcast.
  EXPECT_TRUE(Take(0).empty());
}

TEST_F(FrameRoutingTest, AFrameWithAForeignSenderIsDropped) {
  // Sent on m_[0]'s key but naming m_[1] as sender, so it is dropped and counted as forged. The
  // honest frame behind it still goes out.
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
  // No participant has id 9 in this session.
  Bytes batch = test::MakeFrame(Id(0), 9, 1, {});
  const Bytes self = test::MakeFrame(Id(0), Id(0), 2, {});
  batch.insert(batch.end(), self.begin(), self.end());
  // One trailing byte that cannot form a frame sets `malformed`.
  batch.push_back('x');
  const ForwardStats stats = registry_->SendFrames(Key(m_[0]), batch);
  // Both the unknown target and the sender's own id are counted as unroutable.
  EXPECT_EQ(stats.unroutable, 2u);
  EXPECT_TRUE(stats.malformed);
  EXPECT_TRUE(Take(1).empty());
}

TEST_F(FrameRoutingTest, ASlowReadersQueueStopsAtItsCap) {
  const Bytes frame = test::MakeFrame(Id(0), Id(1), 1, Bytes(50000, 1));
  std::size_t overflowed = 0;
  // A frame of 50000 payload bytes fits the 65536-byte queue only once, so the next four overflow
  // while nobody reads.
  for (int i = 0; i < 5; ++i) overflowed += registry_->SendFrames(Key(m_[0]), frame).overflowed;
  EXPECT_EQ(overflowed, 4u);  // 64 KiB hold one such frame
  EXPECT_EQ(Take(1), frame);
  EXPECT_EQ(registry_->SendFrames(Key(m_[0]), frame).delivered, 1u);  // room again once read
}

// The master right follows the hand-over in the frames, and nothing else.
TEST_F(FrameRoutingTest, TheMasterRightMovesOnlyWithTheMastersOfferAndTheOffereesAcknowledgement) {
  struct Step {
    int from;
    int to;  // -1: everyone
    std::int32_t code;
    bool ack;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int master;  // afterwards
  };
  // Each case is a list of frames, from and to, and the member expected to hold the master right
  // afterwards. The right moves only when the master offers kBecomeMaster to one member and that
  // same member acknowledges it.
  const std::vector<Case> cases = {
      {"offer and acknowledgement", {{0, 1, kBecomeMaster, false}, {1, -1, kBecomeMaster, true}}, 1},
      {"acknowledgement without an offer", {{1, -1, kBecomeMaster, true}}, 0},
      {"offer by a non-master", {{2, 1, kBecomeMaster, false}, {1, -1, kBecomeMaster, true}}, 0},
      {"acknowledged by another", {{0, 1, kBecomeMaster, false}, {2, -1, kBecomeMaster, true}}, 0},
      {"another command acknowledged", {{0, 1, kBecomeMaster, false}, {1, -1, kAssignViewRole, true}}, 0},
      {"offer to everyone", {{0, -1, kBecomeMaster, false}, {1, -1, kBecomeMaster, true}}, 0},
      {"handed on twice",
       {{0, 1, kBecomeMaster, false},
        {1, -1, kBecomeMaster, true},
        {1, 2, kBecomeMaster, false},
        {2, -1, kBecomeMaster, true}},
       2},
      {"the old master's offer after the hand-over",
       {{0, 1, kBecomeMaster, false},
        {1, -1, kBecomeMaster, true},
        {0, 2, kBecomeMaster, false},
        {2, -1, kBecomeMaster, true}},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Re-running SetUp builds a new registry, so every case starts with m_[0] as master.
    SetUp();  // a fresh session, master m_[0]
    PayloadCodec codec;
    PayloadCodec::Key key{};
    // The commands are encoded with the session key the members received at join.
    std::copy(m_[0].session_key.begin(), m_[0].session_key.end(), key.begin());
    codec.SetSessionKey(key);
    std::uint32_t sequence = 0;
    for (const Step& step : c.steps) {
      // The acknowledgement is the same command with kAckFlag set.
      const Bytes command = codec.Encode(EncodeControlCommand({step.code, step.ack ? kAckFlag : 0}));
      const std::uint8_t target = step.to < 0 ? kTargetEveryone : Id(step.to);
      registry_->SendFrames(Key(m_[step.from]), test::MakeFrame(Id(step.from), target, ++sequence, command, 1));
    }
    ParticipantList list;
    ASSERT_TRUE(ParseParticipantList(registry_->ParticipantList(Key(m_[2])), list));
    for (const ParticipantRecord& record : list.records) {
      // Exactly one record, that of the expected master, carries the master flag.
      EXPECT_EQ(record.master, record.id == static_cast<std::int32_t>(Id(c.master))) << record.id;
    }
    for (int i = 0; i < 3; ++i) {
      AnswerHeader h;
      ASSERT_TRUE(ParseAnswerHeader(registry_->SetPassword(Key(m_[i]), "pw"), h));
      // Setting the password succeeds only for the member holding the master right, which confirms
      // the list.
      EXPECT_EQ(h.success, i == c.master) << i;
    }
    // A move tells everyone to fetch the list again (event 4).
    const std::vector<std::int32_t> events = DrainEvents(m_[0]);
    // Kind 4 appears in m_[0]'s queue exactly when the right left m_[0].
    EXPECT_EQ(std::count(events.begin(), events.end(), 4) > 0, c.master != 0);
    // Only the master's leave ends the session.
    registry_->Leave(Key(m_[0]));
    // When the right has moved, m_[0]'s leave is a plain member's leave and the session stays.
    EXPECT_EQ(registry_->SessionCount(), c.master == 0 ? 0u : 1u);
  }
}

}  // namespace
}  // namespace orv
