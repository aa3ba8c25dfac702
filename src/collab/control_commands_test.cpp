/*
 * Tests for ControlCommands, run in two set-ups: two participants linked back to back, or one
 * participant whose messages go nowhere. In the pair, FakeActions is both messenger and actions,
 * and each Wire delivers the other side's payloads on a receive thread of its own. A lone
 * participant gets its acknowledgements and requests only through direct calls to
 * OnControlCommand. Timeouts pass only when a ManualClock is advanced, so every wait ends by an
 * explicit Advance or by an event. A Gate holds workers inside an action so that all sixteen slots
 * can be filled.
 */
#include "collab/control_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"

namespace orv {
namespace {

// Request builds the 8-byte payload with is_ack 0; Ack sets it to kAckFlag (-1), which encodes as
// four 0xFF bytes.
Bytes Request(std::int32_t code) { return EncodeControlCommand({code, 0}); }
Bytes Ack(std::int32_t code) { return EncodeControlCommand({code, kAckFlag}); }

// Permits for the workers that a test holds in an action.
class Gate {
 public:
  // Each Pass uses up one permit, so Open(1) lets exactly one held worker through.
  void Pass() {
    std::unique_lock<std::mutex> hold(lock_);
    opened_.wait(hold, [this] { return permits_ > 0; });
    --permits_;
  }
  void Open(int count) {
    std::lock_guard<std::mutex> hold(lock_);
    permits_ += count;
    opened_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable opened_;
  // Starts at zero, so every worker that reaches Pass blocks until the test opens the gate.
  int permits_ = 0;
};

struct Sent {
  ControlCommand command;
  std::uint8_t target;
};

// The rest of the program as one participant's commands see it. It notes
// every message and action; `out`, when set, carries messages to the peer.
// Set the public state before the first command arrives.
class FakeActions : public ControlMessenger, public ControlActions {
 public:
  // role is atomic because workers read it while a test may change it between commands.
  FakeActions(std::int32_t own_id, std::int32_t initial_role) : role(initial_role), own_id_(own_id) {}

  // Target 0 means everyone; the fixture's lambdas filter on it the way a relay would.
  std::function<void(ByteView payload, std::uint8_t target)> out;
  // The default is a two-party session, which decides whether kShowingStarted waits for the viewer
  // and whether a change of direction from the other member is allowed.
  std::vector<std::int32_t> members = {1, 2};
  std::atomic<std::int32_t> role;
  bool playing_back = false;
  std::atomic<std::int32_t> known_master{0};
  bool showing_running = false;
  bool viewing_running = false;
  Gate* viewer_gate = nullptr;  // WaitForViewingLoopStart passes it when set

  // Decoding every outgoing payload makes a malformed encoding fail the test. The message is noted
  // before it is forwarded, so SentMessages already counts it when the peer reacts.
  bool SendMessage(ByteView payload, std::uint8_t target) override {
    ControlCommand command;
    EXPECT_TRUE(DecodeControlCommand(payload, command));
    Note([&] { sent_.push_back({command, target}); });
    if (out) out(payload, target);
    return true;
  }
  std::int32_t OwnId() override { return own_id_; }
  std::vector<std::int32_t> MemberIds() override { return members; }
  std::int32_t KnownMasterId() override { return known_master; }
  std::int32_t Role() override { return role; }
  bool PlayingBack() override { return playing_back; }
  bool ShowingLoopRunning() override { return showing_running; }
  bool ViewingLoopRunning() override { return viewing_running; }
  void RequestShowingLoopEnd(std::int32_t code) override { Call("showing end " + std::to_string(code)); }
  void RequestViewingLoopEnd(std::int32_t code) override { Call("viewing end " + std::to_string(code)); }
  void AssignRole(std::int32_t role_to_take, bool view_only) override {
    Call("assign " + std::to_string(role_to_take) + (view_only ? " view-only" : ""));
  }
  void BecomeMaster() override { Call("master"); }
  bool ScreenOption(std::int32_t code) override {
    Call("screen " + std::to_string(code));
    return true;
  }
  void WaitForViewingLoopStart() override {
    // The call and the waiter count are noted under one lock, so once AwaitCalls sees sixteen
    // calls, the waiter count matches.
    Note([this] {  // one note, so that a noted call is a counted waiter
      calls_.push_back("wait viewer");
      if (viewer_gate) most_waiting_ = std::max(most_waiting_, ++waiting_);
    });
    if (!viewer_gate) return;
    viewer_gate->Pass();
    // Lowered only after Pass returns, so MostWaiting reports how many workers were held at the
    // same time.
    Note([this] { --waiting_; });
  }

