// The relay as a client meets it: a RelayServer in this process on
// 127.0.0.1 with ephemeral ports (so tests may run in parallel), spoken to
// over real sockets with the portable core's request builders.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "base/base64.h"
#include "relay_fakes.h"
#include "relay_server.h"
#include "relay_test_client.h"
#include "wire/payload_coding.h"
#include "wire/request_coding.h"

namespace orv {
namespace {

using test::TestConnection;
using test::TestMember;

// The relay listens on this address only. The second loopback address acts as a separate client
// host, which per-address limits and throttles count apart.
constexpr const char* kLoopback = "127.0.0.1";
constexpr const char* kSecondHost = "127.0.0.2";  // another host, as the relay sees it

// Each test runs its own RelayServer on a thread. The relay is driven by a manual clock and seeded
// randomness, so time passes only when a test advances it and sessions come out the same each run.
class RelayLoopbackTest : public ::testing::Test {
 protected:
  void StartRelay(RelayOptions options = {}) {
    // Port 0 lets the system pick free ports, read back through DirectPort and HttpPort, so tests
    // can run side by side. A 20 ms sweep keeps idle removal prompt, and the required version is
    // what the version request reports.
    options.address = kLoopback;
    options.direct_port = 0;
    options.http_port = 0;
    options.sweep_ms = 20;
    options.channel.required_version = "2.40";
    server_ = std::make_unique<RelayServer>(options, clock_, random_, nullptr);
    std::string error;
    ASSERT_TRUE(server_->Start(error)) << error;
    // Run blocks on this thread until TearDown calls Stop.
    thread_ = std::thread([this] { server_->Run(); });
  }
  void TearDown() override {
    // Stop comes before the join because the thread stays in Run until then. server_ is null when
    // a test never started the relay.
    if (server_) server_->Stop();
    if (thread_.joinable()) thread_.join();
  }

  TestConnection Connect() {
    TestConnection c;
    // A failed connect is recorded as a test failure, but the object is returned either way.
    EXPECT_TRUE(c.Connect(kLoopback, server_->DirectPort()));
    return c;
  }
  // One request and its answer on a new direct connection.
  Bytes Ask(ByteView request, std::size_t answer_size) {
    TestConnection c = Connect();
    // Each Ask opens a new connection, so the relay sees the request from a connection nothing
    // else has used.
    return c.Exchange(request, answer_size).value_or(Bytes{});
  }
  // A coded request under the member's session key, as the client sends it.
  Bytes AskCoded(const TestMember& m, ByteView plain, std::size_t answer_size) {
    return Coded(m, plain, answer_size, [this](ByteView r, std::size_t n) { return Ask(r, n); });
  }
  // Codes the request as the client does, sends it with `ask`, decodes the answer.
  template <typename AskFn>
  Bytes Coded(const TestMember& m, ByteView plain, std::size_t answer_size, AskFn ask) {
    // The codec is given m's key on every call because tests code requests for different members
    // in turn. The same key then decodes the answer.
    UseKeyOf(m);
    // The encoder receives the plain answer size and returns the coded answer length the relay
    // will send back.
    const std::optional<RelayRequest> coded = EncodeRequest(plain, static_cast<std::int32_t>(answer_size));
    return DecodeAnswer(ask(coded->bytes, static_cast<std::size_t>(coded->answer_length)));
  }
  void UseKeyOf(const TestMember& m) {
    PayloadCodec::Key key;
    // The member's session key, set when its join was accepted, is copied into the codec's
    // fixed-size key.
    std::copy(m.session_key.begin(), m.session_key.end(), key.begin());
    SessionCodec().SetSessionKey(key);
  }
  TestMember CreateSession(std::string_view password = "") {
    TestMember m;
    // A create request with session number 0 starts a new session. The incremented seed_ makes
    // every join request differ.
    EXPECT_TRUE(test::AcceptJoinAnswer(
        Ask(BuildCreateRequest(test::MakeJoinRequest(m, 0, "master", password, ++seed_)), kJoinAnswerSize), m));
    return m;
  }
  std::string Join(TestMember& m, std::uint32_t session, std::string_view password) {
    // The error starts as "no answer", so a join that gets no reply fails with that text. On
    // success it ends as the empty string the tests compare with.
    std::string error = "no answer";
    test::AcceptJoinAnswer(
        Ask(BuildJoinRequest(test::MakeJoinRequest(m, session, "member", password, ++seed_)), kJoinAnswerSize), m,
        &error);
    return error;
  }
  // Opens the member's frame stream on a connection of its own.
  TestConnection OpenStream(const TestMember& m) {
    TestConnection c = Connect();
    // The kReadFrames header makes this connection the member's frame stream, and frames for the
    // member then arrive on it without further requests.
    EXPECT_TRUE(c.Send(BuildHeaderRequest(SessionOp::kReadFrames, m.identity)));
    return c;
  }
  Bytes SendBatch(const TestMember& m, ByteView batch) {
    // The header announces the batch length and the frames follow in the same request. The short
    // reply only acknowledges the batch.
    Bytes request = BuildSendFramesHeader({m.identity, static_cast<std::int32_t>(batch.size())});
    request.insert(request.end(), batch.begin(), batch.end());
    return Ask(request, kSendFramesReplySize);
  }
  // A relay holding event waits for `event_hold_ms`, with a session of two.
  void StartWithTwo(std::uint32_t event_hold_ms, TestMember& master, TestMember& member) {
    // Only the event hold differs from the defaults.
    RelayOptions options;
    options.net.event_hold_ms = event_hold_ms;
    StartRelay(options);
    master = CreateSession();
    ASSERT_EQ(Join(member, master.identity.session_number, ""), "");
  }
  // The participant id as one byte, the form passed to MakeFrame as sender and target.
  std::uint8_t Id(const TestMember& m) { return static_cast<std::uint8_t>(m.identity.participant_id); }

