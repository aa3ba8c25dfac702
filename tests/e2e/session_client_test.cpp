// The session client against the relay's own request handling, in-process:
// every request goes through the relay's request channel and session
// registry, so joins, lists, events and keep-alives meet the rules a real
// relay applies. Held event requests wait for the registry's wake-ups, as
// the relay's servers do.

#include "session/session_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "net/connection_pool.h"
#include "net/net_test_support.h"
#include "text/text_catalog.h"
#include "wire/payload_coding.h"
#include "wire/request_coding.h"
// The relay's logic is linked into this test; its headers live beside it.
#include "request_channel.h"

namespace orv {
namespace {

// Waits on real threads end here at the latest, so that a broken client
// fails its test instead of hanging it.
constexpr auto kSafetyNet = std::chrono::seconds(10);

// A random source whose every byte is the low eight bits of one draw from a 64-bit Mersenne
// Twister, so that the registry gets the same sequence on every run.
class SeededRandom final : public RandomSource {
 public:
  void Fill(std::span<std::uint8_t> out) override {
    for (std::uint8_t& b : out) b = static_cast<std::uint8_t>(engine_());
  }

 private:
  // A fixed seed, so the registry's draws, and with them any numbers it hands out, repeat from run
  // to run.
  std::mt19937_64 engine_{7};
};

// The relay's registry and request channel, plus the wake-ups that end a
// held kWaitEvent.
class InProcessRelay {
 public:
  // The registry's participant callback ignores the key and calls Wake, so any notification wakes
  // every held event request, and each one polls again for itself. An empty `required_version`
  // goes to the channel unchanged.
  explicit InProcessRelay(std::string required_version = {})
      : registry_(
            {}, clock_, random_, [this](const ParticipantKey&) { Wake(); }, nullptr,
            [] {
              // A fixed time of day, so that whatever the registry derives from it is the same on
              // every run.
              return TimeOfDay{13, 14, 15};
            }),
        channel_(registry_, ChannelConfig{std::move(required_version), {}}) {}

  ChannelOutcome Handle(ByteView request) { return channel_.Handle(request); }
  SessionRegistry& Registry() { return registry_; }

  // Answers a held event request once the participant has an event or is
  // gone; nothing once `interrupted` is set.
  std::optional<Bytes> HoldEvent(const ParticipantKey& key, const std::atomic<bool>& interrupted) {
    std::unique_lock<std::mutex> lock(lock_);
    // The count rises and is announced under the lock before the first poll, so AwaitHolding can
    // tell that a request is parked at the relay.
    ++holding_;
    changed_.notify_all();
    std::optional<Bytes> answer;
    for (;;) {
      // The wake counter is read before the lock is dropped. A Wake that lands while the registry
      // is being polled moves `wakes_` past `seen`, so the wait below returns at once and that
      // wake-up is not lost.
      const std::uint64_t seen = wakes_;
      lock.unlock();
      // The registry is polled with `lock_` released, so Wake, which takes `lock_`, can run
      // meanwhile from other threads or from the registry's callback.
      const EventPoll poll = registry_.PollEvent(key);
      lock.lock();
      // Any state other than kEmpty ends the hold, which covers both an event and a participant
      // that is gone. The channel's own EventAnswer codes the answer.
      if (poll.state != PollState::kEmpty) {
        answer = RequestChannel::EventAnswer(poll, false);
        break;
      }
      // Interruption is checked only after a poll came back empty, so an event that is already
      // waiting is still delivered. An interrupted hold returns no answer, which the loopback
      // channel turns into a failed request.
      if (interrupted.load()) break;
      // Any change of the counter, from any participant, sends the loop back to poll. If nothing
      // changes within kSafetyNet, a non-fatal failure is recorded and the request gets no answer.
      if (!changed_.wait_for(lock, kSafetyNet, [&] { return wakes_ != seen; })) {
        ADD_FAILURE() << "an event request was held until the safety net";
        break;
      }
    }
    --holding_;
    return answer;
  }

  // A counter rather than a flag, so every held request compares against its own snapshot and all
  // of them see the same wake-up. No waiter resets it.
  void Wake() {
    std::lock_guard<std::mutex> hold(lock_);
    ++wakes_;
    changed_.notify_all();
  }

  // True once at least `count` event requests are held at the same moment; false if that does not
  // happen within kSafetyNet. The count only has to reach `count`, so a decrement needs no
  // notification.
  bool AwaitHolding(int count) {
    std::unique_lock<std::mutex> lock(lock_);
    return changed_.wait_for(lock, kSafetyNet, [&] { return holding_ >= count; });
  }