  std::vector<Sent> SentMessages() { return Read(sent_); }
  std::vector<std::string> Calls() { return Read(calls_); }
  void ClearCalls() {
    Note([this] { calls_.clear(); });
  }
  int MostWaiting() { return Read(most_waiting_); }
  // Safety net of ten seconds so that a broken test fails instead of hanging.
  bool AwaitSent(std::size_t count) {
    return Await([&] { return sent_.size() >= count; });
  }
  bool AwaitCalls(std::size_t count) {
    return Await([&] { return calls_.size() >= count; });
  }

 private:
  void Call(std::string call) {
    Note([&] { calls_.push_back(std::move(call)); });
  }
  template <typename Change>
  void Note(Change change) {
    std::lock_guard<std::mutex> hold(lock_);
    change();
    noted_.notify_all();
  }
  template <typename Value>
  Value Read(const Value& value) {
    std::lock_guard<std::mutex> hold(lock_);
    return value;
  }
  template <typename Done>
  bool Await(Done done) {
    std::unique_lock<std::mutex> hold(lock_);
    // With the predicate, wait_for returns false if the condition is still unmet after ten
    // seconds.
    return noted_.wait_for(hold, std::chrono::seconds(10), done);
  }

  const std::int32_t own_id_;
  std::mutex lock_;
  std::condition_variable noted_;
  std::vector<Sent> sent_;
  std::vector<std::string> calls_;
  int waiting_ = 0;
  int most_waiting_ = 0;
};

// One direction of the link: hands each payload to the receiving side on a
// thread of its own, as the transport's receive thread would.
class Wire {
 public:
  // thread_ is declared last, so the thread starts only after lock_, queue_ and closed_ have been
  // constructed.
  Wire(ControlCommands& to, std::uint8_t from) : to_(to), from_(from), thread_([this] { Run(); }) {}
  ~Wire() { Close(); }

  // The payload is copied because the ByteView may not outlive the sender's buffer.
  void Push(ByteView payload) {
    std::lock_guard<std::mutex> hold(lock_);
    queue_.emplace_back(payload.begin(), payload.end());
    changed_.notify_all();
  }
  // Drops what is still queued.
  void Close() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      closed_ = true;
      changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Run() {
    for (;;) {
      std::unique_lock<std::mutex> hold(lock_);
      changed_.wait(hold, [this] { return closed_ || !queue_.empty(); });
      // closed_ is checked before the queue, so anything still queued is dropped rather than
      // delivered.
      if (closed_) return;
      const Bytes payload = std::move(queue_.front());
      queue_.pop_front();
      // The lock is released before delivery because OnControlCommand can wait for a worker slot,
      // and Push from the other side must not block meanwhile.
      hold.unlock();
      to_.OnControlCommand(payload, from_);
    }
  }

  ControlCommands& to_;
  const std::uint8_t from_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Bytes> queue_;
  bool closed_ = false;
  std::thread thread_;
};

// Participants 1 (a) and 2 (b), back to back.
class ControlPairTest : public ::testing::Test {
 protected:
  ControlPairTest() {
    // a's messages reach b when addressed to everyone (0) or to b (2); b's lambda below does the
    // same for a (0 or 1).
    a_actions_.out = [this](ByteView payload, std::uint8_t target) {
      if (target == 0 || target == 2) to_b_.Push(payload);
    };
    b_actions_.out = [this](ByteView payload, std::uint8_t target) {
      if (target == 0 || target == 1) to_a_.Push(payload);
    };
  }
  // Workers first (their waits end at Stop), then the receive threads.
  ~ControlPairTest() override {
    a_.Stop();
    b_.Stop();
    to_a_.Close();
    to_b_.Close();
  }