  // The relay reads time from this clock, so idle time passes only through Advance.
  ManualClock clock_;
  test::SeededRandom random_{99};
  std::unique_ptr<RelayServer> server_;
  std::thread thread_;
  // Incremented for each join request built.
  std::uint64_t seed_ = 0;
};

TEST_F(RelayLoopbackTest, CreateJoinAndTheJoinEventOverTheDirectPort) {
  StartRelay();
  TestMember master = CreateSession();
  // The event wait goes out before the join, so the relay holds it and answers it with the join.
  TestConnection events = Connect();
  ASSERT_TRUE(events.Send(BuildHeaderRequest(SessionOp::kWaitEvent, master.identity)));
  TestMember member;
  ASSERT_EQ(Join(member, master.identity.session_number, ""), "");
  EXPECT_EQ(member.session_key, master.session_key);
  EventAnswer event;
  // Kind 1 carries the joiner's name as its text.
  ASSERT_TRUE(ParseEventAnswer(events.Receive(kEventAnswerSize).value_or(Bytes{}), event));
  EXPECT_EQ(event.kind, 1);
  EXPECT_EQ(event.text, "member");

  ClientList clients;
  // Asked under the member's identity, the client list counts both master and member.
  ASSERT_TRUE(ParseClientList(Ask(BuildHeaderRequest(SessionOp::kClientList, member.identity), kClientListAnswerSize),
                              clients));
  EXPECT_EQ(clients.count, 2);
  TextAnswer version;
  // The version request needs only the session number and answers with the version set in
  // StartRelay.
  ASSERT_TRUE(ParseTextAnswer(Ask(BuildVersionRequest(master.identity.session_number), kTextAnswerSize), version));
  EXPECT_EQ(version.text, "2.40");
}

TEST_F(RelayLoopbackTest, JoinWithRightAndWrongPassword) {
  StartRelay();
  TestMember master = CreateSession("secret");
  TestMember a, b;
  EXPECT_EQ(Join(a, master.identity.session_number, "guess"), "bad password");
  EXPECT_EQ(Join(b, master.identity.session_number, "secret"), "");
  // Session 12 is expected to name no session here, which gives a different error from a wrong
  // password.
  EXPECT_EQ(Join(a, 12, ""), "invalid session id");
}

TEST_F(RelayLoopbackTest, ThreeParticipantsExchangeFramesAndAForgedSenderIsDropped) {
  StartRelay();
  TestMember m[3];
  m[0] = CreateSession("pw");
  ASSERT_EQ(Join(m[1], m[0].identity.session_number, "pw"), "");
  ASSERT_EQ(Join(m[2], m[0].identity.session_number, "pw"), "");
  // Every member opens its frame stream before any frame is sent.
  TestConnection streams[3] = {OpenStream(m[0]), OpenStream(m[1]), OpenStream(m[2])};

  // Target 255 reaches every other participant but not the sender, as the final check on the
  // master's stream confirms.
  const Bytes hello = test::MakeFrame(Id(m[0]), 255, 1, Bytes(100, 0x11));
  EXPECT_EQ(SendBatch(m[0], hello).size(), 4u);
  EXPECT_EQ(streams[1].Receive(hello.size()), hello);
  EXPECT_EQ(streams[2].Receive(hello.size()), hello);

  // m[1] sends a frame that claims m[0] as sender. Only that frame is dropped: the genuine frame
  // after it in the same batch is still forwarded, so m[2]'s stream starts with to_two.
  const Bytes forged = test::MakeFrame(Id(m[0]), Id(m[2]), 7, Bytes(8, 0x66));
  const Bytes to_two = test::MakeFrame(Id(m[1]), Id(m[2]), 1, Bytes(40, 0x22));
  Bytes batch = forged;
  batch.insert(batch.end(), to_two.begin(), to_two.end());
  SendBatch(m[1], batch);
  EXPECT_EQ(streams[2].Receive(to_two.size()), to_two);  // the forged frame never arrives

  const Bytes back = test::MakeFrame(Id(m[2]), 255, 1, Bytes(4, 0x33));
  SendBatch(m[2], back);
  EXPECT_EQ(streams[0].Receive(back.size()), back);
  EXPECT_EQ(streams[1].Receive(back.size()), back);
  // A brief wait for up to 64 bytes finds nothing: the master received back and neither the forged
  // frame nor to_two.
  EXPECT_TRUE(streams[0].ReceiveSome(64, 100).empty());  // nothing else for the master
}

TEST_F(RelayLoopbackTest, AParticipantWithoutConnectionsTimesOut) {
  RelayOptions options;
  // The idle limit is 60,000 ms of clock time, and the event hold is long enough that the held
  // wait can end only through an event.
  options.limits.idle_timeout_ms = 60000;
  options.net.event_hold_ms = 600000;
  StartRelay(options);
  TestMember master = CreateSession();
  TestMember member;
  ASSERT_EQ(Join(member, master.identity.session_number, ""), "");
  TestConnection events = Connect();
  EventAnswer event;
  AnswerHeader h;
  ASSERT_TRUE(events.Send(BuildHeaderRequest(SessionOp::kWaitEvent, master.identity)));
  ASSERT_TRUE(ParseEventAnswer(events.Receive(kEventAnswerSize).value_or(Bytes{}), event));
  ASSERT_EQ(event.kind, 1);
  // After 40,000 ms the master's keep-alive renews it. Then 20,001 ms more puts the member at
  // 60,001 ms of silence, past the 60,000 limit, while the master is at 20,001.
  clock_.Advance(40000);
  ASSERT_TRUE(ParseAnswerHeader(Ask(BuildHeaderRequest(SessionOp::kKeepAlive, master.identity), 72), h));
  ASSERT_TRUE(h.success);
  ASSERT_TRUE(events.Send(BuildHeaderRequest(SessionOp::kWaitEvent, master.identity)));
  clock_.Advance(20001);  // only the member has been silent for longer than the limit
  ASSERT_TRUE(ParseEventAnswer(events.Receive(kEventAnswerSize).value_or(Bytes{}), event));
  // Kind 3 follows the member's removal, which leaves one participant. The removed member's
  // keep-alive then fails.
  EXPECT_EQ(event.kind, 3);
  EXPECT_EQ(server_->Registry().ParticipantCount(master.identity.session_number), 1u);
  ASSERT_TRUE(ParseAnswerHeader(Ask(BuildHeaderRequest(SessionOp::kKeepAlive, member.identity), 72), h));
  EXPECT_FALSE(h.success);
}

TEST_F(RelayLoopbackTest, AHeldEventWaitWithoutEventsEndsWithAnEmptyEvent) {
  TestMember master, member;
  // A 200 ms hold lets the wait end quickly with no event at all.
  StartWithTwo(200, master, member);
  EventAnswer event;
  ASSERT_TRUE(ParseEventAnswer(Ask(BuildHeaderRequest(SessionOp::kWaitEvent, member.identity), 108), event));
  EXPECT_TRUE(event.header.success);
  EXPECT_EQ(event.kind, 0);  // nothing happened: the client simply asks again
}

TEST_F(RelayLoopbackTest, AHeldEventWaitFailsWhenTheSessionEnds) {
  TestMember master, member;
  // With a 600,000 ms hold, only the master's leave can end the wait early. The leave ends the
  // session, so the held answer reports failure.
  StartWithTwo(600000, master, member);
  EventAnswer event;
  TestConnection held = Connect();
  ASSERT_TRUE(held.Send(BuildHeaderRequest(SessionOp::kWaitEvent, member.identity)));
  Ask(BuildHeaderRequest(SessionOp::kLeave, master.identity), 72);
  ASSERT_TRUE(ParseEventAnswer(held.Receive(kEventAnswerSize).value_or(Bytes{}), event));
  EXPECT_FALSE(event.header.success);
}

TEST_F(RelayLoopbackTest, CodedRequestsOverTheDirectPort) {
  StartRelay();
  TestMember master = CreateSession();
  AnswerHeader h;
  // The alias request is coded under the session key. Its identity carries the session number, 0
  // and participant 1, as the client sends it.
  ASSERT_TRUE(ParseAnswerHeader(
      AskCoded(master, BuildAliasRoleRequest({{master.identity.session_number, 0, 1}, "Boss", false, -1}), 72), h));
  EXPECT_TRUE(h.success);
  ParticipantList list;
  ASSERT_TRUE(ParseParticipantList(
      Ask(BuildHeaderRequest(SessionOp::kParticipantList, master.identity), kParticipantListAnswerSize), list));
  ASSERT_EQ(list.records.size(), 1u);
  EXPECT_EQ(list.records[0].name, "Boss");
  EXPECT_EQ(list.records[0].direction, 0);
  // After the coded password change, a join with any other password is refused and "new" is
  // admitted.
  ASSERT_TRUE(ParseAnswerHeader(
      AskCoded(master, BuildSetPasswordRequest({{master.identity.session_number, 0, 1}, "new"}), 72), h));
  TestMember late;
  EXPECT_EQ(Join(late, master.identity.session_number, "old"), "bad password");
  EXPECT_EQ(Join(late, master.identity.session_number, "new"), "");
}

TEST_F(RelayLoopbackTest, AMemberCannotForgeTheMastersPasswordChangeBoardRemovalOrRename) {
  StartRelay();
  // Both on one address, as behind one office's router, each on its own connection.
  TestConnection master_link = Connect();
  TestConnection member_link = Connect();
  // on(link) returns a send function bound to that connection, so joins and coded requests can use
  // a fixed connection. The link must outlive that function, which holds it by reference.
  auto on = [](TestConnection& link) {
    return [&link](ByteView request, std::size_t size) { return link.Exchange(request, size).value_or(Bytes{}); };
  };
  TestMember master, member;
  ASSERT_TRUE(test::AcceptJoinAnswer(
      on(master_link)(BuildCreateRequest(test::MakeJoinRequest(master, 0, "master", "", ++seed_)), kJoinAnswerSize),
      master));
  const std::uint32_t n = master.identity.session_number;
  ASSERT_TRUE(test::AcceptJoinAnswer(
      on(member_link)(BuildJoinRequest(test::MakeJoinRequest(member, n, "member", "", ++seed_)), kJoinAnswerSize),
      member));
  // The master stores a 4-byte file in one piece, appended after the request header.
  Bytes upload = BuildBoardUploadRequest({master.identity, "plan.txt", 4, 0, 4});
  upload.insert(upload.end(), {1, 2, 3, 4});
  AnswerHeader h;
  ASSERT_TRUE(ParseAnswerHeader(on(master_link)(upload, 72), h) && h.success);

  // as_master carries the master's participant id with 0 as second number. board_forge pairs the
  // member's own second number with the master's id.
  const SessionIdentity as_master{n, 0, master.identity.participant_id};  // as the client sends them
  const SessionIdentity board_forge{n, member.identity.second_number, master.identity.participant_id};
  const Bytes forgeries[] = {
      BuildSetPasswordRequest({as_master, "mine"}),
      BuildAliasRoleRequest({as_master, "Mallory", false, -1}),
      BuildBoardRemoveRequest({board_forge, "plan.txt"}),
  };
  // Each forgery is coded under the member's key and sent twice, on the member's connection and on
  // a new one, and both attempts must fail.
  for (const Bytes& forged : forgeries) {
    ASSERT_TRUE(ParseAnswerHeader(Coded(member, forged, 72, on(member_link)), h));
    // forged[0] is the request's first byte, printed to tell which forgery got through.
    EXPECT_FALSE(h.success) << "on the member's connection: op " << forged[0];
    ASSERT_TRUE(ParseAnswerHeader(AskCoded(member, forged, 72), h));
    EXPECT_FALSE(h.success) << "on a new connection: op " << forged[0];
  }
  ParticipantList list;
  ASSERT_TRUE(ParseParticipantList(
      on(master_link)(BuildHeaderRequest(SessionOp::kParticipantList, master.identity), kParticipantListAnswerSize),
      list));
  // The master's alias and the board file are unchanged by the forgeries.
  EXPECT_EQ(list.records.at(0).name, "master");
  BoardListAnswer board;
  ASSERT_TRUE(ParseBoardListAnswer(
      on(master_link)(BuildHeaderRequest(SessionOp::kFileBoardList, master.identity), kBoardListAnswerSize), board));
  EXPECT_EQ(board.listing, "plan.txt:4;");

  // The master's own requests on its own connection still work.
  ASSERT_TRUE(ParseAnswerHeader(Coded(master, BuildSetPasswordRequest({as_master, "real"}), 72, on(master_link)), h));
  EXPECT_TRUE(h.success) << h.error;
  TestMember late;
  // A join with "mine" fails and one with "real" succeeds, so the member's password change never
  // took effect.
  EXPECT_EQ(Join(late, n, "mine"), "bad password");
  EXPECT_EQ(Join(late, n, "real"), "");
  ASSERT_TRUE(
      ParseAnswerHeader(Coded(master, BuildBoardRemoveRequest({master.identity, "plan.txt"}), 72, on(master_link)), h));
  EXPECT_TRUE(h.success) << h.error;
}

TEST_F(RelayLoopbackTest, FailedJoinsSlowDownUntilTheRightPasswordMustWaitToo) {
  StartRelay();
  TestMember master = CreateSession("right");
  const std::uint32_t n = master.identity.session_number;
  TestMember guesser;
  // The default throttle allows this many failed joins from one address.
  const std::uint32_t free_failures = RegistryLimits{}.address_throttle.free_failures;
  for (std::uint32_t i = 0; i < free_failures; ++i) {
    EXPECT_EQ(Join(guesser, n, "guess" + std::to_string(i)), "bad password");
  }
  // Once they are spent, even the right password is refused from this address.
  EXPECT_EQ(Join(guesser, n, "right"), "too many failed joins, try again later");
  // Another host joins meanwhile.
  TestConnection elsewhere;
  // A connection from the second address is throttled apart and joins with the right password.
  ASSERT_TRUE(elsewhere.Connect(kLoopback, server_->DirectPort(), kSecondHost));
  TestMember other;
  EXPECT_TRUE(test::AcceptJoinAnswer(
      elsewhere.Exchange(BuildJoinRequest(test::MakeJoinRequest(other, n, "o", "right", ++seed_)), kJoinAnswerSize)
          .value_or(Bytes{}),
      other));
}

TEST_F(RelayLoopbackTest, CreatingSessionsUntilRefusedStaysWithinTheLimitsAndTheBudget) {
  RelayOptions options;
  // Eight sessions per address and a 1 MiB (1,048,576-byte) memory budget.
  options.limits.sessions_per_address = 8;
  options.limits.memory_budget = 1u << 20;
  StartRelay(options);
  std::vector<TestMember> masters;
  std::string error;
  // Up to 100 creates are tried, stopping at the first refusal, which must be the per-address
  // limit after exactly eight sessions.
  while (masters.size() < 100) {
    TestMember m;
    error = "no answer";
    if (!test::AcceptJoinAnswer(Ask(BuildCreateRequest(test::MakeJoinRequest(m, 0, "m", "", ++seed_)), kJoinAnswerSize),
                                m, &error)) {
      break;
    }
    masters.push_back(m);
  }
  EXPECT_EQ(error, "too many sessions from this address");
  EXPECT_EQ(masters.size(), 8u);
  // Each session announces a 300,000-byte board file until the budget refuses.
  std::size_t refused = 0;
  for (const TestMember& m : masters) {
    // Each upload announces 300,000 bytes but sends only one. Three files take 900,000 bytes,
    // while a fourth would reach 1,200,000, over 1,048,576.
    Bytes upload = BuildBoardUploadRequest({m.identity, "big.bin", 300000, 0, 1});
    upload.push_back(7);
    AnswerHeader h;
    ASSERT_TRUE(ParseAnswerHeader(Ask(upload, 72), h));
    if (!h.success) {
      EXPECT_EQ(h.error, "relay storage full");
      ++refused;
    }
  }
  EXPECT_EQ(refused, masters.size() - 3);  // three fit in 1 MiB
  // Whatever was accepted keeps the relay's memory use within the budget.
  EXPECT_LE(server_->Registry().MemoryInUse(), options.limits.memory_budget);
  // Another address still creates sessions.
  TestConnection elsewhere;
  // A session from another address is still created despite the exhausted board budget.
  ASSERT_TRUE(elsewhere.Connect(kLoopback, server_->DirectPort(), kSecondHost));
  TestMember other;
  EXPECT_TRUE(test::AcceptJoinAnswer(
      elsewhere.Exchange(BuildCreateRequest(test::MakeJoinRequest(other, 0, "o", "", ++seed_)), kJoinAnswerSize)
          .value_or(Bytes{}),
      other));
}

TEST_F(RelayLoopbackTest, ConnectionsBeyondTheLimitPerAddressAreClosedAtOnce) {
  RelayOptions options;
  options.net.max_connections_per_address = 2;
  StartRelay(options);
  TestConnection a = Connect(), b = Connect();
  // A Prepare exchange on each connection makes sure the relay has accepted and counted both
  // before the third connects.
  ASSERT_TRUE(a.Exchange(BuildPrepareRequest(), 72));  // both counted by now
  ASSERT_TRUE(b.Exchange(BuildPrepareRequest(), 72));
  TestConnection c = Connect();
  // The third connection is closed without any request, within 5 s.
  EXPECT_TRUE(c.ClosedByPeer(5000));
  TestConnection elsewhere;
  ASSERT_TRUE(elsewhere.Connect(kLoopback, server_->DirectPort(), kSecondHost));
  // The other address has its own count and is still served.
  EXPECT_TRUE(elsewhere.Exchange(BuildPrepareRequest(), 72));
  a.Close();
  TestConnection again;
  // Closing a frees a slot only once the relay sees the close, so new connections are tried up to
  // 50 times until one gets an answer.
  for (int i = 0; i < 50 && !again.IsOpen(); ++i) {  // the relay notices a's close on its own schedule
    TestConnection d = Connect();
    if (d.Exchange(BuildPrepareRequest(), 72)) again = std::move(d);
  }
  EXPECT_TRUE(again.IsOpen());
}

TEST_F(RelayLoopbackTest, AFrameStreamWhoseReaderStopsReadingIsClosedAtTheWriteDeadline) {
  RelayOptions options;
  // A 200 ms write timeout bounds how long the relay waits on a reader that has stopped.
  options.net.write_timeout_ms = 200;
  StartRelay(options);
  TestMember master = CreateSession();
  const std::uint32_t n = master.identity.session_number;
  TestMember member;
  ASSERT_EQ(Join(member, n, ""), "");
  // Both streams attached (each has delivered a frame): the relay keeps
  // attached participants however long they are silent.
  TestConnection master_stream = OpenStream(master);
  TestConnection stalled = OpenStream(member);
  const Bytes to_member = test::MakeFrame(Id(master), Id(member), 1, Bytes(16, 1));
  const Bytes to_master = test::MakeFrame(Id(member), Id(master), 1, Bytes(16, 2));
  SendBatch(master, to_member);
  SendBatch(member, to_master);
  ASSERT_EQ(stalled.Receive(to_member.size()), to_member);
  ASSERT_EQ(master_stream.Receive(to_master.size()), to_master);

  // The member reads no more; the master keeps sending until the relay has
  // given up on the member's stream and the sweep has removed the member
  // (each round is past the idle time: only an attached stream keeps it).
  Bytes batch;
  // Five frames with 50,000-byte bodies make each batch about a quarter megabyte, enough to fill
  // the buffers of a stalled reader.
  for (std::uint32_t i = 0; i < 5; ++i) {
    const Bytes frame = test::MakeFrame(Id(master), Id(member), 2 + i, Bytes(50000, 3));
    batch.insert(batch.end(), frame.begin(), frame.end());
  }
  // Each round moves the clock past the default idle timeout and sends again. The loop ends when
  // the member is removed or after 5000 rounds.
  for (int i = 0; i < 5000 && server_->Registry().ParticipantCount(n) == 2; ++i) {
    clock_.Advance(RegistryLimits{}.idle_timeout_ms + 1);
    SendBatch(master, batch);
  }
  EXPECT_EQ(server_->Registry().ParticipantCount(n), 1u);
}

// The kernel's table of TCP sockets says which timer runs on each: "02" in
// the timer column is the keep-alive timer, which runs on an idle connection
// only when SO_KEEPALIVE is on. Returns the column of the relay's end of the
// connection from `client_port` to `server_port`, or "" when not found.
std::string RelayEndTimer(std::uint16_t server_port, std::uint16_t client_port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  // After the heading, the columns are slot, local address, remote address, state, queues and
  // timer. Addresses end in ":PORT", with the port as four uppercase hex digits, matching how
  // local and remote are formatted.
  std::getline(table, line);  // the heading
  char local[16], remote[16];
  std::snprintf(local, sizeof local, ":%04X", server_port);
  std::snprintf(remote, sizeof remote, ":%04X", client_port);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local_address, remote_address, state, queues, timer;
    fields >> slot >> local_address >> remote_address >> state >> queues >> timer;
    // The relay's end has the server port as its local address, while the client's end, with the
    // ports swapped, does not match. Only the first two characters, the timer kind, are returned.
    if (local_address.ends_with(local) && remote_address.ends_with(remote)) return timer.substr(0, 2);
  }
  return "";
}

TEST_F(RelayLoopbackTest, BothPortsKeepTheirConnectionsAliveAtTheTcpLevel) {
  StartRelay();
  TestConnection direct = Connect();
  // The Prepare exchange proves the direct connection was accepted.
  ASSERT_TRUE(direct.Exchange(BuildPrepareRequest(), 72));
  TestConnection http;
  ASSERT_TRUE(http.Connect(kLoopback, server_->HttpPort()));
  const std::string ask = "GET /nothing-here HTTP/1.1\r\nHost: relay\r\n\r\n";
  ASSERT_TRUE(http.Send(Bytes(ask.begin(), ask.end())));
  // Any answer to an unknown path shows the HTTP side accepted the connection.
  ASSERT_FALSE(http.ReceiveSome(4096, 5000).empty());  // the 404 came: the relay has the connection
  for (const auto& [port, client] :
       {std::pair{server_->DirectPort(), &direct}, std::pair{server_->HttpPort(), &http}}) {
    std::string timer;
    // Acknowledged and idle, the relay's end runs its keep-alive timer.
    for (int i = 0; i < 100 && (timer = RelayEndTimer(port, client->LocalPort())) != "02"; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(timer, "02") << "port " << port;
  }
}

TEST_F(RelayLoopbackTest, FileBoardRoundTripAndItsEvents) {
  StartRelay();
  TestMember master = CreateSession();
  TestMember member;
  ASSERT_EQ(Join(member, master.identity.session_number, ""), "");
  // The payload is coded with the session key, which the member shares with the master.
  UseKeyOf(member);
  Bytes content(13000);
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 7);
  const Bytes stored = EncodePayload(content);  // what the uploader puts on the board
  // The coded form is 8 bytes longer than the 13,000-byte content, and the relay stores and lists
  // it unchanged.
  ASSERT_EQ(stored.size(), 13008u);
  // Pieces of at most kBoardPieceMax follow each other at consecutive offsets, the last one
  // shorter, as the board requires.
  for (std::size_t offset = 0; offset < stored.size(); offset += kBoardPieceMax) {
    const std::size_t length = std::min(kBoardPieceMax, stored.size() - offset);
    Bytes request = BuildBoardUploadRequest({member.identity, "report.pdf", static_cast<std::int32_t>(stored.size()),
                                             static_cast<std::int32_t>(offset), static_cast<std::int32_t>(length)});
    request.insert(request.end(), stored.begin() + offset, stored.begin() + offset + length);
    AnswerHeader h;
    ASSERT_TRUE(ParseAnswerHeader(Ask(request, 72), h));
    ASSERT_TRUE(h.success) << h.error;
  }
  BoardListAnswer listing;
  ASSERT_TRUE(ParseBoardListAnswer(Ask(BuildHeaderRequest(SessionOp::kFileBoardList, master.identity), 7072), listing));
  EXPECT_EQ(listing.listing, "report.pdf:13008;");

  Bytes downloaded;
  // total starts at 1 only to enter the loop. Each answer supplies the real total, and the offset
  // advances by the piece received until it reaches that total.
  for (std::int32_t offset = 0, total = 1; offset < total;) {
    BoardDownloadAnswer piece;
    ASSERT_TRUE(ParseBoardDownloadAnswer(
        Ask(BuildBoardDownloadRequest({master.identity, "report.pdf", offset}), kBoardDownloadAnswerSize), piece));
    ASSERT_TRUE(piece.header.success);
    total = piece.total;
    downloaded.insert(downloaded.end(), piece.piece.begin(), piece.piece.end());
    offset += static_cast<std::int32_t>(piece.piece.size());
  }
  // Decoding the joined pieces with the session key gives back the original content.
  EXPECT_EQ(DecodePayload(downloaded), content);

  AnswerHeader h;
  ASSERT_TRUE(ParseAnswerHeader(AskCoded(member, BuildBoardRemoveRequest({member.identity, "report.pdf"}), 72), h));
  // The member's removal is refused, and the master's succeeds.
  EXPECT_EQ(h.error, "master only");
  ASSERT_TRUE(ParseAnswerHeader(AskCoded(master, BuildBoardRemoveRequest({master.identity, "report.pdf"}), 72), h));
  EXPECT_TRUE(h.success);
  EventAnswer event;
  // The member's next event wait reports kind 5 after the removal.
  ASSERT_TRUE(ParseEventAnswer(Ask(BuildHeaderRequest(SessionOp::kWaitEvent, member.identity), 108), event));
  EXPECT_EQ(event.kind, 5);
}

TEST_F(RelayLoopbackTest, GarbageClosesOnlyItsOwnConnection) {
  StartRelay();
  TestConnection bad = Connect();
  // Bytes that form no valid request close the connection.
  ASSERT_TRUE(bad.Send(Bytes{0x63, 0, 0, 0, 1, 2, 3}));
  EXPECT_TRUE(bad.ClosedByPeer(5000));
  TestConnection huge = Connect();
  // A batch header announcing 0x7FFFFFFF bytes closes its connection instead of being waited on.
  ASSERT_TRUE(huge.Send(BuildSendFramesHeader({{}, 0x7FFFFFFF})));
  EXPECT_TRUE(huge.ClosedByPeer(5000));
  // A new connection still gets a full answer header after both closes.
  EXPECT_EQ(Ask(BuildPrepareRequest(), kAnswerHeaderSize).size(), 72u);
}

class RelayHttpTest : public RelayLoopbackTest {
 protected:
  // Makes one call to the HTTP port with a 10 s timeout. from sets the client's source address and
  // is empty for the default.
  std::optional<test::HttpResult> Http(std::string_view method, std::string_view target, std::string_view body = {},
                                       std::string_view from = {}) {
    return test::HttpCall(kLoopback, server_->HttpPort(), method, target, body, 10000, from);
  }
  // A request-channel exchange over HTTP: POST, base64 answer of the exact size.
  Bytes HttpAsk(ByteView request, std::size_t answer_size, ByteView extra = {}, std::string_view from = {}) {
    // The request travels in the target path, and extra, such as a board piece, is the POST body.
    // The answer comes back base64 in the body, and a failed or non-200 call gives empty bytes.
    auto result = Http("POST", test::TunnelTarget(request), std::string(extra.begin(), extra.end()), from);
    if (!result || result->status != 200) return {};
    Bytes answer = Base64Decode(result->body);
    EXPECT_EQ(answer.size(), answer_size);
    return answer;
  }
  Bytes HttpAskCoded(const TestMember& m, ByteView plain, std::size_t answer_size, std::string_view from = {}) {
    // Works as AskCoded, but the coded request goes over HTTP from the given host.
    return Coded(m, plain, answer_size, [this, from](ByteView r, std::size_t n) { return HttpAsk(r, n, {}, from); });
  }
  bool Succeeded(ByteView answer) {
    AnswerHeader h;
    // True only when the answer parses and reports success.
    return ParseAnswerHeader(answer, h) && h.success;
  }
};

TEST_F(RelayHttpTest, EveryRequestKindThroughTheTunnel) {
  RelayOptions options;
  // A 300 ms stream hold lets the empty frame read below return soon. The server value "rect" is
  // what the value request must read back.
  options.net.stream_hold_ms = 300;
  options.channel.server_values["rect"] = "1,2";
  StartRelay(options);
  TestMember master;
  ASSERT_TRUE(test::AcceptJoinAnswer(
      HttpAsk(BuildCreateRequest(test::MakeJoinRequest(master, 0, "m", "", 1)), kJoinAnswerSize), master));
  // The member's requests come from a host of its own: requests without a
  // token are taken only from where their participant has proven itself.
  TestMember member;
  ASSERT_TRUE(test::AcceptJoinAnswer(
      HttpAsk(BuildJoinRequest(test::MakeJoinRequest(member, master.identity.session_number, "v", "", 2)),
              kJoinAnswerSize, {}, kSecondHost),
      member));
  const SessionIdentity& me = member.identity;
  // Prepare and the version request name no participant, so they are sent from the default host.
  EXPECT_TRUE(Succeeded(HttpAsk(BuildPrepareRequest(), 72)));
  EXPECT_TRUE(Succeeded(HttpAsk(BuildHeaderRequest(SessionOp::kKeepAlive, me), 72, {}, kSecondHost)));
  EXPECT_TRUE(
      Succeeded(HttpAsk(BuildHeaderRequest(SessionOp::kClientList, me), kClientListAnswerSize, {}, kSecondHost)));
  EXPECT_TRUE(Succeeded(
      HttpAsk(BuildHeaderRequest(SessionOp::kParticipantList, me), kParticipantListAnswerSize, {}, kSecondHost)));
  EXPECT_TRUE(Succeeded(HttpAsk(BuildVersionRequest(me.session_number), kTextAnswerSize)));
  EXPECT_TRUE(Succeeded(HttpAskCoded(member, BuildAliasRoleRequest({me, "v", true, 0}), 72, kSecondHost)));
  TextAnswer value;
  ASSERT_TRUE(ParseTextAnswer(HttpAskCoded(member, BuildServerValueRequest({me, "rect"}), kTextAnswerSize, kSecondHost),
                              value));
  EXPECT_EQ(value.text, "1,2");
  EXPECT_TRUE(Succeeded(HttpAskCoded(member, BuildReportInfoRequest({me, 2, "info"}), 72, kSecondHost)));
  // The master's coded requests come from the default host, where it joined.
  EXPECT_TRUE(Succeeded(HttpAskCoded(master, BuildSetPasswordRequest({master.identity, "pw"}), 72)));

  // Events: the master's held POST sees the alias change as kind 4.
  EventAnswer event;
  // The member's join is queued before the alias change, so it comes first.
  ASSERT_TRUE(ParseEventAnswer(HttpAsk(BuildHeaderRequest(SessionOp::kWaitEvent, master.identity), 108), event));
  EXPECT_EQ(event.kind, 1);
  ASSERT_TRUE(ParseEventAnswer(HttpAsk(BuildHeaderRequest(SessionOp::kWaitEvent, master.identity), 108), event));
  EXPECT_EQ(event.kind, 4);

  // Frames: a POST batch, then the reader's GET.
  const Bytes frame = test::MakeFrame(Id(master), 255, 1, Bytes(64, 5));
  // The frame header is coded in the target, and the frame bytes are the POST body.
  const auto posted = Http(
      "POST", test::TunnelTarget(BuildSendFramesHeader({master.identity, static_cast<std::int32_t>(frame.size())})),
      std::string(frame.begin(), frame.end()));
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 200);
  // The member's GET returns the broadcast frame as the raw body, not base64.
  const auto got = Http("GET", test::TunnelTarget(BuildHeaderRequest(SessionOp::kReadFrames, me)), {}, kSecondHost);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(Bytes(got->body.begin(), got->body.end()), frame);
  const auto empty = Http("GET", test::TunnelTarget(BuildHeaderRequest(SessionOp::kReadFrames, me)), {}, kSecondHost);
  ASSERT_TRUE(empty);  // held, then answered empty
  EXPECT_EQ(empty->status, 200);
  EXPECT_TRUE(empty->body.empty());