 private:
  // Private to the relay and never advanced in this file: the registry's time stands still while
  // the participants run on the fixture's clock.
  ManualClock clock_;
  SeededRandom random_;
  SessionRegistry registry_;
  RequestChannel channel_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::uint64_t wakes_ = 0;
  int holding_ = 0;
};

// One participant's way into the relay: requests coded under its own
// codec, as its connection manager codes them, and counted by operation.
class LoopbackChannel final : public RelayChannel, private ConnectionLender {
 public:
  // Keeps references only, so the relay and the codec must outlive the channel. Participant hands
  // in the same codec that its key exchange uses.
  LoopbackChannel(InProcessRelay& relay, PayloadCodec& codec) : relay_(relay), codec_(codec) {}

  // Reuses the first connection that is not in use, and appends one only when all are busy. A
  // deque keeps existing elements in place on emplace_back, so the leases already lent still point
  // at their connections.
  ConnectionLease AcquireConnection() override {
    std::lock_guard<std::mutex> hold(lock_);
    for (Connection& c : connections_) {
      if (c.state != ConnectionState::kInUse) {
        c.state = ConnectionState::kInUse;
        return Lend(c);
      }
    }
    connections_.emplace_back().state = ConnectionState::kInUse;
    return Lend(connections_.back());
  }

  // Sets the flag, then wakes the relay, so a HoldEvent parked on this connection polls once more
  // and then returns nothing. GiveBack clears the flag again.
  void Interrupt(Connection& connection) override {
    connection.interrupted = true;
    relay_.Wake();
  }

  // The operation is read from the first two bytes (little-endian) and counted before coding, so
  // Sent also counts requests that the coding or the relay then refuses. The request is coded with
  // the expected answer length, answered in-process, decoded if it was coded, and then held to
  // that exact length.
  bool RequestAnswer(Connection& connection, ByteView request, std::size_t answer_length, Bytes& answer, ByteView,
                     bool) override {
    // A request on an interrupted connection, or one too short to hold an operation, fails without
    // being counted or reaching the relay.
    if (connection.interrupted.load() || request.size() < 2) return false;
    const auto op = static_cast<SessionOp>(LoadLe16(request.data()));
    Count(op);
    const std::optional<RelayRequest> coded = EncodeRequest(codec_, request, static_cast<std::int32_t>(answer_length));
    if (!coded) return false;
    std::optional<Bytes> raw = Answer(relay_.Handle(coded->bytes), connection);
    // Only the answers to coded requests are decoded; a plain request's answer comes back as the
    // relay wrote it.
    if (raw && coded->coded) raw = DecodeAnswer(codec_, *raw);
    if (!raw || raw->size() != answer_length) return false;
    // 60 bytes of key: 15 key bytes after decryption.
    if (op == SessionOp::kJoin && corrupt_join_key_.exchange(false)) StoreLe32(raw->data() + 216, 60);
    answer = std::move(*raw);
    return true;
  }

  // The flag is consumed by exchange in RequestAnswer, so only the first join answer after this
  // call is altered, and later joins pass unchanged.
  void CorruptNextJoinKey() { corrupt_join_key_ = true; }

  // Takes the lock even to read, because operator[] inserts a zero count for an operation not seen
  // yet, which changes the map.
  int Sent(SessionOp op) {
    std::lock_guard<std::mutex> hold(lock_);
    return counts_[op];
  }

  // True once `count` requests of `op` were counted; false after kSafetyNet.
  bool AwaitSent(SessionOp op, int count) {
    std::unique_lock<std::mutex> lock(lock_);
    return counted_.wait_for(lock, kSafetyNet, [&] { return counts_[op] >= count; });
  }

 private:
  // ConnectionLender's hook for a returned connection. It becomes idle with its interruption
  // cleared, so the next AcquireConnection can lend it afresh.
  void GiveBack(Connection& connection) override {
    std::lock_guard<std::mutex> hold(lock_);
    connection.state = ConnectionState::kIdle;
    connection.interrupted = false;
  }
  // A kWaitEvent outcome blocks the calling client thread in HoldEvent until an event arrives, the
  // participant is gone, the connection is interrupted or the safety net runs out. Every outcome
  // kind other than kAnswer and kWaitEvent is a failed request.
  std::optional<Bytes> Answer(ChannelOutcome outcome, Connection& connection) {
    if (outcome.kind == ChannelOutcome::Kind::kAnswer) return std::move(outcome.answer);
    if (outcome.kind == ChannelOutcome::Kind::kWaitEvent) return relay_.HoldEvent(outcome.key, connection.interrupted);
    return std::nullopt;
  }

