// The POSIX direct transport against the real relay in this process. Two
// participants join one session; each runs its own connection manager and
// transport. A forwarder between them and the relay stands in for the
// relay dropping every connection at once.

#include "net/direct_transport.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

#include "net/net_test_support.h"
#include "net/transport_test_support.h"
#include "relay_fakes.h"
#include "relay_server.h"
#include "relay_test_client.h"
#include "wire/frame_test_support.h"

namespace orv {
namespace {

constexpr const char* kLoopback = "127.0.0.1";

// Opens a blocking TCP connection to `port` on loopback and returns its descriptor; when connect
// fails the socket is closed and -1 is returned.
int ConnectTo(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Passes connections through to the relay on one poll thread. While held,
// what the participants send is swallowed; Cut closes every connection.
class Forwarder {
 public:
  // Binding port 0 lets the kernel choose a free port, which getsockname reads back into `port_`.
  explicit Forwarder(std::uint16_t relay_port) : relay_port_(relay_port) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&address), size);
    ::listen(listen_, 16);
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    // The thread blocks in poll, and this pipe is what Command writes to so that it wakes up.
    EXPECT_EQ(::pipe(wake_), 0);
    thread_ = std::thread([this] { Run(); });
  }
  // Command returns only once the thread has seen `stop_`, so after the join no other thread
  // touches `pairs_` and the descriptors can be closed here.
  ~Forwarder() {
    Command([this] { stop_ = true; });
    thread_.join();
    for (const auto& [a, b] : pairs_) Close(a, b);
    for (int fd : {listen_, wake_[0], wake_[1]}) ::close(fd);
  }

  std::uint16_t Port() const { return port_; }
  void Hold(bool hold) {
    // Capturing by reference is sound because Command runs the change before it returns.
    Command([&] { hold_ = hold; });
  }
  void Cut() {
    Command([this] { cut_ = true; });
  }
  // Waits (ten seconds at most) until `count` bytes were swallowed.
  bool AwaitSwallowed(std::size_t count) {
    // Returns false when ten seconds pass first; Pass notifies `changed_` on each swallowed chunk.
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(10), [&] { return swallowed_ >= count; });
  }

 private:
  // Runs `change` under the lock and returns once the thread has acted on it.
  template <typename Change>
  void Command(Change change) {
    std::unique_lock<std::mutex> hold(lock_);
    change();
    // The round counter is taken under the same lock as the change, so only a round that begins
    // after the change can release the wait. For example, with `rounds_` at 5 the caller waits
    // until Run has locked, seen the change and raised it to 6. `stopped_` also ends the wait, so
    // no command can hang after the thread has exited.
    const int seen = rounds_;
    [[maybe_unused]] const ssize_t ignored = ::write(wake_[1], "x", 1);
    changed_.wait(hold, [&] { return rounds_ > seen || stopped_; });
  }

  void Run() {
    for (;;) {
      {
        // Each round applies a pending cut and stop under the lock, then wakes every Command and
        // AwaitSwallowed waiter before blocking in poll again.
        std::lock_guard<std::mutex> hold(lock_);
        ++rounds_;
        if (cut_) {
          for (const auto& [a, b] : pairs_) Close(a, b);
          pairs_.clear();
          cut_ = false;
        }
        if (stop_) stopped_ = true;
      }
      changed_.notify_all();
      if (stopped_) return;
      PollOnce();
    }
  }

  void PollOnce() {
    // Slot 0 is the wake pipe and slot 1 the listener. Pair k takes slots 2k+2 (client) and 2k+3
    // (relay).
    std::vector<pollfd> watch = {{wake_[0], POLLIN, 0}, {listen_, POLLIN, 0}};
    for (const auto& [client, relay] : pairs_) {
      watch.push_back({client, POLLIN, 0});
      watch.push_back({relay, POLLIN, 0});
    }
    // There is no timeout: only a wake byte or socket activity ends the wait.
    if (::poll(watch.data(), watch.size(), -1) <= 0) return;
    if (watch[0].revents != 0) {
      char drain[16];
      [[maybe_unused]] const ssize_t ignored = ::read(wake_[0], drain, sizeof(drain));
    }
    // Accept appends after `watch` was built. The loop below walks only the pairs that were
    // polled, so a new pair is first watched in the next round.
    if (watch[1].revents != 0) Accept();
    for (std::size_t i = 2, pair = 0; i < watch.size(); i += 2, ++pair) {
      // A failed client read skips the relay read. A pair is closed when either side hits end of
      // stream or an error, since a POLLHUP or POLLERR makes recv return 0 or -1.
      const bool open = (watch[i].revents == 0 || Pass(pairs_[pair].first, pairs_[pair].second, true)) &&
                        (watch[i + 1].revents == 0 || Pass(pairs_[pair].second, pairs_[pair].first, false));
      if (!open) {
        Close(pairs_[pair].first, pairs_[pair].second);
        // Pairs are only marked here and erased after the loop, so indices stay aligned with
        // `watch` while it runs.
        pairs_[pair] = {-1, -1};
      }
    }
    std::erase_if(pairs_, [](const auto& p) { return p.first < 0; });
  }

  void Accept() {
    const int client = ::accept(listen_, nullptr, nullptr);
    if (client < 0) return;
    // The relay connection is made synchronously on the poll thread, so each accepted client is
    // paired before the next poll.
    const int relay = ConnectTo(relay_port_);
    if (relay < 0) {
      ::close(client);
      return;
    }
    pairs_.emplace_back(client, relay);
  }

  // Moves what `from` has to `to`; false when `from` closed.
  bool Pass(int from, int to, bool from_client) {
    std::uint8_t chunk[65536];
    const ssize_t n = ::recv(from, chunk, sizeof(chunk), 0);
    if (n <= 0) return false;
    {
      std::lock_guard<std::mutex> hold(lock_);
      // Only client-to-relay traffic is held back; relay replies still reach the client.
      if (from_client && hold_) {
        swallowed_ += static_cast<std::size_t>(n);
        changed_.notify_all();
        return true;
      }
    }
    for (ssize_t done = 0; done < n;) {
      // send may write less than asked, so the loop continues from `done`. MSG_NOSIGNAL turns a
      // write to a closed peer into an error instead of SIGPIPE.
      const ssize_t sent = ::send(to, chunk + done, static_cast<std::size_t>(n - done), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      done += sent;
    }
    return true;
  }

  static void Close(int a, int b) {
    ::close(a);
    ::close(b);
  }

  const std::uint16_t relay_port_;
  int listen_ = -1;
  int wake_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::vector<std::pair<int, int>> pairs_;  // client, relay; the thread's own
  std::mutex lock_;
  std::condition_variable changed_;
  int rounds_ = 0;
  bool hold_ = false, cut_ = false, stop_ = false, stopped_ = false;
  std::size_t swallowed_ = 0;
};