  // One clock is shared by both sides; the pair tests never advance it, so their waits end only
  // through acknowledgements.
  ManualClock clock_;
  FakeActions a_actions_{1, 0};
  FakeActions b_actions_{2, 0};
  ControlCommands a_{a_actions_, a_actions_, clock_};
  ControlCommands b_{b_actions_, b_actions_, clock_};
  // Payloads pushed to to_a_ are delivered to a_ with sender id 2.
  Wire to_a_{a_, 2};
  Wire to_b_{b_, 1};
};

// One participant (id 1) whose messages go nowhere.
struct Lone {
  // out stays unset, so nothing this participant sends reaches anyone.
  explicit Lone(std::int32_t role = 0, ControlTimings timings = {})
      : actions(1, role), commands(actions, actions, clock, timings) {}
  ManualClock clock;
  FakeActions actions;
  ControlCommands commands;
};

// Sends `code` to participant 2 on a thread of its own, runs `meanwhile`
// while the sender waits for the acknowledgement, then lets `timeout_ms` pass.
bool SendThenLetTimeOut(Lone& lone, std::int32_t code, std::int64_t timeout_ms,
                        const std::function<void()>& meanwhile) {
  bool result = false;
  // The send runs on its own thread because SendControlCommand blocks until the acknowledgement
  // comes or the timeout passes.
  std::thread sender([&] { result = lone.commands.SendControlCommand(code, 2, timeout_ms); });
  EXPECT_TRUE(lone.actions.AwaitSent(1));
  // The helper waits until the request is sent and the sender is blocked on the clock.
  // Acknowledgements from meanwhile then find awaiting_ set, and Advance counts against that wait.
  EXPECT_TRUE(lone.clock.AwaitWaiters(1));
  meanwhile();
  // If meanwhile already delivered the right acknowledgement, the sender has returned and this
  // advance changes nothing; otherwise it ends the wait with false.
  lone.clock.Advance(timeout_ms);
  sender.join();
  return result;
}

TEST(ControlCommandCodingTest, EightLittleEndianBytesAndShorterPayloadsRefused) {
  const Bytes bytes = Ack(kAssignViewOnlyRole);
  // 99 in little-endian order followed by -1.
  EXPECT_EQ(bytes, (Bytes{99, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  ControlCommand read{5, 5};
  // A 7-byte prefix is refused and leaves the output untouched, so command stays 5.
  EXPECT_FALSE(DecodeControlCommand(ByteView(bytes).first(7), read));
  EXPECT_EQ(read.command, 5);
  ASSERT_TRUE(DecodeControlCommand(bytes, read));
  EXPECT_EQ(read.command, 99);
  EXPECT_EQ(read.is_ack, kAckFlag);
}

TEST_F(ControlPairTest, RoleCommandsAreAcknowledgedAndAssignTheRole) {
  // Timeout 0 means the 30,000 ms default, but the clock never moves here: each call returns
  // because b's acknowledgement arrives over the wire.
  EXPECT_TRUE(a_.SendControlCommand(kAssignShowRole, 2, 0));
  EXPECT_TRUE(a_.SendControlCommand(kAssignViewRole, 2, 0));
  EXPECT_TRUE(a_.SendControlCommand(kAssignViewOnlyRole, 2, 0));
  // The calls arrive in order because each send waits for its acknowledgement before the next one
  // starts.
  EXPECT_EQ(b_actions_.Calls(), (std::vector<std::string>{"assign 1", "assign 2", "assign 2 view-only"}));
  for (const Sent& ack : b_actions_.SentMessages()) {
    EXPECT_EQ(ack.command.is_ack, kAckFlag);
    EXPECT_EQ(ack.target, 0);  // acknowledgements go to everyone
  }
}

TEST_F(ControlPairTest, QuitSessionAsksTheLoopOfTheRoleAndIsAcknowledged) {
  const struct {
    std::int32_t role;
    std::vector<std::string> calls;
  } cases[] = {{1, {"showing end 3"}}, {2, {"viewing end 3"}}, {0, {}}};
  for (const auto& c : cases) {
    b_actions_.role = c.role;
    b_actions_.ClearCalls();
    EXPECT_TRUE(a_.SendControlCommand(kQuitSession, 2, 0)) << "role " << c.role;
    EXPECT_EQ(b_actions_.Calls(), c.calls) << "role " << c.role;
  }
}

// b (showing) sends SwapDirections to a. a's worker swaps: with two members it first sends
// ChangeDirection to b, and b's worker ends the showing loop with 4 and acknowledges. Only then
// does a end its viewing loop and acknowledge the swap. known_master is 0 here, so every
// master-only command is taken.
TEST_F(ControlPairTest, SwapFromTheShowingSideEndsBothLoopsForAChangeOfDirection) {
  a_actions_.role = 2;
  a_actions_.viewing_running = true;
  b_actions_.role = 1;
  b_actions_.showing_running = true;
  EXPECT_TRUE(b_.SendControlCommand(kSwapDirections, 1, 0));
  EXPECT_EQ(b_actions_.Calls(), (std::vector<std::string>{"showing end 4"}));
  EXPECT_EQ(a_actions_.Calls(), (std::vector<std::string>{"viewing end 4"}));
}

TEST_F(ControlPairTest, SendToAllReachesEveryOtherMember) {
  // Id 0 and the own id 1 are skipped, which leaves only 2.
  a_actions_.members = {0, 1, 2};
  EXPECT_TRUE(a_.SendControlCommandToAll(kPing, 0));
  const std::vector<Sent> sent = a_actions_.SentMessages();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, 2);
}

TEST(ControlCommandsTest, SendToAllWithoutOtherMembersOrDuringPlaybackSendsNothing) {
  const struct {
    std::vector<std::int32_t> members;
    bool playing_back;
    bool result;
  } cases[] = {{{}, false, true}, {{1}, false, true}, {{0, -3, 1}, false, true}, {{1, 2, 3}, true, false}};
  for (const auto& c : cases) {
    Lone lone;
    lone.actions.members = c.members;
    lone.actions.playing_back = c.playing_back;
    EXPECT_EQ(lone.commands.SendControlCommandToAll(kPing, 0), c.result);
    EXPECT_TRUE(lone.actions.SentMessages().empty());
  }
}

TEST(ControlCommandsTest, OnlyTheAwaitedCodeFromTheAddresseeEndsTheWait) {
  const struct {
    std::int32_t code;
    std::uint8_t sender;
    bool acknowledged;
  } cases[] = {{kAssignShowRole, 2, true}, {kAssignViewRole, 2, false}, {kAssignShowRole, 3, false}};
  for (const auto& c : cases) {
    Lone lone;
    const bool result = SendThenLetTimeOut(lone, kAssignShowRole, 1000, [&] {
      lone.commands.OnControlCommand(Ack(c.code), c.sender);
      // A 7-byte acknowledgement fails to decode and is ignored even though its code and sender
      // match.
      lone.commands.OnControlCommand(ByteView(Ack(kAssignShowRole)).first(7), 2);
    });
    EXPECT_EQ(result, c.acknowledged) << "code " << c.code << " from " << int{c.sender};
  }
}

TEST(ControlCommandsTest, TimeoutZeroWaitsThirtySeconds) {
  Lone lone;
  const bool result = SendThenLetTimeOut(lone, kPing, 0, [&] {
    // After 29,999 ms the sender still waits; one more millisecond reaches the 30,000 ms default
    // and it returns false.
    lone.clock.Advance(29'999);
    EXPECT_TRUE(lone.clock.AwaitWaiters(1));  // still waiting
    lone.clock.Advance(1);
  });
  EXPECT_FALSE(result);
}

TEST(ControlCommandsTest, SecondSenderWaitsForTheFirstWithinItsOwnTimeout) {
  Lone lone;
  const bool first = SendThenLetTimeOut(lone, kPing, 30'000, [&] {
    bool second = true;
    // The second sender blocks on command_mutex_ with its own 100 ms, while the first still waits
    // on ack_ with 30,000 ms; that makes two waiters.
    std::thread late([&] { second = lone.commands.SendControlCommand(kPing, 2, 100); });
    EXPECT_TRUE(lone.clock.AwaitWaiters(2));
    lone.clock.Advance(100);
    late.join();
    EXPECT_FALSE(second);
    EXPECT_EQ(lone.actions.SentMessages().size(), 1u);  // the second never got to send
    // Arrives after the second sender gave up, so it ends the first sender's wait, which still
    // holds the command slot.
    lone.commands.OnControlCommand(Ack(kPing), 2);
  });
  EXPECT_TRUE(first);
}

TEST(ControlCommandsTest, StopEndsTheWaitAndLaterSendsFailAtOnce) {
  Lone lone;
  bool result = true;
  std::thread sender([&] { result = lone.commands.SendControlCommand(kPing, 2, 30'000); });
  ASSERT_TRUE(lone.actions.AwaitSent(1));
  // Stop sets stopped_, the other event every wait watches. stopped_ is manual-reset and stays
  // set, so the later send fails at its first wait.
  lone.commands.Stop();
  sender.join();
  EXPECT_FALSE(result);
  EXPECT_FALSE(lone.commands.SendControlCommand(kPing, 2, 30'000));
}

TEST(ControlCommandsTest, ParticipantIdsOutsideOneTo255AreRefusedWithoutSending) {
  Lone lone;
  // 256 and 258 would wrap to 0 and 2 in the byte that names the target, so the range check must
  // run before the cast.
  for (std::int32_t id : {0, -1, 256, 258}) EXPECT_FALSE(lone.commands.SendControlCommand(kPing, id, 1000));
  EXPECT_TRUE(lone.actions.SentMessages().empty());
}

// Hands one request to a lone participant of the role, joins its worker and
// tells what it did and whether it acknowledged.
struct Handled {
  std::vector<std::string> calls;
  bool acknowledged;
};
// Stop joins the worker, so the calls and messages read afterwards are final. acked requires
// exactly one acknowledgement of the same code, addressed to everyone.
Handled Handle(std::int32_t role, std::int32_t code, const std::function<void(FakeActions&)>& setup) {
  Lone lone(role);
  setup(lone.actions);
  lone.commands.OnControlCommand(Request(code), 2);
  lone.commands.Stop();
  const std::vector<Sent> sent = lone.actions.SentMessages();
  const bool acked =
      sent.size() == 1 && sent[0].command.command == code && sent[0].command.is_ack == kAckFlag && sent[0].target == 0;
  EXPECT_LE(sent.size(), 1u);
  return {lone.actions.Calls(), acked};
}

// known_master is 0 throughout, so master-only codes are taken. Examples: the showing side calls
// ScreenOption for 9 and 14 without acknowledging. The viewing side acknowledges every code,
// including a swap whose viewing loop is not running. kShowingStarted waits for the viewer only
// with two members.
TEST(ControlCommandsTest, EachRoleHandlesTheCodesOfItsHandler) {
  const auto none = [](FakeActions&) {};
  const auto showing = [](FakeActions& f) { f.showing_running = true; };
  const auto viewing = [](FakeActions& f) { f.viewing_running = true; };
  const auto crowd = [](FakeActions& f) { f.members = {1, 2, 3}; };
  using Calls = std::vector<std::string>;
  const struct {
    std::int32_t role, code;
    std::function<void(FakeActions&)> setup;
    Calls calls;
    bool acknowledged;
  } cases[] = {
      {0, kPing, none, {}, true},
      {1, kPing, none, {}, false},
      {2, kPing, none, {}, true},
      {0, 42, none, {}, false},
      {1, 42, none, {}, false},
      {2, 42, none, {}, true},
      {1, kAssignShowRole, none, {}, false},
      {2, kAssignViewRole, none, {}, true},
      {1, kChangeDirection, showing, {"showing end 4"}, true},
      {1, kChangeDirection, none, {}, false},
      {2, kChangeDirection, viewing, {"viewing end 4"}, true},
      {2, kChangeDirection, none, {}, false},
      {0, kChangeDirection, none, {}, false},
      {2, kSwapDirections, crowd, {}, true},
      {2,
       kSwapDirections,
       [](FakeActions& f) {
         f.viewing_running = true;
         f.members = {1, 2, 3};
       },
       {"viewing end 4"},
       true},
      {1, kShowingStarted, none, {"wait viewer"}, true},
      {2, kShowingStarted, crowd, {}, true},
      {0, kBecomeMaster, none, {"master"}, true},
      {1, kBecomeMaster, none, {"master"}, true},
      {1, 9, none, {"screen 9"}, false},
      {1, 14, none, {"screen 14"}, false},
      {2, 14, none, {}, true},
      {1, kInputLockOn, none, {"screen 15"}, true},
      {1, kInputLockOff, none, {"screen 16"}, true},
      {2, kInputLockOn, none, {}, true},
      {0, kInputLockOn, none, {}, false},
  };
  for (const auto& c : cases) {
    const Handled handled = Handle(c.role, c.code, c.setup);
    EXPECT_EQ(handled.calls, c.calls) << "role " << c.role << " code " << c.code;
    EXPECT_EQ(handled.acknowledged, c.acknowledged) << "role " << c.role << " code " << c.code;
  }
}

TEST(ControlCommandsTest, ShortPayloadIsIgnored) {
  Lone lone;
  lone.commands.OnControlCommand(ByteView(Request(kAssignShowRole)).first(7), 2);
  lone.commands.Stop();
  EXPECT_TRUE(lone.actions.Calls().empty());
  EXPECT_TRUE(lone.actions.SentMessages().empty());
}

// Seventeen requests whose work waits: the seventeenth waits on the receive
// thread for a slot, and runs in a freed one or is dropped when the bound passes.
TEST(ControlCommandsTest, SeventeenthRequestWaitsForAFreeWorker) {
  for (const bool one_ends : {true, false}) {
    // slot wait 5,000 ms. Role 1 and kShowingStarted with two members make every worker block in
    // WaitForViewingLoopStart on the gate.
    Lone lone(1, ControlTimings{30'000, 5'000});
    Gate gate;
    lone.actions.viewer_gate = &gate;
    std::thread receive([&] {
      for (int i = 0; i < 17; ++i) lone.commands.OnControlCommand(Request(kShowingStarted), 2);
    });
    ASSERT_TRUE(lone.actions.AwaitCalls(16));
    // Workers block on the Gate and not on the clock, so the one clock waiter is the receive
    // thread holding the seventeenth request.
    ASSERT_TRUE(lone.clock.AwaitWaiters(1));  // the receive thread, waiting for a slot
    EXPECT_EQ(lone.actions.Calls().size(), 16u);
    if (one_ends) {
      // The freed worker marks its slot done and sets worker_ended_. The receive thread retries,
      // joins that thread and starts the seventeenth request in the slot; it then blocks on the
      // gate too.
      gate.Open(1);
      EXPECT_TRUE(lone.actions.AwaitCalls(17));
    } else {
      // The deadline is reached, so the seventeenth request is traced and dropped, and only
      // sixteen are handled and acknowledged.
      lone.clock.Advance(5'000);
    }
    receive.join();
    // Releases every held worker so that Stop can join them.
    gate.Open(16);
    lone.commands.Stop();
    const std::size_t handled = one_ends ? 17 : 16;
    EXPECT_EQ(lone.actions.Calls().size(), handled);
    EXPECT_EQ(lone.actions.SentMessages().size(), handled);
    // Sixteen in both runs: in the first, one passes (15 waiting) before the seventeenth arrives
    // (16 again).
    EXPECT_EQ(lone.actions.MostWaiting(), ControlCommands::kMaxWorkers);
  }
}

// Master-only commands from someone other than the master are dropped
// unanswered; the rest are taken from anyone.
TEST(ControlCommandSenderTest, MasterOnlyCommandsComeFromTheKnownMaster) {
  struct Case {
    const char* name;
    std::int32_t code;
    std::int32_t role;
    std::int32_t known_master;
    std::uint8_t sender;
    std::vector<std::int32_t> members;
    bool taken;
  };
  const std::vector<std::int32_t> two = {1, 2};
  const std::vector<std::int32_t> three = {1, 2, 3};
  const Case cases[] = {
      {"quit from the master", kQuitSession, 2, 2, 2, three, true},
      {"quit from another", kQuitSession, 2, 3, 2, three, false},
      {"master right from the master", kBecomeMaster, 2, 2, 2, three, true},
      {"master right from another", kBecomeMaster, 2, 3, 2, three, false},
      {"role from the master", kAssignViewRole, 0, 2, 2, three, true},
      {"role from another", kAssignShowRole, 0, 3, 2, three, false},
      {"view-only role from another", kAssignViewOnlyRole, 0, 3, 2, three, false},
      {"role while the master is not known", kAssignViewRole, 0, 0, 2, three, true},
      {"direction from the master", kChangeDirection, 2, 2, 2, three, true},
      {"direction from another of three", kChangeDirection, 2, 3, 2, three, false},
      {"direction from the other of two (the swap)", kChangeDirection, 2, 1, 2, two, true},
      {"this side is master, another wants the end", kQuitSession, 1, 1, 2, two, false},
      {"ping from anyone", kPing, 0, 3, 2, three, true},
      {"showing started from anyone", kShowingStarted, 2, 3, 2, three, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lone lone(c.role);
    lone.actions.known_master = c.known_master;
    lone.actions.members = c.members;
    // With viewing_running set, an accepted change of direction on the viewing side produces a
    // call, so refusal shows as silence.
    lone.actions.viewing_running = true;
    lone.commands.OnControlCommand(Request(c.code), c.sender);
    lone.commands.Stop();  // joins the worker, if one was started
    EXPECT_EQ(!lone.actions.SentMessages().empty(), c.taken);
    // An accepted ping or showing-started (three members) makes no call, so only the
    // acknowledgement can be checked for them.
    if (c.code != kPing && c.code != kShowingStarted) {
      EXPECT_EQ(!lone.actions.Calls().empty(), c.taken);
    }
  }
}

// A side made master before it had a role takes its role from the one that
// handed the right over, and from nobody else.
TEST(ControlCommandSenderTest, AMasterWithoutARoleTakesItFromWhoHandedTheRightOver) {
  Lone lone(0);
  lone.actions.members = {1, 2, 3};
  lone.actions.known_master = 2;
  // Taken because 2 is the known master; RunRequest records 2 as handed_by_.
  lone.commands.OnControlCommand(Request(kBecomeMaster), 2);
  ASSERT_TRUE(lone.actions.AwaitCalls(1));
  lone.actions.known_master = 1;  // this side now
  // Refused: this side is now the master, role is still 0, and 3 did not hand the right over. The
  // request from 2 is taken because 2 equals handed_by_.
  lone.commands.OnControlCommand(Request(kAssignShowRole), 3);
  lone.commands.OnControlCommand(Request(kAssignShowRole), 2);
  ASSERT_TRUE(lone.actions.AwaitCalls(2));
  lone.actions.role = 1;
  // Refused: the role is no longer undecided, and 2 is neither the known master nor handed_to_.
  lone.commands.OnControlCommand(Request(kAssignViewRole), 2);  // the role is given once
  lone.commands.Stop();
  EXPECT_EQ(lone.actions.Calls(), (std::vector<std::string>{"master", "assign 1"}));
}

// The old master saw its hand-over acknowledged while its list still names
// it: the new master's end of the session counts, another's does not; once
// the right came back, the one it went to no longer orders.
TEST(ControlCommandSenderTest, AfterItsHandOverTheOldMasterTakesTheNewMastersOrders) {
  Lone lone(2);
  lone.actions.members = {1, 2, 3};
  lone.actions.known_master = 1;  // this side, as the stale list says
  // Refused: the list names this side as master and nothing has been handed over yet.
  lone.commands.OnControlCommand(Request(kQuitSession), 2);
  ASSERT_TRUE(
      SendThenLetTimeOut(lone, kBecomeMaster, 1000, [&] { lone.commands.OnControlCommand(Ack(kBecomeMaster), 2); }));
  lone.commands.OnControlCommand(Request(kQuitSession), 3);
  // Taken because 2 equals handed_to_; quit from 3 just before was refused.
  lone.commands.OnControlCommand(Request(kQuitSession), 2);
  ASSERT_TRUE(lone.actions.AwaitCalls(1));
  // Accepted from 2 for the same reason; running it resets handed_to_ to 0, so the next quit from
  // 2 is refused.
  lone.commands.OnControlCommand(Request(kBecomeMaster), 2);
  ASSERT_TRUE(lone.actions.AwaitCalls(2));
  lone.commands.OnControlCommand(Request(kQuitSession), 2);
  lone.commands.Stop();
  EXPECT_EQ(lone.actions.Calls(), (std::vector<std::string>{"viewing end 3", "master"}));
}

}  // namespace
}  // namespace orv