  void Count(SessionOp op) {
    std::lock_guard<std::mutex> hold(lock_);
    ++counts_[op];
    counted_.notify_all();
  }

  InProcessRelay& relay_;
  PayloadCodec& codec_;
  std::mutex lock_;
  std::condition_variable counted_;
  std::deque<Connection> connections_;
  std::map<SessionOp, int> counts_;
  // Atomic because the test thread arms it while a client thread may be consuming it.
  std::atomic<bool> corrupt_join_key_{false};
};

// Open always fails with error 1 and no socket, and Resolve finds nothing, so the client cannot
// reach a relay by socket here and all traffic goes through the loopback channel.
class LoopbackSockets final : public SocketApi {
 public:
  std::unique_ptr<StreamSocket> Open(int& error) override {
    error = 1;
    return nullptr;
  }
  std::optional<std::uint32_t> Resolve(const std::string&) override { return std::nullopt; }
  std::optional<std::uint32_t> OwnAddress() override { return 0x7F000001u; }
};

// What the session told the program, waited for across threads.
class Observed final : public SessionLink, public SessionEventSink {
 public:
  // The link's queries answer neutrally and its requests do nothing; only the four notifications
  // below are recorded.
  std::int32_t ParticipantCount() override { return 0; }
  bool Ending() override { return false; }
  void EnsureKeepAlive() override {}
  void RequestRestart() override {}
  // The text is copied into a std::string, since the view is not kept beyond the call.
  void EndSession(std::int32_t reason, std::string_view text) override {
    Note([&] { ends.emplace_back(reason, std::string(text)); });
  }
  void ActivatePeer(std::int32_t id) override {
    Note([&] { peers.push_back(id); });
  }
  void ResetPeer(std::int32_t id) override {
    Note([&] { resets.push_back(id); });
  }
  void OnSessionEvent(std::int32_t kind, const std::string& text) override {
    Note([&] { events.emplace_back(kind, text); });
  }

  // The predicate runs under `lock`. The result is true as soon as it holds, and false after
  // kSafetyNet.
  template <typename Pred>
  bool Await(Pred pred) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, kSafetyNet, pred);
  }

  // Public, so a test can hold it while it reads the vectors that the client threads fill.
  std::mutex lock;
  std::vector<std::pair<std::int32_t, std::string>> ends;
  std::vector<std::int32_t> peers;
  std::vector<std::int32_t> resets;
  std::vector<std::pair<std::int32_t, std::string>> events;

 private:
  // The change and the notification happen under one lock, so a waiter cannot miss a change
  // between checking its predicate and starting to wait.
  template <typename Change>
  void Note(Change change) {
    std::lock_guard<std::mutex> hold(lock);
    change();
    changed.notify_all();
  }
  std::condition_variable changed;
};

// One participant with its own codec, key pair, channel and log.
struct Participant {
  // The members are built in declaration order, so `keys` and `channel` get the codec after it
  // exists, and `client` gets the channel, key exchange, sockets, observer and log once all are
  // built. The observer serves both as session link and as event sink.
  Participant(InProcessRelay& relay, Clock& clock, std::uint64_t seed, std::string_view alias,
              std::string_view password = {})
      : keys(codec, seed),
        channel(relay, codec),
        log(std::make_unique<test::RecordingLogHost>(log_file), "Orvalo 2.34"),
        client(channel, keys, sockets, observed, observed, log, clock) {
    // The password is empty unless one is given.
    client.SetCredentials(password, alias);
  }

  PayloadCodec codec;
  SessionKeyExchange keys;
  LoopbackChannel channel;
  LoopbackSockets sockets;
  Observed observed;
  test::LogFileRecord log_file;
  TransferLog log;
  SessionClient client;
};

// The user and the program around the join loop.
class ScriptedJoinUi final : public JoinUi {
 public:
  struct Entry {
    std::int32_t number;  // 0: the user cancels
    std::string password;
  };
  // The script is copied into a deque, so each question takes its answer from the front.
  explicit ScriptedJoinUi(std::vector<Entry> dialog = {}) : dialog_(dialog.begin(), dialog.end()) {}