// One participant's side: its own log, policy, manager and transport.
struct Participant {
  // `log` and `sockets` are declared before `policy` and `manager`, so their default initializers
  // have run by the time those members are built from them.
  Participant(Clock& clock, std::uint16_t port, const SessionIdentity& id)
      : identity(id), policy(session, status, *log, clock), manager(*sockets, codec, policy, *log, clock) {
    manager.SetRelayHosts(kLoopback, kLoopback);
    manager.SetDirectPort(port);
    transport = MakeDirectTransport(manager, [this] { return identity; });
    transport->SetSink(&sink);
  }
  // The transport is stopped before any other member is destroyed.
  ~Participant() { transport->Stop(); }
  // Keeps only the low 8 bits of the participant ID, the width a frame's sender field takes here.
  std::uint8_t Id() const { return static_cast<std::uint8_t>(identity.participant_id); }

  const SessionIdentity identity;
  TestSessionLink session;
  test::CountingStatus status;
  test::LogFileRecord file;
  std::unique_ptr<TransferLog> log = test::MakeRecordingLog(file);
  ReconnectPolicy policy;
  PayloadCodec codec;
  std::unique_ptr<SocketApi> sockets = MakeSocketApi();
  ConnectionManager manager;
  test::CollectingSink sink;
  std::unique_ptr<DirectTransport> transport;
};

