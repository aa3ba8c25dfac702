// Joining a real session: orv-relay on 127.0.0.1 with ports of its own,
// orv-peer processes as the other participants, and the network engine
// under test in this process with its own codec, sockets and a host that
// writes down every call. Waits for lines are bounded in real time, so a
// fault fails a test instead of hanging it; no test measures a duration.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/session_engine.h"
#include "child_process.h"
#include "collab/chat_message.h"
#include "collab/master_handover.h"
#include "loopback_forwarder.h"
#include "net/net_test_support.h"
#include "peer_host.h"
#include "test_engine_host.h"
#include "text/text_catalog.h"

namespace orv {
namespace {

// Bound of every wait for a line; generous, so that a slow (sanitised)
// build still passes and only a fault runs into it.
constexpr std::int64_t kWaitMs = 20'000;
constexpr std::int32_t kSession = 34567;
const std::string kSessionText = std::to_string(kSession);

// Moves a manual clock on in small steps while the engine's reconnect
// waits run on it, until it is destroyed.
class ClockPump {
 public:
  explicit ClockPump(ManualClock& clock)
      : thread_([this, &clock] {
          while (!stop_) {
            clock.Advance(ReconnectPolicy::kWaitStepMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  ~ClockPump() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The hand-over as the engine's side makes it: the engine's list and
// commands, a master flag of its own and the boxes written down.
class EngineHandOver final : public MasterHandOverHost {
 public:
  // The master flag is the host's, which the engine's own rights read too.
  EngineHandOver(SessionEngine& engine, TestEngineHost& host) : engine_(engine), host_(host) {}

  std::vector<std::string> boxes;

  ParticipantList Participants() override { return engine_.Client().ParticipantListCopy(); }
  std::int32_t OwnId() override { return engine_.OwnId(); }
  bool OwnMaster() override { return host_.OwnMaster(); }
  bool SendBecomeMaster(std::int32_t participant_id, std::int64_t timeout_ms) override {
    return engine_.Commands().SendControlCommand(kBecomeMaster, participant_id, timeout_ms);
  }
  void GiveUpMaster() override { host_.SetMaster(false); }
  void ShowBox(HandOverBox box, const std::string& name) override {
    boxes.push_back(std::string(HandOverBoxKey(box)) + " " + name);
  }

 private:
  SessionEngine& engine_;
  TestEngineHost& host_;
};

class SessionJoinTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ParseLanguageTable(); }

  void StartRelay(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"--address", "127.0.0.1", "--direct-port", "0", "--http-port", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::string error;
    ASSERT_TRUE(relay_.Start(ORV_RELAY_PATH, args, error)) << error;
    const std::optional<std::string> line = relay_.Output().WaitForLine("direct port ", kWaitMs);
    ASSERT_TRUE(line) << Story();
    relay_port_ = static_cast<std::uint16_t>(std::stoi(line->substr(line->find("direct port ") + 12)));
  }

  // A scripted participant on `port` (the relay's, or a forwarder's).
  ChildProcess& StartPeer(std::uint16_t port, std::vector<std::string> args) {
    args.insert(args.begin(), {"--relay", "127.0.0.1", "--port", std::to_string(port)});
    peers_.push_back(std::make_unique<ChildProcess>());
    std::string error;
    EXPECT_TRUE(peers_.back()->Start(ORV_PEER_PATH, args, error)) << error;
    return *peers_.back();
  }

  // The creator of the test session, playing `steps`.
  ChildProcess& StartCreator(std::uint16_t port, const std::vector<std::string>& steps,
                             const std::string& password = "") {
    std::vector<std::string> args = {"--create", kSessionText, "--name", "creator"};
    if (!password.empty()) args.insert(args.end(), {"--password", password});
    for (const std::string& step : steps) args.insert(args.end(), {"--step", step});
    ChildProcess& peer = StartPeer(port, args);
    EXPECT_TRUE(peer.Output().WaitForLine("created " + kSessionText + " as 1", kWaitMs)) << Story();
    return peer;
  }

  SessionEngine& MakeEngine(std::uint16_t port, Clock& clock, const std::string& password = "") {
    engine_.reset();
    EngineOptions options;
    options.direct_port = port;
    options.window.silence_limit_ms = silence_limit_ms_;
    options.newcomer.command_timeout_ms = newcomer_timeout_ms_;
    engine_ = std::make_unique<SessionEngine>(host_, host_, *sockets_, codec_, log_, clock, options);
    engine_->Client().SetCredentials(password, "joiner");
    EXPECT_TRUE(engine_->NetworkStart());
    return *engine_;
  }
  SessionEngine& MakeEngine(std::uint16_t port, const std::string& password = "") {
    return MakeEngine(port, steady_, password);
  }

  // Joins with the command-line number and opens the frame stream.
  void Join(SessionEngine& engine) {
    ASSERT_EQ(engine.JoinSession(kSession), kJoinJoined) << Story();
    ASSERT_TRUE(engine.StartRelayChannels()) << Story();
  }

  // The creator learnt of the engine and counted it as a member (its
  // "wait-members 1" step is over, so the engine may leave).
  void ExpectCreatorSawJoiner(ChildProcess& creator) {
    EXPECT_TRUE(creator.Output().WaitForExactLines("event 1 joiner", 1, kWaitMs)) << Story();
    EXPECT_TRUE(creator.Output().WaitForExactLines("members 1", 1, kWaitMs)) << Story();
  }

  // The engine leaves; the creator, waiting for that, ends its script.
  void LeaveAndExpectCreatorDone(ChildProcess& creator) {
    engine_->NetworkStop(false);
    EXPECT_EQ(creator.WaitForExit(kWaitMs), 0) << Story();
  }

  std::string Story() {
    std::string story = "relay:\n" + relay_.Output().Transcript();
    for (const auto& peer : peers_) story += "peer:\n" + peer->Output().Transcript();
    story += "host:\n" + host_.Journal().Transcript();
    const std::string log = log_.MemoryText();
    story += "engine log (end):\n" + log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    return story;
  }

  std::int64_t silence_limit_ms_ = WindowTimings{}.silence_limit_ms;
  std::int64_t newcomer_timeout_ms_ = NewcomerTimings{}.command_timeout_ms;
  SteadyClock steady_;
  ManualClock manual_;
  PayloadCodec codec_;
  std::unique_ptr<SocketApi> sockets_ = MakeSocketApi();
  // The engine's transfer log stays in memory (no dump is ever asked for);
  // its end explains a failure.
  test::LogFileRecord log_file_;
  std::unique_ptr<TransferLog> log_owner_ = test::MakeRecordingLog(log_file_);
  TransferLog& log_ = *log_owner_;
  TestEngineHost host_;
  ChildProcess relay_;
  std::uint16_t relay_port_ = 0;
  std::vector<std::unique_ptr<ChildProcess>> peers_;
  LoopbackForwarder forwarder_;
  std::unique_ptr<ClockPump> pump_;
  std::unique_ptr<SessionEngine> engine_;  // first to go: it leaves while the others still run
};

TEST_F(SessionJoinTest, JoinsTheSessionThePeerCreated) {
  StartRelay();
  ChildProcess& creator = StartCreator(relay_port_, {"wait-members 1 20", "wait-left 20"});
  SessionEngine& engine = MakeEngine(relay_port_);
  Join(engine);

  EXPECT_EQ(engine.OwnId(), 2);
  bool creator_listed = false;
  for (const ClientRecord& record : engine.Client().ClientListCopy().records) {
    creator_listed |= record.id == 1 && record.name == "creator";
  }
  EXPECT_TRUE(creator_listed) << Story();
  ExpectCreatorSawJoiner(creator);
  EXPECT_TRUE(host_.Journal().StartingWith("box ").empty()) << Story();
  LeaveAndExpectCreatorDone(creator);
}

TEST_F(SessionJoinTest, WrongPasswordAsksTheDialogWhoseNumberJoinsWithTheRightOne) {
  StartRelay();
  ChildProcess& creator = StartCreator(relay_port_, {"wait-members 1 20", "wait-left 20"}, "right-one");
  SessionEngine& engine = MakeEngine(relay_port_, "wrong-one");
  host_.ask = [&engine] {
    engine.Client().SetCredentials("right-one", "joiner");
    return kSession;
  };
  Join(engine);

  EXPECT_EQ(host_.Journal().StartingWith("ask "), LineJournal::Lines{"ask " + kSessionText}) << Story();
  EXPECT_TRUE(host_.Journal().StartingWith("box ").empty()) << Story();
  // The dialog opens on the refused password with the number filled in.
  ASSERT_EQ(host_.Prompts().size(), 1u);
  EXPECT_EQ(host_.Prompts()[0].last_error, JoinError::kBadPassword);
  EXPECT_EQ(host_.Prompts()[0].last_number, static_cast<std::uint32_t>(kSession));
  ExpectCreatorSawJoiner(creator);
  LeaveAndExpectCreatorDone(creator);
}

TEST_F(SessionJoinTest, UnknownSessionFailsQuietlyFromTheCommandLineAndWithABoxFromTheDialog) {
  const std::string wrong = LookupText("WRONGSESSION");
  ASSERT_FALSE(wrong.empty());
  struct Case {
    const char* name;
    std::int32_t command_line;
    std::vector<std::int32_t> dialog_answers;
    LineJournal::Lines asks, boxes;
    std::vector<JoinError> prompted;  // the last error each dialog opened with
  };
  const Case kCases[] = {
      {"command line", 12345, {}, {}, {}, {}},
      {"dialog",
       0,
       {12345, 0},
       {"ask 12345", "ask 0"},
       {"box " + wrong},
       {JoinError::kNone, JoinError::kInvalidSessionNumber}},
  };
  StartRelay();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TestEngineHost host;
    std::size_t answered = 0;
    host.ask = [&] { return answered < c.dialog_answers.size() ? c.dialog_answers[answered++] : 0; };
    EngineOptions options;
    options.direct_port = relay_port_;
    SessionEngine engine(host, host, *sockets_, codec_, log_, steady_, options);
    ASSERT_TRUE(engine.NetworkStart());

    EXPECT_EQ(engine.JoinSession(c.command_line), kJoinFailed);
    EXPECT_EQ(host.Journal().StartingWith("ask "), c.asks);
    EXPECT_EQ(host.Journal().StartingWith("box "), c.boxes);
    std::vector<JoinError> prompted;
    for (const SessionNumberPrompt& prompt : host.Prompts()) prompted.push_back(prompt.last_error);
    EXPECT_EQ(prompted, c.prompted);
  }
}

TEST_F(SessionJoinTest, SessionWithoutOtherClientShowsTheConnectionErrorThenTheDialog) {
  StartRelay({"--session", "45678"});
  SessionEngine& engine = MakeEngine(relay_port_);
  // The dialog that takes over is cancelled.
  EXPECT_EQ(engine.JoinSession(45678), kJoinFailed);

  ASSERT_FALSE(LookupText("CONNERR").empty());
  EXPECT_EQ(host_.Journal().StartingWith("box "),
            LineJournal::Lines{"box " + LookupText("CONNERR") + ": No other client in that session"})
      << Story();
  EXPECT_EQ(host_.Journal().StartingWith("ask "), LineJournal::Lines{"ask 0"});
  EXPECT_TRUE(engine.Client().ConnectionErrorShown());
  EXPECT_TRUE(engine.Client().JoinCancelled());
}

// A round that joined and then found nobody else leaves the relay's session
// again; otherwise the retry would find that leftover of itself and count it
// as the other client.
TEST_F(SessionJoinTest, RetryAfterNoOtherClientDoesNotJoinItsOwnLeftover) {
  StartRelay({"--session", "45678"});
  SessionEngine& engine = MakeEngine(relay_port_);
  std::vector<std::int32_t> answers = {0, 45678};  // the same number again, then cancel
  host_.ask = [&answers] {
    const std::int32_t answer = answers.back();
    answers.pop_back();
    return answer;
  };
  EXPECT_EQ(engine.JoinSession(45678), kJoinFailed) << Story();
}

// Participants that share an address (here all of loopback) are told apart
// by the connections they proved themselves on; a report without a token
// that the pool sends on a new connection must still be taken.
TEST_F(SessionJoinTest, ARoleReportOnANewConnectionIsTakenWhenParticipantsShareAnAddress) {
  StartRelay();
  ChildProcess& creator = StartCreator(relay_port_, {"wait-members 1 20", "wait-left 20"});
  SessionEngine& engine = MakeEngine(relay_port_);
  Join(engine);
  ExpectCreatorSawJoiner(creator);
  auto own_direction = [&engine] {
    for (const ParticipantRecord& record : engine.Client().ParticipantListCopy().records) {
      if (record.id == engine.OwnId()) return record.direction;
    }
    return -99;
  };
  ASSERT_EQ(own_direction(), 1) << Story();  // viewing, as joined
  {
    // Every connection used so far stays busy, so the report gets a new one.
    std::vector<ConnectionLease> busy;
    for (int i = 0; i < 4; ++i) busy.push_back(engine.Connections().AcquireConnection());
    engine.Client().ReportAliasAndRole(1, -1);
  }
  EXPECT_NE(own_direction(), 1) << Story();
  LeaveAndExpectCreatorDone(creator);
}

TEST_F(SessionJoinTest, RoleCommandsReachTheHostAndAreAcknowledged) {
  struct Case {
    const char* step;  // the peer's verb
    const char* host_line;
  };
  const Case kCases[] = {
      {"assign-show", "assign 1"},
      {"assign-view", "assign 2"},
      {"assign-view-only", "assign 2 view-only"},
  };
  std::vector<std::string> steps = {"wait-members 1 20"};
  for (const Case& c : kCases) steps.push_back(std::string(c.step) + " newest");
  steps.push_back("wait-left 20");
  StartRelay();
  ChildProcess& creator = StartCreator(relay_port_, steps);
  SessionEngine& engine = MakeEngine(relay_port_);
  Join(engine);

  // The role stays 0 until a loop starts (this host starts none), so every
  // assignment is taken by the common handler.
  LineJournal::Lines wanted;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.step);
    EXPECT_TRUE(creator.Output().WaitForExactLines(std::string("ack ") + c.step + " 2", 1, kWaitMs)) << Story();
    wanted.push_back(c.host_line);
  }
  EXPECT_EQ(host_.Journal().StartingWith("assign "), wanted) << Story();
  // Each acknowledgement went out as a control-command message.
  EXPECT_GE(host_.Sent(kMessageControlCommand), static_cast<int>(std::size(kCases)));
  LeaveAndExpectCreatorDone(creator);
}

TEST_F(SessionJoinTest, QuitSessionAsksTheShowingLoopToShutDown) {
  StartRelay();
  ChildProcess& creator =
      StartCreator(relay_port_, {"wait-members 1 20", "assign-show newest", "quit-all", "wait-left 20"});
  host_.start_loop_on_assign = true;
  SessionEngine& engine = MakeEngine(relay_port_);
  Join(engine);

  EXPECT_TRUE(creator.Output().WaitForExactLines("ack assign-show 2", 1, kWaitMs)) << Story();
  EXPECT_TRUE(creator.Output().WaitForExactLines("ack quit-all", 1, kWaitMs)) << Story();
  EXPECT_EQ(host_.Journal().StartingWith("showing-loop-end "), LineJournal::Lines{"showing-loop-end 3"});
  EXPECT_TRUE(host_.Journal().StartingWith("viewing-loop-end ").empty());
  LeaveAndExpectCreatorDone(creator);
}

TEST_F(SessionJoinTest, EventThreadFollowsJoinsAndLeavesUntilTheMasterEndsTheSession) {
  // The creator stays until the engine pings it, then leaves as master,
  // which ends the session on the relay.
  StartRelay();
  ChildProcess& creator = StartCreator(relay_port_, {"wait-members 1 20", "wait-messages 1 1 20"}, "pw");
  SessionEngine& engine = MakeEngine(relay_port_, "pw");
  Join(engine);
  ChildProcess& second = StartPeer(relay_port_, {"--join", kSessionText, "--password", "pw", "--name", "second",
                                                 "--step", "wait-members 2 20", "--step", "leave"});
  EXPECT_EQ(second.WaitForExit(kWaitMs), 0) << Story();
  ASSERT_TRUE(host_.Journal().WaitForExactLines("event 3 second", 1, kWaitMs)) << Story();
  const LineJournal::Lines events = host_.Journal().StartingWith("event ");
  const auto joined = std::find(events.begin(), events.end(), "event 1 second");
  EXPECT_LT(joined - events.begin(), std::find(events.begin(), events.end(), "event 3 second") - events.begin())
      << Story();
  EXPECT_TRUE(host_.Journal().StartingWith("end ").empty()) << "one partner is still there\n" << Story();

  EXPECT_TRUE(engine.Commands().SendControlCommand(kPing, 1, 5000)) << Story();
  EXPECT_EQ(creator.WaitForExit(kWaitMs), 0) << Story();
  // The master's leave ends the session on the relay without a leave
  // event, so the event thread's next request fails.
  ASSERT_TRUE(host_.Journal().WaitForLine("end ", kWaitMs)) << Story();
  EXPECT_EQ(host_.Journal().StartingWith("end ").front(), "end 1 " + std::string(kServerClosedText)) << Story();
}

// The session windows hear who came and who went by id. The second
// participant stays until the engine pinged it, so that the engine's list
// holds it between the two events.
TEST_F(SessionJoinTest, ParticipantsChangedNamesWhoCameAndWent) {
  StartRelay();
  ChildProcess& creator = StartCreator(relay_port_, {"wait-members 1 20", "wait-left 20"}, "pw");
  SessionEngine& engine = MakeEngine(relay_port_, "pw");
  Join(engine);
  ChildProcess& second =
      StartPeer(relay_port_, {"--join", kSessionText, "--password", "pw", "--name", "second", "--step",
                              "wait-members 2 20", "--step", "wait-messages 1 1 20", "--step", "leave"});
  ASSERT_TRUE(host_.Journal().WaitForExactLines("participants +3", 1, kWaitMs)) << Story();
  EXPECT_TRUE(engine.Commands().SendControlCommand(kPing, 3, 5000)) << Story();
  EXPECT_EQ(second.WaitForExit(kWaitMs), 0) << Story();
  ASSERT_TRUE(host_.Journal().WaitForExactLines("participants -3", 1, kWaitMs)) << Story();
  EXPECT_EQ(host_.Journal().StartingWith("participants "), (LineJournal::Lines{"participants +3", "participants -3"}))
      << Story();
  EXPECT_TRUE(host_.Journal().StartingWith("end ").empty()) << "the creator is still there\n" << Story();
  LeaveAndExpectCreatorDone(creator);
}

// Every data frame of a sender is numbered in one sequence, but the relay
// hands a frame for one participant to that participant only: the others
// must not see a hole in their stream from it, or everything after waits
// for a resend that can never come.
TEST_F(SessionJoinTest, MessagesForOneParticipantLeaveNoHoleInTheOthersStreams) {
  StartRelay();
  ChildProcess& creator = StartCreator(relay_port_, {"wait-members 2 20", "wait-left 30"}, "pw");
  SessionEngine& engine = MakeEngine(relay_port_, "pw");
  Join(engine);
  ChildProcess& second =
      StartPeer(relay_port_, {"--join", kSessionText, "--password", "pw", "--name", "second", "--step",
                              "wait-members 2 20", "--step", "wait-messages 1 4 20", "--step", "leave"});
  ASSERT_TRUE(host_.Journal().WaitForExactLines("participants +3", 1, kWaitMs)) << Story();
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(engine.Commands().SendControlCommand(kPing, 1, 5000)) << Story();
    EXPECT_TRUE(engine.Commands().SendControlCommand(kPing, 3, 5000)) << Story();
  }
  // The second saw both pings and the creator's two acknowledgements.
  EXPECT_EQ(second.WaitForExit(kWaitMs), 0) << Story();
  LeaveAndExpectCreatorDone(creator);
}

TEST_F(SessionJoinTest, EveryMessageArrivesOnceAcrossARelayThatDropsEveryConnection) {
  constexpr int kEngineChats = 200;
  constexpr int kPeerChats = 100;
  StartRelay();
  std::string error;
  ASSERT_TRUE(forwarder_.Start(relay_port_, error)) << error;
  ChildProcess& creator =
      StartCreator(forwarder_.Port(), {"wait-members 1 20", "wait-messages 32 " + std::to_string(kEngineChats) + " 40",
                                       "ping newest", "chat " + std::to_string(kPeerChats), "wait-left 40"});
  SessionEngine& engine = MakeEngine(forwarder_.Port());
  Join(engine);
  // Frames from a participant the creator has not yet taken in are dropped,
  // so the engine speaks only once it is known there.
  ExpectCreatorSawJoiner(creator);

  auto send_chats = [&](int first, int last) {
    for (int i = first; i <= last; ++i) {
      const Bytes chat = EncodeChatMessage(engine.OwnId(), "chat " + std::to_string(i));
      EXPECT_TRUE(engine.Frames().SendProtocolMessage(kMessageChat, chat, 0));
    }
  };
  send_chats(1, kEngineChats / 2);
  EXPECT_GT(forwarder_.Cut(), 0);
  send_chats(kEngineChats / 2 + 1, kEngineChats);

  const std::int64_t kAcrossCutMs = 40'000;  // a resend may wait for its timer
  EXPECT_TRUE(creator.Output().WaitForLine("received 32 " + std::to_string(kEngineChats), kAcrossCutMs)) << Story();
  EXPECT_TRUE(creator.Output().WaitForLine("ack ping 2", kWaitMs)) << Story();
  EXPECT_TRUE(host_.Journal().WaitForExactLines("chat chat " + std::to_string(kPeerChats), 1, kAcrossCutMs)) << Story();
  LeaveAndExpectCreatorDone(creator);

  for (int i = 1; i <= kEngineChats; ++i) {
    EXPECT_EQ(creator.Output().CountExact("message 32 length 580 text chat " + std::to_string(i)), 1) << i;
  }
  EXPECT_EQ(creator.Output().StartingWith("message 32 ").size(), static_cast<std::size_t>(kEngineChats));
  for (int i = 1; i <= kPeerChats; ++i) EXPECT_EQ(host_.Journal().CountExact("chat chat " + std::to_string(i)), 1) << i;
  EXPECT_EQ(host_.Journal().StartingWith("chat ").size(), static_cast<std::size_t>(kPeerChats));
  // The recorder's place sees every chat once, however often its frames went.
  EXPECT_EQ(host_.Sent(kMessageChat), kEngineChats);
  EXPECT_GE(host_.Journal().CountExact("reconnected"), 1) << Story();
  EXPECT_GE(engine.Connections().Reconnect().Reconnections(), 1);
  EXPECT_TRUE(host_.Journal().StartingWith("end ").empty()) << Story();
}

TEST_F(SessionJoinTest, SeventeenthFailedReconnectEndsTheSession) {
  // Only the reconnect rule is under test: the silence watchdog, whose
  // period the pumped clock would also pass, is kept out of the way.
  silence_limit_ms_ = 24LL * 3600 * 1000;
  StartRelay();
  ChildProcess& creator = StartCreator(relay_port_, {"wait-members 1 20", "wait-quit 60"});
  SessionEngine& engine = MakeEngine(relay_port_, manual_);
  Join(engine);
  ExpectCreatorSawJoiner(creator);

  relay_.Signal(SIGKILL);
  ASSERT_TRUE(relay_.WaitForExit(kWaitMs));
  pump_ = std::make_unique<ClockPump>(manual_);
  ASSERT_TRUE(host_.Journal().WaitForLine("end ", kWaitMs)) << Story();
  EXPECT_EQ(host_.Journal().StartingWith("end ").front(),
            "end 2 " + std::string(ReconnectPolicy::kConnectionFailedText))
      << Story();
  EXPECT_EQ(engine.Connections().Reconnect().Attempts(), ReconnectPolicy::kMaxAttempts);
  EXPECT_GE(host_.Journal().CountExact("reconnecting"), 1) << "shown from the second attempt on\n" << Story();
  EXPECT_EQ(host_.Journal().CountExact("reconnected"), 0);
}

// The relay follows the hand-over of the master right: afterwards the new
// master (the engine) sets the password, disconnects and ends the session,
// and the old one (the creator) can do none of it. A rights record that the
// old master sends about the third participant grants it neither the master
// right nor direction changes: the third answers with its own record.
TEST_F(SessionJoinTest, TheNewMasterAfterAHandOverRulesTheSessionAndTheOldOneNoLonger) {
  const std::string go = (std::filesystem::path(::testing::TempDir()) / "handover_go").string();
  std::filesystem::remove(go);
  StartRelay();
  ChildProcess& creator = StartCreator(relay_port_,
                                       {"wait-members 2 20", "hand-over 2", "wait-file " + go + " 20",
                                        "set-password other", "disconnect 3", "rights 3 -1 -1 -1 -1", "wait-quit 30"},
                                       "pw");
  SessionEngine& engine = MakeEngine(relay_port_, "pw");
  Join(engine);
  ASSERT_EQ(engine.OwnId(), 2);
  ChildProcess& third =
      StartPeer(relay_port_, {"--join", kSessionText, "--password", "pw", "--name", "third", "--step", "wait-quit 30"});

  ASSERT_TRUE(creator.Output().WaitForExactLines("ack hand-over 2", 1, kWaitMs)) << Story();
  EXPECT_TRUE(relay_.Output().WaitForLine("participant 2 is the master now", kWaitMs)) << Story();
  EXPECT_EQ(host_.Journal().CountExact("master"), 1) << Story();
  // The old master's own record, broadcast after the hand-over.
  EXPECT_TRUE(third.Output().WaitForLine("rights 1 id 1 master 0 ", kWaitMs)) << Story();
  std::string error;
  EXPECT_TRUE(engine.Client().SetSessionPassword("new-pw", error)) << error << Story();
  EXPECT_EQ(engine.Client().Password(), "new-pw");

  // The third's list names the new master before the old one tries.
  ASSERT_TRUE(third.Output().WaitForLine("event 4 joiner", kWaitMs)) << Story();
  std::ofstream(go) << "go";
  EXPECT_TRUE(creator.Output().WaitForExactLines("password-refused master only", 1, kWaitMs)) << Story();
  EXPECT_TRUE(creator.Output().WaitForExactLines("disconnect-refused 3", 1, kWaitMs)) << Story();
  EXPECT_TRUE(creator.Output().WaitForExactLines("rights 3 id 3 master 0 direction 0 chat -1 upload -1", 1, kWaitMs))
      << Story();

  EXPECT_TRUE(engine.Client().DisconnectParticipant(3)) << Story();
  EXPECT_EQ(third.WaitForExit(kWaitMs), 0) << Story();
  // The new master's leave ends the session, for the old master too.
  engine_->NetworkStop(true);
  EXPECT_EQ(creator.WaitForExit(kWaitMs), 0) << Story();
  EXPECT_TRUE(relay_.Output().WaitForLine("its master is gone", kWaitMs)) << Story();
  std::filesystem::remove(go);
}

// The master right handed back through the relay: the old master
// acknowledges and holds it again, the relay follows, and its leave ends
// the session.
TEST_F(SessionJoinTest, HandOverMasterGivesTheRightBackAndTheRelayFollows) {
  const std::string go = (std::filesystem::path(::testing::TempDir()) / "hand_back_go").string();
  std::filesystem::remove(go);
  StartRelay();
  ChildProcess& creator =
      StartCreator(relay_port_, {"wait-members 1 20", "hand-over 2", "wait-file " + go + " 20", "wait-left 20"});
  SessionEngine& engine = MakeEngine(relay_port_);
  Join(engine);
  ASSERT_EQ(engine.OwnId(), 2);
  ASSERT_TRUE(creator.Output().WaitForExactLines("ack hand-over 2", 1, kWaitMs)) << Story();
  ASSERT_TRUE(relay_.Output().WaitForLine("participant 2 is the master now", kWaitMs)) << Story();
  ASSERT_TRUE(engine.Client().FetchParticipantList());

  EngineHandOver hand_over(engine, host_);
  EXPECT_TRUE(HandOverMaster(1, hand_over, engine.Rights())) << Story();
  EXPECT_EQ(hand_over.boxes, std::vector<std::string>{"MASTERSELECTED creator"});
  EXPECT_FALSE(host_.OwnMaster());
  EXPECT_TRUE(creator.Output().WaitForExactLines("master", 1, kWaitMs)) << Story();
  EXPECT_TRUE(relay_.Output().WaitForLine("participant 1 is the master now", kWaitMs)) << Story();
  EXPECT_TRUE(creator.Output().WaitForLine("rights 2 id 2 master 0 ", kWaitMs)) << Story();

  // Once the engine left, the creator leaves as master: the session ends.
  std::ofstream(go) << "go";
  LeaveAndExpectCreatorDone(creator);
  EXPECT_TRUE(relay_.Output().WaitForLine("session " + kSessionText + " ended", kWaitMs)) << Story();
  std::filesystem::remove(go);
}

// As master (the session's creator, showing), the engine welcomes a newcomer
// only in a session of more than two: the first joiner gets no command, the
// second is told to view and that the showing started, and takes both.
TEST_F(SessionJoinTest, MasterWelcomesANewcomerOnlyWhenTheSessionHasMoreThanTwo) {
  StartRelay();
  SessionEngine& engine = MakeEngine(relay_port_, "pw");
  host_.SetMaster();
  host_.SetRole(1);
  std::string error;
  ASSERT_TRUE(engine.CreateSession(kSession, error)) << error << Story();
  ASSERT_TRUE(engine.StartRelayChannels()) << Story();

  ChildProcess& second = StartPeer(
      relay_port_, {"--join", kSessionText, "--password", "pw", "--name", "second", "--step", "wait-quit 60"});
  ASSERT_TRUE(host_.Journal().WaitForExactLines("welcomed 2", 1, kWaitMs)) << Story();
  ChildProcess& third =
      StartPeer(relay_port_, {"--join", kSessionText, "--password", "pw", "--name", "third", "--step", "wait-quit 60"});
  ASSERT_TRUE(host_.Journal().WaitForExactLines("welcomed 3", 1, kWaitMs)) << Story();
  EXPECT_TRUE(third.Output().WaitForExactLines("role 2", 1, kWaitMs)) << Story();
  EXPECT_EQ(third.Output().CountExact("message 1 length 8 command 8"), 1) << Story();
  EXPECT_EQ(third.Output().CountExact("message 1 length 8 command 5"), 1) << Story();
  // The newcomers are welcomed in turn, so the second's welcome was over.
  EXPECT_EQ(second.Output().CountExact("message 1 length 8 command 8"), 0) << Story();
  EXPECT_EQ(second.Output().CountExact("message 1 length 8 command 5"), 0) << Story();
  EXPECT_EQ(second.Output().CountExact("role 2"), 0) << Story();
  EXPECT_TRUE(host_.Journal().StartingWith("silent ").empty()) << Story();

  engine_->NetworkStop(true);
  EXPECT_EQ(second.WaitForExit(kWaitMs), 0) << Story();
  EXPECT_EQ(third.WaitForExit(kWaitMs), 0) << Story();
}

// A newcomer that acknowledges nothing loses its frame slot and the user is
// told; AssignViewRole reached it, ShowingStarted was never sent. The wait is
// short here: a silent participant never answers, however long it is given.
TEST_F(SessionJoinTest, SilentNewcomerIsResetAndReported) {
  newcomer_timeout_ms_ = 300;
  StartRelay();
  SessionEngine& engine = MakeEngine(relay_port_, "pw");
  host_.SetMaster();
  host_.SetRole(1);
  std::string error;
  ASSERT_TRUE(engine.CreateSession(kSession, error)) << error << Story();
  ASSERT_TRUE(engine.StartRelayChannels()) << Story();

  ChildProcess& second = StartPeer(
      relay_port_, {"--join", kSessionText, "--password", "pw", "--name", "second", "--step", "wait-quit 60"});
  ASSERT_TRUE(host_.Journal().WaitForExactLines("welcomed 2", 1, kWaitMs)) << Story();
  ChildProcess& silent = StartPeer(relay_port_, {"--join", kSessionText, "--password", "pw", "--name", "silent",
                                                 "--silent", "--step", "wait-quit 60"});
  ASSERT_TRUE(host_.Journal().WaitForExactLines("silent 3", 1, kWaitMs)) << Story();
  EXPECT_TRUE(silent.Output().WaitForExactLines("message 1 length 8 command 8", 1, kWaitMs)) << Story();
  EXPECT_EQ(silent.Output().CountExact("role 2"), 0) << Story();
  EXPECT_EQ(silent.Output().CountExact("message 1 length 8 command 5"), 0) << Story();
  EXPECT_TRUE(host_.Journal().StartingWith("welcomed 3").empty()) << Story();
  EXPECT_TRUE(host_.Journal().StartingWith("end ").empty()) << Story();

  engine_->NetworkStop(true);
  EXPECT_EQ(second.WaitForExit(kWaitMs), 0) << Story();
  EXPECT_EQ(silent.WaitForExit(kWaitMs), 0) << Story();
}

}  // namespace
}  // namespace orv