  void ShowStatusText(const std::string& text, StatusCancel) override { statuses.push_back(text); }
  void HideStatusText() override {}
  // Every prompt is recorded, also after the script has run out. From then on a default entry is
  // returned, which the tests expect to end the loop as a cancel.
  SessionNumberEntry AskSessionNumber(const SessionNumberPrompt& prompt) override {
    prompts.push_back(prompt);
    SessionNumberEntry answer;
    if (dialog_.empty()) return answer;
    answer.number = dialog_.front().number;
    answer.password = dialog_.front().password;
    dialog_.pop_front();
    return answer;
  }
  bool ShiftKeyDown() override { return false; }
  void ShowJoinError(JoinError, const std::string& text) override { boxes.push_back(text); }
  // Also the safety net of a join loop that would never end: it is cut
  // short after a number of rounds no test needs.
  bool RelayHostsFor(std::uint32_t, std::string&, std::string&) override { return ++rounds <= kMaxRounds; }
  bool StartUpdate(const std::string& version) override {
    updates.push_back(version);
    return accept_update;
  }

  // The number of times the session number was asked for, including the asks that were cancelled.
  int Asks() const { return static_cast<int>(prompts.size()); }

  static constexpr int kMaxRounds = 10;
  int rounds = 0;
  std::vector<SessionNumberPrompt> prompts;
  std::vector<std::string> statuses, boxes, updates;
  bool accept_update = false;

 private:
  std::deque<Entry> dialog_;
};

class SessionClientTest : public ::testing::Test {
 protected:
  // The language table is parsed once for the suite, so LookupText gives the texts that the client
  // shows.
  static void SetUpTestSuite() { ParseLanguageTable(); }

  // A master that created a session (with `password`) and waits for events.
  std::uint32_t CreateSession(Participant& master) {
    std::string error;
    EXPECT_TRUE(master.client.CreateSession(0, error)) << error;
    // The event thread is started first and released next, so that the master is waiting for
    // events before anyone joins.
    master.client.StartSessionThreads();
    EXPECT_TRUE(master.client.ReleaseEventThread());
    // The checks above are EXPECT rather than ASSERT, because a googletest ASSERT can only return
    // from a function that returns void.
    return master.client.Identity().session_number;
  }

  // Starts the participant's event thread and runs the join loop with a
  // number from the command line.
  static std::int32_t JoinFromCommandLine(Participant& p, std::int32_t number) {
    p.client.StartSessionThreads();
    // A UI with no script: any dialog that the join loop opens is cancelled at once.
    ScriptedJoinUi ui;
    return p.client.JoinSession(number, ui);
  }

  // The box that a connection failure shows: the CONNERR text, a colon and a space, then the
  // detail.
  std::string ConnectionError(const std::string& text) { return LookupText("CONNERR") + ": " + text; }

  // The clock that all participants run on; a test moves it forward by hand.
  ManualClock clock_;
  // A relay that requires no version.
  InProcessRelay relay_;
};

TEST_F(SessionClientTest, JoinsWithTheSessionKeyOfTheOthers) {
  Participant master(relay_, clock_, 1, "Master");
  const std::uint32_t number = CreateSession(master);
  Participant joiner(relay_, clock_, 2, "Joiner");
  joiner.client.StartSessionThreads();
  ScriptedJoinUi ui;

  // The number comes from the command line, so a successful join opens no dialog.
  EXPECT_EQ(joiner.client.JoinSession(static_cast<std::int32_t>(number), ui), kJoinJoined);
  const SessionIdentity id = joiner.client.Identity();
  EXPECT_EQ(id.session_number, number);
  // The first joiner after the master gets participant id 2, and it activates the master as peer 1
  // (checked below).
  EXPECT_EQ(id.participant_id, 2u);
  EXPECT_NE(id.second_number, 0u);
  EXPECT_EQ(ui.statuses, (std::vector<std::string>{LookupText("CONNECTINGSESSION"), LookupText("CONNECTINGEVENTS"),
                                                   LookupText("CLIENTINFO")}));
  EXPECT_EQ(joiner.observed.peers, std::vector<std::int32_t>{1});
  EXPECT_EQ(ui.Asks(), 0);
  EXPECT_TRUE(ui.boxes.empty());

  const Bytes plain = {'h', 'e', 'l', 'l', 'o'};
  // Whatever the master's codec encodes, the joiner's codec decodes, which shows that both hold
  // the same session key.
  EXPECT_EQ(joiner.codec.Decode(master.codec.Encode(plain)), plain);
  // The coded requests (no second number, only the key vouches) pass too.
  joiner.client.ReportAliasAndRole(2, 0);
  EXPECT_EQ(joiner.client.ParticipantCount(), 2);
}