  // The file board over HTTP: the piece is the POST body.
  const Bytes piece(100, 9);
  EXPECT_TRUE(Succeeded(HttpAsk(BuildBoardUploadRequest({me, "a.bin", 100, 0, 100}), 72, piece, kSecondHost)));
  BoardListAnswer listing;
  ASSERT_TRUE(
      ParseBoardListAnswer(HttpAsk(BuildHeaderRequest(SessionOp::kFileBoardList, me), 7072, {}, kSecondHost), listing));
  EXPECT_EQ(listing.listing, "a.bin:100;");
  BoardDownloadAnswer down;
  ASSERT_TRUE(
      ParseBoardDownloadAnswer(HttpAsk(BuildBoardDownloadRequest({me, "a.bin", 0}), 7084, {}, kSecondHost), down));
  EXPECT_EQ(down.piece, piece);
  EXPECT_TRUE(Succeeded(HttpAskCoded(master, BuildBoardRemoveRequest({master.identity, "a.bin"}), 72)));

  // Disconnect by the master, then the master's leave ends the session.
  SessionIdentity kick = master.identity;
  // The master's identity with the member's participant id asks the relay to disconnect the
  // member.
  kick.participant_id = me.participant_id;
  EXPECT_TRUE(Succeeded(HttpAsk(BuildHeaderRequest(SessionOp::kDisconnect, kick), 72)));
  EXPECT_FALSE(Succeeded(HttpAsk(BuildHeaderRequest(SessionOp::kKeepAlive, me), 72, {}, kSecondHost)));
  EXPECT_TRUE(Succeeded(HttpAsk(BuildHeaderRequest(SessionOp::kLeave, master.identity), 72)));
  // The master's leave removes the whole session.
  EXPECT_EQ(server_->Registry().SessionCount(), 0u);
}