// Polls `done` for up to ten seconds (a safety net, not a timing rule).
template <typename Done>
bool Eventually(Done done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Concatenates the parts in order; an empty list gives empty bytes.
Bytes Joined(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class DirectTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RelayOptions options;
    options.address = kLoopback;
    // Port 0 lets the relay bind free ports, which DirectPort reports.
    options.direct_port = 0;
    options.http_port = 0;
    relay_ = std::make_unique<RelayServer>(options, relay_clock_, random_, nullptr);
    std::string error;
    ASSERT_TRUE(relay_->Start(error)) << error;
    relay_thread_ = std::thread([this] { relay_->Run(); });
    // The forwarder sits in front of the relay's direct port. The participants use it, so Hold and
    // Cut reach them, while the join exchanges below go to the relay directly.
    forwarder_ = std::make_unique<Forwarder>(relay_->DirectPort());

    test::TestMember master, member;
    // The member's join needs the session number from the master's create answer, so the two
    // exchanges must run in this order.
    ASSERT_TRUE(test::AcceptJoinAnswer(
        Ask(BuildCreateRequest(test::MakeJoinRequest(master, 0, "master", "", 1)), kJoinAnswerSize), master));
    ASSERT_TRUE(test::AcceptJoinAnswer(
        Ask(BuildJoinRequest(test::MakeJoinRequest(member, master.identity.session_number, "member", "", 2)),
            kJoinAnswerSize),
        member));
    a_ = std::make_unique<Participant>(clock_, forwarder_->Port(), master.identity);
    b_ = std::make_unique<Participant>(clock_, forwarder_->Port(), member.identity);
    ASSERT_TRUE(a_->transport->BeginReading());
    ASSERT_TRUE(b_->transport->BeginReading());
  }
  void TearDown() override {
    // Participants go first, then the forwarder, then the relay, so each connection is dropped
    // before the side it points at.
    a_.reset();
    b_.reset();
    forwarder_.reset();
    if (relay_) relay_->Stop();
    if (relay_thread_.joinable()) relay_thread_.join();
  }

  // Uses one fresh connection per exchange. A failed exchange yields empty bytes, which
  // AcceptJoinAnswer then rejects.
  Bytes Ask(ByteView request, std::size_t answer_size) {
    test::TestConnection c;
    EXPECT_TRUE(c.Connect(kLoopback, relay_->DirectPort()));
    return c.Exchange(request, answer_size).value_or(Bytes{});
  }
  // Builds one data frame from `from` to everyone, carrying `size` bytes of `fill`.
  static Bytes Frame(const Participant& from, std::uint32_t sequence, std::size_t size, std::uint8_t fill) {
    return DataFrame(sequence, from.Id(), kTargetEveryone, 2, 0, 1, Bytes(size, fill));
  }

  ManualClock relay_clock_;
  test::SeededRandom random_{7};
  std::unique_ptr<RelayServer> relay_;
  std::thread relay_thread_;
  std::unique_ptr<Forwarder> forwarder_;
  test::InstantClock clock_;
  std::unique_ptr<Participant> a_, b_;
};

TEST_F(DirectTransportTest, FramesWrittenByOneParticipantArriveAtTheOther) {
  const Bytes small = Frame(*a_, 1, 300, 0x11);
  ASSERT_TRUE(a_->transport->WriteBatch(small));
  EXPECT_TRUE(a_->sink.AwaitWrites(1, 0));
  EXPECT_EQ(b_->sink.AwaitBytes(small.size()), small);

  // Three full frames: sent in pieces, read in chunks of at most 50,000.
  const Bytes large = Joined({Frame(*b_, 1, 50'000, 0x21), Frame(*b_, 2, 50'000, 0x22), Frame(*b_, 3, 50'000, 0x23)});
  ASSERT_TRUE(b_->transport->WriteBatch(large));
  EXPECT_TRUE(b_->sink.AwaitWrites(1, 0));
  EXPECT_EQ(a_->sink.AwaitBytes(large.size()), large);
  EXPECT_FALSE(a_->transport->UsesHttpTunnel());
  EXPECT_TRUE(a_->session.Ends().empty());
}

TEST_F(DirectTransportTest, ABatchCutOffByTheRelayFailsAndGoesThroughAfterReconnecting) {
  const Bytes first = Frame(*a_, 1, 300, 0x11);
  ASSERT_TRUE(a_->transport->WriteBatch(first));
  ASSERT_TRUE(a_->sink.AwaitWrites(1, 0));
  ASSERT_EQ(b_->sink.AwaitBytes(first.size()), first);

  const Bytes second = Frame(*a_, 2, 300, 0x22);
  forwarder_->Hold(true);  // the batch reaches nobody, and no reply comes
  ASSERT_TRUE(a_->transport->WriteBatch(second));
  // Waiting for the batch header plus the frame proves the whole batch left the transport before
  // the connections are cut.
  ASSERT_TRUE(forwarder_->AwaitSwallowed(kSendFramesHeaderSize + second.size()));
  forwarder_->Hold(false);
  // Hold is released before the cut, so what follows the reconnect goes through.
  forwarder_->Cut();
  EXPECT_TRUE(a_->sink.AwaitWrites(1, 1));
  // The member must have reconnected too, or the rewritten frame could not reach it.
  ASSERT_TRUE(Eventually([&] { return b_->policy.Reconnections() >= 1; }));

  ASSERT_TRUE(a_->transport->WriteBatch(second));  // written again, as the delivery window does
  EXPECT_TRUE(a_->sink.AwaitWrites(2, 1));
  const Bytes expected = Joined({first, second});
  EXPECT_EQ(b_->sink.AwaitBytes(expected.size()), expected);
  EXPECT_TRUE(a_->session.Ends().empty());
  EXPECT_TRUE(b_->session.Ends().empty());
}

TEST_F(DirectTransportTest, StopReleasesTheConnectionsAndRefusesLaterWork) {
  // The second Stop checks that stopping twice is harmless.
  a_->transport->Stop();
  a_->transport->Stop();
  EXPECT_EQ(a_->manager.Pool().InUseCount(), 0);
  EXPECT_FALSE(a_->transport->WriteBatch(Frame(*a_, 1, 10, 1)));
  EXPECT_FALSE(a_->transport->BeginReading());
}

}  // namespace
}  // namespace orv