TEST_F(SessionClientTest, AWrongPasswordFromTheDialogAsksAgainWithoutABox) {
  Participant master(relay_, clock_, 1, "Master", "secret");
  const auto number = static_cast<std::int32_t>(CreateSession(master));
  Participant joiner(relay_, clock_, 2, "Joiner");
  joiner.client.StartSessionThreads();
  // JoinSession(0) starts with the dialog. The first entry carries a wrong password and the second
  // the right one.
  ScriptedJoinUi ui({{number, "guess"}, {number, "secret"}});

  EXPECT_EQ(joiner.client.JoinSession(0, ui), kJoinJoined);
  EXPECT_EQ(ui.Asks(), 2);
  EXPECT_TRUE(ui.boxes.empty());
  // The second dialog opens on the refused password, with the number.
  EXPECT_EQ(ui.prompts[1].last_error, JoinError::kBadPassword);
  EXPECT_EQ(ui.prompts[1].last_number, static_cast<std::uint32_t>(number));
  EXPECT_TRUE(joiner.client.JoinFailed());  // the first round failed
  const std::string logged = joiner.log.MemoryText();
  EXPECT_NE(logged.find("Join failed: bad password"), std::string::npos);
  // Neither password reaches the log.
  EXPECT_EQ(logged.find("guess"), std::string::npos);
  EXPECT_EQ(logged.find("secret"), std::string::npos);
}

TEST_F(SessionClientTest, AnUnknownNumberFromTheDialogIsShownAndAskedAgain) {
  Participant joiner(relay_, clock_, 2, "Joiner");
  joiner.client.StartSessionThreads();
  // A single entry: the second ask finds the script empty and cancels.
  ScriptedJoinUi ui({{54321, ""}});

  EXPECT_EQ(joiner.client.JoinSession(0, ui), kJoinFailed);
  EXPECT_EQ(ui.boxes, std::vector<std::string>{LookupText("WRONGSESSION")});
  ASSERT_EQ(ui.Asks(), 2);
  EXPECT_EQ(ui.prompts[0].last_error, JoinError::kNone);
  EXPECT_EQ(ui.prompts[0].last_number, 0u);
  EXPECT_EQ(ui.prompts[1].last_error, JoinError::kInvalidSessionNumber);
  EXPECT_EQ(ui.prompts[1].last_number, 54321u);
  EXPECT_TRUE(joiner.client.JoinCancelled());
}

TEST_F(SessionClientTest, AnUnknownNumberFromTheCommandLineEndsTheJoin) {
  Participant joiner(relay_, clock_, 2, "Joiner");
  joiner.client.StartSessionThreads();
  ScriptedJoinUi ui;

  // A command-line number the relay does not know ends the loop at once: no box, no dialog, and it
  // counts as failed, not cancelled.
  EXPECT_EQ(joiner.client.JoinSession(54321, ui), kJoinFailed);
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(ui.Asks(), 0);
  EXPECT_TRUE(joiner.client.JoinFailed());
  EXPECT_FALSE(joiner.client.JoinCancelled());
}