TEST_F(RelayHttpTest, AHeldFrameGetIsAnsweredWhenFramesArrive) {
  RelayOptions options;
  // With a 600,000 ms hold, the GET is answered only by the frame, well within the reader's 20 s
  // timeout.
  options.net.stream_hold_ms = 600000;
  StartRelay(options);
  TestMember master = CreateSession();
  TestMember member;
  ASSERT_EQ(Join(member, master.identity.session_number, ""), "");
  std::optional<test::HttpResult> got;
  // The GET runs on its own thread because it blocks until frames arrive. got is written there and
  // read only after the join.
  std::thread reader([&] {
    got = test::HttpCall(kLoopback, server_->HttpPort(), "GET",
                         test::TunnelTarget(BuildHeaderRequest(SessionOp::kReadFrames, member.identity)), {}, 20000);
  });
  const Bytes frame = test::MakeFrame(Id(master), Id(member), 1, Bytes(16, 1));
  SendBatch(master, frame);  // whether before or after the GET arrives, it is delivered
  reader.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(Bytes(got->body.begin(), got->body.end()), frame);
}

TEST_F(RelayHttpTest, UpdateHostPathsAndARejectedVersion) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("orv_relay_http_" + std::to_string(::getpid()));
  // A program file under the version directory 2.40 is what the download path serves.
  std::filesystem::create_directories(dir / "2.40");
  std::ofstream(dir / "2.40" / "orv_k.exe", std::ios::binary) << "MZ new";
  RelayOptions options;
  options.update.download_dir = dir;
  options.update.server_list = DefaultServerList("relay", "tunnel-host");
  StartRelay(options);
  // The server list must mention the tunnel host given to DefaultServerList.
  const auto list = Http("GET", "/servers.php?snr=0&tmp=42");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->status, 200);
  EXPECT_NE(list->body.find("tunnel"), std::string::npos);
  const auto program = Http("GET", "/download/2.40/orv_k.exe");
  ASSERT_TRUE(program);
  EXPECT_EQ(program->status, 200);
  EXPECT_EQ(program->body, "MZ new");
  // A path that climbs out of the download directory gets 400, and an unknown path gets 404.
  const auto escape = Http("GET", "/download/../x/orv_k.exe");
  ASSERT_TRUE(escape);
  EXPECT_EQ(escape->status, 400);
  EXPECT_EQ(Http("GET", "/nothing")->status, 404);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orv