// Every other failure of a command-line number is shown once; then the
// dialog takes over instead of the same number being tried again.
TEST_F(SessionClientTest, OtherFailuresAreShownAndTheDialogTakesOver) {
  Participant master(relay_, clock_, 1, "Master");
  const auto open_session = static_cast<std::int32_t>(CreateSession(master));
  Participant second(relay_, clock_, 3, "Second");
  // A second participant joins first, so the open session has two members and the joiner in the
  // loop below would be a third, which the relay refuses while no password is set.
  ASSERT_EQ(JoinFromCommandLine(second, open_session), kJoinJoined);
  // Two sessions with nobody in them: one for the "no other client" case, one for the corrupted
  // key.
  ASSERT_TRUE(relay_.Registry().AddPreconfigured(23456, ""));
  ASSERT_TRUE(relay_.Registry().AddPreconfigured(34567, ""));

  struct Case {
    const char* name;
    std::int32_t number;
    bool corrupt_key;
    std::string box;
    bool connection_error;  // start-up then shows no second box
    JoinError prompted;     // what the dialog that takes over opens with
  };
  const Case cases[] = {
      {"nobody else in the session", 23456, false, ConnectionError(kNoOtherClient), true, JoinError::kConnection},
      {"a third participant without a session password", open_session, false,
       "In order to participate in that session, the session master must set a password first.", false,
       JoinError::kPasswordRequired},
      {"a key that does not decrypt to 16 bytes", 34567, true, ConnectionError("bad key"), true,
       JoinError::kConnection},
  };
  // Each case uses a fresh joiner and a fresh scripted UI with no answers, so the dialog that
  // takes over is cancelled at once.
  for (const Case& c : cases) {
    Participant joiner(relay_, clock_, 4, "Joiner");
    joiner.client.StartSessionThreads();
    if (c.corrupt_key) joiner.channel.CorruptNextJoinKey();
    ScriptedJoinUi ui;

    EXPECT_EQ(joiner.client.JoinSession(c.number, ui), kJoinFailed) << c.name;
    EXPECT_EQ(ui.boxes, std::vector<std::string>{c.box}) << c.name;
    ASSERT_EQ(ui.Asks(), 1) << c.name;
    EXPECT_EQ(ui.prompts[0].last_error, c.prompted) << c.name;
    EXPECT_EQ(ui.prompts[0].last_number, static_cast<std::uint32_t>(c.number)) << c.name;
    EXPECT_TRUE(joiner.client.JoinCancelled()) << c.name;
    EXPECT_EQ(joiner.client.ConnectionErrorShown(), c.connection_error) << c.name;
    if (c.corrupt_key) {
      // A key that fails to decrypt leaves no key in the codec.
      EXPECT_FALSE(joiner.codec.KeyInstalled());
    }
  }
}

TEST_F(SessionClientTest, ARequiredVersionGoesToTheSelfUpdate) {
  struct Case {
    const char* version;
    bool accept;
    std::int32_t result;
    std::vector<std::string> updates;
  };
  // No required version, or "2.34", offers no update. "2.40" offers it, and only an accepted offer
  // makes JoinSession return kJoinUpdate.
  const Case cases[] = {
      {"", false, kJoinJoined, {}},
      {"2.34", false, kJoinJoined, {}},
      {"2.40", false, kJoinJoined, {"2.40"}},
      {"2.40", true, kJoinUpdate, {"2.40"}},
  };
  for (const Case& c : cases) {
    // A relay for this case only, with the case's required version. The fixture's relay is not
    // used here.
    InProcessRelay relay(c.version);
    Participant master(relay, clock_, 1, "Master");
    std::string error;
    ASSERT_TRUE(master.client.CreateSession(0, error)) << error;
    Participant joiner(relay, clock_, 2, "Joiner");
    joiner.client.StartSessionThreads();
    ScriptedJoinUi ui;
    ui.accept_update = c.accept;

    const auto number = static_cast<std::int32_t>(master.client.Identity().session_number);
    EXPECT_EQ(joiner.client.JoinSession(number, ui), c.result) << c.version;
    EXPECT_EQ(ui.updates, c.updates) << c.version;
    // A join request goes out exactly once, unless the update was taken, in which case none goes
    // out.
    EXPECT_EQ(joiner.channel.Sent(SessionOp::kJoin), c.result == kJoinUpdate ? 0 : 1) << c.version;
  }
}

TEST_F(SessionClientTest, TheEventThreadActivatesAJoiningParticipant) {
  Participant master(relay_, clock_, 1, "Master");
  const auto number = static_cast<std::int32_t>(CreateSession(master));
  Participant joiner(relay_, clock_, 2, "Joiner");
  ASSERT_EQ(JoinFromCommandLine(joiner, number), kJoinJoined);

  Observed& seen = master.observed;
  // The master's event thread reports the join, so the test waits for that report before it reads
  // under the lock.
  ASSERT_TRUE(seen.Await([&] { return !seen.events.empty(); }));
  std::lock_guard<std::mutex> hold(seen.lock);
  EXPECT_EQ(seen.peers, std::vector<std::int32_t>{2});
  // Event kind 1 carries the joiner's alias.
  EXPECT_EQ(seen.events.front(), (std::pair<std::int32_t, std::string>{1, "Joiner"}));
  EXPECT_EQ(master.client.State(), SessionStateValue::kClientJoined);
  EXPECT_EQ(master.client.ClientListCopy().records.size(), 2u);
}

TEST_F(SessionClientTest, TheMasterLeavingClosesTheSessionForTheOthers) {
  Participant master(relay_, clock_, 1, "Master");
  const auto number = static_cast<std::int32_t>(CreateSession(master));
  Participant joiner(relay_, clock_, 2, "Joiner");
  ASSERT_EQ(JoinFromCommandLine(joiner, number), kJoinJoined);

  // The master leaves with `true`. The joiner's event thread must then report the session as
  // closed by the server.
  master.client.Leave(true);
  Observed& seen = joiner.observed;
  ASSERT_TRUE(seen.Await([&] { return !seen.ends.empty(); }));
  EXPECT_EQ(seen.ends.front(), (std::pair<std::int32_t, std::string>{kServerClosedReason, kServerClosedText}));
  EXPECT_EQ(joiner.client.State(), SessionStateValue::kClosedByServer);
  master.client.StopSessionThreads();
  EXPECT_TRUE(master.observed.ends.empty());  // the one who left was not closed by the server
}

TEST_F(SessionClientTest, KeepAliveEveryTwentySecondsUntilTheRelayForgetsTheParticipant) {
  Participant master(relay_, clock_, 1, "Master");
  CreateSession(master);
  Participant joiner(relay_, clock_, 2, "Joiner");
  // Join is used directly, without the join loop, after the session number was set by hand.
  joiner.client.SetSessionNumber(master.client.Identity().session_number);
  std::string error;
  ASSERT_TRUE(joiner.client.Join(error)) << error;

  joiner.client.StartKeepAlive();
  joiner.client.StartKeepAlive();  // later calls do nothing
  // Each step waits until the keep-alive thread is parked on the manual clock, so an Advance
  // cannot pass by before that thread waits.
  ASSERT_TRUE(clock_.AwaitWaiters(1));
  // One keep-alive at the start, and the next after 20000 ms: 19999 ms send nothing, the last
  // millisecond sends the second.
  EXPECT_EQ(joiner.channel.Sent(SessionOp::kKeepAlive), 1);
  clock_.Advance(19'999);
  ASSERT_TRUE(clock_.AwaitWaiters(1));
  EXPECT_EQ(joiner.channel.Sent(SessionOp::kKeepAlive), 1);
  clock_.Advance(1);
  ASSERT_TRUE(clock_.AwaitWaiters(1));
  EXPECT_EQ(joiner.channel.Sent(SessionOp::kKeepAlive), 2);
  EXPECT_TRUE(joiner.observed.ends.empty());

  // Once the master has disconnected the joiner, the next keep-alive, 20000 ms later, finds it
  // forgotten, and the session ends with the server-closed text.
  ASSERT_TRUE(master.client.DisconnectParticipant(2));
  clock_.Advance(20'000);
  Observed& seen = joiner.observed;
  ASSERT_TRUE(seen.Await([&] { return !seen.ends.empty(); }));
  EXPECT_EQ(seen.ends.front().second, kServerClosedText);
}

TEST_F(SessionClientTest, StoppingEndsAHeldEventRequestWithoutClosingTheSession) {
  Participant master(relay_, clock_, 1, "Master");
  CreateSession(master);
  // The master's event request is parked at the relay and its keep-alive on the clock, so stopping
  // has to end both waits.
  ASSERT_TRUE(relay_.AwaitHolding(1));
  master.client.StartKeepAlive();
  ASSERT_TRUE(clock_.AwaitWaiters(1));

  master.client.StopSessionThreads();
  EXPECT_TRUE(master.observed.ends.empty());
  EXPECT_NE(master.client.State(), SessionStateValue::kClosedByServer);
  // After the stop, ReleaseEventThread reports false.
  EXPECT_FALSE(master.client.ReleaseEventThread());
}

TEST_F(SessionClientTest, AnHttpKeepAliveEveryThirtySecondsWithTheCurrentIdentity) {
  Participant master(relay_, clock_, 1, "Master");
  CreateSession(master);
  // The callback runs on the keep-alive thread, so the list of sent requests is guarded.
  std::mutex lock;
  std::vector<Bytes> sent;
  master.client.StartHttpKeepAlive([&](ByteView request) {
    std::lock_guard<std::mutex> hold(lock);
    sent.emplace_back(request.begin(), request.end());
  });
  ASSERT_TRUE(clock_.AwaitWaiters(1));
  // Exactly one request is expected across 30000 ms, built as the header request for the master's
  // identity at that time.
  clock_.Advance(29'999);
  ASSERT_TRUE(clock_.AwaitWaiters(1));
  clock_.Advance(1);
  ASSERT_TRUE(clock_.AwaitWaiters(1));
  master.client.StopHttpKeepAlive();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], BuildHeaderRequest(SessionOp::kKeepAlive, master.client.Identity()));
}

// Sessions of three need a password at the relay.
TEST_F(SessionClientTest, EveryEventAnswerIsSignalledAndLeavesAndChangesRefreshTheParticipantList) {
  // Counts every event answer signalled to the master, whatever kind it has.
  Participant master(relay_, clock_, 1, "Master", "pw");
  std::atomic<int> arrived{0};
  master.client.SetEventArrived([&] { ++arrived; });
  const auto number = static_cast<std::int32_t>(CreateSession(master));
  Participant first(relay_, clock_, 2, "First", "pw");
  Participant second(relay_, clock_, 3, "Second", "pw");
  ASSERT_EQ(JoinFromCommandLine(first, number), kJoinJoined);
  ASSERT_EQ(JoinFromCommandLine(second, number), kJoinJoined);
  Observed& seen = master.observed;
  // Waits until the master has seen at least `n` events.
  const auto events_seen = [&](std::size_t n) { return seen.Await([&] { return seen.events.size() >= n; }); };
  ASSERT_TRUE(events_seen(2));
  EXPECT_EQ(master.client.ParticipantCount(), 3);

  // A participant leaving, not as master, gives event kind 3, and the master's count drops to two.
  second.client.Leave(false);
  ASSERT_TRUE(events_seen(3));
  EXPECT_EQ(seen.events[2].first, 3);
  EXPECT_EQ(master.client.ParticipantCount(), 2);  // the rules for larger sessions no longer apply

  EXPECT_FALSE(master.client.IsShowing(2));  // a joiner views until it says otherwise
  // The role report gives event kind 4 and makes participant 2 show in the master's view.
  first.client.ReportAliasAndRole(1, 0);     // now showing
  ASSERT_TRUE(events_seen(4));
  EXPECT_EQ(seen.events[3].first, 4);
  EXPECT_TRUE(master.client.IsShowing(2));
  EXPECT_FALSE(master.client.IsShowing(3));  // gone
  bool found = false;
  for (const ParticipantRecord& record : master.client.ParticipantListCopy().records) {
    if (record.id != 2) continue;
    found = true;
    // The master's copy of the list reflects the report: the record's direction is no longer 1.
    EXPECT_NE(record.direction, 1);
  }
  EXPECT_TRUE(found);
  // Four signals for four events: two joins, one leave and one change.
  EXPECT_EQ(arrived.load(), 4);
  first.client.StopSessionThreads();
  second.client.StopSessionThreads();
}

TEST_F(SessionClientTest, EveryJoinerIsResetBeforeItIsActivated) {
  Participant master(relay_, clock_, 1, "Master", "pw");
  const auto number = static_cast<std::int32_t>(CreateSession(master));
  Observed& seen = master.observed;
  const auto events_seen = [&](std::size_t n) { return seen.Await([&] { return seen.events.size() >= n; }); };
  Participant first(relay_, clock_, 2, "First", "pw");
  ASSERT_EQ(JoinFromCommandLine(first, number), kJoinJoined);
  // The id is kept, so the check below can show that the next joiner gets a different one.
  const auto first_id = static_cast<std::int32_t>(first.client.Identity().participant_id);
  ASSERT_TRUE(events_seen(1));
  first.client.Leave(false);
  ASSERT_TRUE(events_seen(2));
  // The relay hands out the id that has been free longest, so the next
  // joiner does not inherit the one that just left.
  Participant next(relay_, clock_, 3, "Next", "pw");
  ASSERT_EQ(JoinFromCommandLine(next, number), kJoinJoined);
  const auto next_id = static_cast<std::int32_t>(next.client.Identity().participant_id);
  EXPECT_NE(next_id, first_id);
  ASSERT_TRUE(events_seen(3));
  Participant third(relay_, clock_, 4, "Third", "pw");
  ASSERT_EQ(JoinFromCommandLine(third, number), kJoinJoined);
  const auto third_id = static_cast<std::int32_t>(third.client.Identity().participant_id);
  ASSERT_TRUE(events_seen(4));
  // The vector is filled by the master's event thread, so it is read under the observer's lock.
  std::lock_guard<std::mutex> hold(seen.lock);
  // Each joiner is reset before it is activated; the one already there is
  // left as it is when the third joins.
  EXPECT_EQ(seen.resets, (std::vector<std::int32_t>{first_id, next_id, third_id}));
  first.client.StopSessionThreads();
  next.client.StopSessionThreads();
  third.client.StopSessionThreads();
}

}  // namespace
}  // namespace orv
