// The connection manager over real loopback sockets, against a scripted
// stand-in for the relay.

#include "net/connection_manager.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <thread>

#include "net/net_test_support.h"
#include "net/transport_test_support.h"
#include "wire/session_requests.h"

namespace orv {
namespace {

// What the server does when the script decides that a request is complete.
struct Reply {
  Bytes bytes;
  bool close = false;  // close after sending
  bool reset = false;  // abort the connection (the peer sees a receive error)
};
// Decides on what a connection received so far: a reply once a request is
// complete, nothing while more is needed. `connection` counts from 0.
using Script = std::function<std::optional<Reply>(int connection, const Bytes& received)>;

// Accepts one connection at a time on 127.0.0.1 and answers as scripted.
class ScriptedServer {
 public:
  // Binds to port 0 on loopback and reads back the port the system chose.
  explicit ScriptedServer(Script script) : script_(std::move(script)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    EXPECT_EQ(::bind(listen_, reinterpret_cast<sockaddr*>(&address), size), 0);
    EXPECT_EQ(::listen(listen_, 8), 0);
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~ScriptedServer() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stopping_ = true;
      // Shutting down the connection being served makes its recv return, so Serve ends.
      if (current_ >= 0) ::shutdown(current_, SHUT_RDWR);
    }
    ::shutdown(listen_, SHUT_RDWR);
    thread_.join();
    ::close(listen_);
  }

  std::uint16_t Port() const { return port_; }
  int Connections() {
    std::lock_guard<std::mutex> hold(lock_);
    return connections_;
  }
  std::vector<Bytes> Requests() {
    std::lock_guard<std::mutex> hold(lock_);
    return requests_;
  }
  // Waits (ten seconds at most) until `count` bytes arrived in all.
  bool AwaitBytes(std::size_t count) {
    std::unique_lock<std::mutex> hold(lock_);
    // bytes_ counts the bytes of all connections together.
    return changed_.wait_for(hold, std::chrono::seconds(10), [&] { return bytes_ >= count; });
  }

 private:
  void Run() {
    // index numbers the accepted connections from 0 and is passed on to the script.
    for (int index = 0;; ++index) {
      const int fd = ::accept(listen_, nullptr, nullptr);
      if (fd < 0) return;
      {
        std::lock_guard<std::mutex> hold(lock_);
        ++connections_;
        current_ = fd;
        // A connection accepted after the destructor began is shut down at once, so Serve cannot
        // block on it.
        if (stopping_) ::shutdown(fd, SHUT_RDWR);
      }
      Serve(fd, index);
      std::lock_guard<std::mutex> hold(lock_);
      current_ = -1;
      ::close(fd);
    }
  }

  void Serve(int fd, int index) {
    Bytes received;
    std::uint8_t chunk[4096];
    for (;;) {
      const ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
      if (n <= 0) return;
      received.insert(received.end(), chunk, chunk + n);
      {
        std::lock_guard<std::mutex> hold(lock_);
        bytes_ += static_cast<std::size_t>(n);
      }
      changed_.notify_all();
      // The script sees everything received since the last reply on this connection.
      const std::optional<Reply> reply = script_(index, received);
      if (!reply) continue;
      {
        std::lock_guard<std::mutex> hold(lock_);
        requests_.push_back(received);
      }
      // Cleared so that the next request on the same connection starts fresh.
      received.clear();
      // MSG_NOSIGNAL keeps a peer that has already closed from raising SIGPIPE.
      if (!reply->bytes.empty()) ::send(fd, reply->bytes.data(), reply->bytes.size(), MSG_NOSIGNAL);
      if (reply->reset) {
        // Linger on with a zero time-out makes the close send a reset, so the client sees a
        // receive error instead of an orderly close.
        const linger abort{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
      }
      if (reply->close || reply->reset) return;
    }
  }

  Script script_;
  int listen_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool stopping_ = false;
  int current_ = -1;
  int connections_ = 0;
  std::size_t bytes_ = 0;
  std::vector<Bytes> requests_;
};

// The same reply to every request of `request_size` bytes.
Script AnswerEach(std::size_t request_size, Reply reply) {
  // Captures the reply by value, so the same reply is returned for every request.
  return [=](int, const Bytes& received) -> std::optional<Reply> {
    if (received.size() < request_size) return std::nullopt;
    return reply;
  };
}

constexpr SessionIdentity kIdentity{40123, 7, 2};
constexpr char kSecretHex[] = "73 65 63 72 65 74";  // "secret"

class FakeTunnel final : public HttpTunnel {
 public:
  // Counts connects and marks the connection as HTTP, without any network access.
  bool Connect(Connection& connection, const std::string& host, int& error) override {
    ++connects;
    connection.http = true;
    return true;
  }
  // Every exchange succeeds with an answer of exactly the requested length.
  bool RequestAnswer(Connection&, ByteView request, std::size_t answer_length, Bytes& answer, ByteView, bool) override {
    answer = BuildAnswer(answer_length, true);
    return true;
  }
  // Records the slot of each interrupted connection, in call order.
  void Interrupt(const Connection& connection) override { interrupted.push_back(connection.slot); }
  int connects = 0;
  std::vector<int> interrupted;  // slots
};

class ConnectionManagerTest : public ::testing::Test {
 protected:
  ConnectionManagerTest() { manager_.SetRelayHosts("127.0.0.1", "127.0.0.1"); }

  void StartServer(Script script) {
    server_ = std::make_unique<ScriptedServer>(std::move(script));
    // Points the manager's direct connections at the server's port.
    manager_.SetDirectPort(server_->Port());
  }
  bool Exchange(ByteView request, std::size_t answer_length, Bytes& answer, bool variable_length = false) {
    return manager_.Exchange(request, answer_length, answer, {}, variable_length);
  }
  std::size_t Count(const std::string& text) {
    const std::string log = log_->MemoryText();
    std::size_t count = 0;
    // Searching again from at + 1 also counts overlapping matches.
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }
  bool Logged(const std::string& text) { return Count(text) > 0; }

  ManualClock clock_;
  TestSessionLink session_;
  test::CountingStatus status_;
  test::LogFileRecord file_;
  // Members are initialised in declaration order, so the log and clock exist before the policy,
  // and the socket API exists before the manager that uses them.
  std::unique_ptr<TransferLog> log_ = test::MakeRecordingLog(file_);
  ReconnectPolicy policy_{session_, status_, *log_, clock_};
  PayloadCodec codec_;
  std::unique_ptr<SocketApi> sockets_ = MakeSocketApi();
  ConnectionManager manager_{*sockets_, codec_, policy_, *log_, clock_};
  std::unique_ptr<ScriptedServer> server_;
};

TEST_F(ConnectionManagerTest, AServerThatClosesWithoutAnsweringIsTriedFourTimes) {
  // Every complete request gets no bytes and a close, so each exchange ends as a close by the
  // server.
  StartServer(AnswerEach(kRequestHeaderSize, {{}, true}));
  Bytes answer;
  EXPECT_FALSE(Exchange(BuildHeaderRequest(SessionOp::kKeepAlive, kIdentity), kAnswerHeaderSize, answer));
  // Each close ends that connection and the loop reconnects, until the fourth close hits
  // kMaxCloseRetries.
  EXPECT_EQ(server_->Connections(), 4);
  EXPECT_EQ(Count("Closed - too less bytes: 0 of 72 - return failure."), 4u);
  EXPECT_TRUE(Logged("Too many retries"));
  // Closes by the server do not go through the reconnect policy.
  EXPECT_FALSE(Logged("Reconnect signalled."));
  EXPECT_EQ(manager_.Mode(), ConnectionMode::kDirect);
}

// The request's session number picks the case; the reply carries `word` as
// its second 32-bit word and is `sent` bytes long.
TEST_F(ConnectionManagerTest, VariableLengthAnswersEndAtTheirOwnLengthOrFail) {
  const struct {
    std::int32_t word;
    std::size_t sent;
    bool ok;
  } cases[] = {{0, 200, true}, {100, 100, true}, {-1, 200, true}, {200, 200, true}, {201, 72, false}};
  StartServer([&](int, const Bytes& received) -> std::optional<Reply> {
    if (received.size() < kRequestHeaderSize) return std::nullopt;
    // The request's session number, at byte offset 4, selects the case.
    const auto& c = cases[LoadLe32(received.data() + 4)];
    Bytes bytes(c.sent);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
    StoreLe32(bytes.data() + 4, static_cast<std::uint32_t>(c.word));
    // Sent with reply close set to false, so only the length word can end the answer.
    return Reply{bytes, false};  // kept open: only the length can end the answer
  });
  for (std::uint32_t i = 0; i < std::size(cases); ++i) {
    Bytes answer;
    const bool ok = Exchange(BuildHeaderRequest(SessionOp::kFileBoardList, {i, 0, 0}), 200, answer, true);
    EXPECT_EQ(ok, cases[i].ok) << i;
    EXPECT_EQ(answer.size(), ok ? cases[i].sent : 0u) << i;
    if (ok) {
      // Bytes are numbered 0, 1, 2 and so on, so byte 9 is still raw data past the length word.
      EXPECT_EQ(answer[9], 9) << i;
    }
  }
  EXPECT_TRUE(Logged("Answer longer than expected: 201 of 200"));
  EXPECT_FALSE(Logged("Reconnect signalled."));
  // The bad-length case fails without a retry, so no second connection is made.
  EXPECT_EQ(server_->Connections(), 1);  // one connection served the answered cases
}

TEST_F(ConnectionManagerTest, ACodedRequestTravelsCodedAndItsAnswerIsDecoded) {
  const PayloadCodec::Key key = {9, 8, 7, 6, 5, 4, 3, 2, 1};
  codec_.SetSessionKey(key);
  PayloadCodec relay_codec;
  relay_codec.SetSessionKey(key);
  const Bytes plain = BuildServerValueRequest({kIdentity, "rect"});
  Bytes seen_by_relay;
  StartServer([&](int, const Bytes& received) -> std::optional<Reply> {
    // Waits until the whole request has arrived, using the 16-bit length at byte offset 2.
    if (received.size() < kRequestHeaderSize || received.size() < LoadLe16(received.data() + 2)) return std::nullopt;
    seen_by_relay = relay_codec.Decode(ByteView(received).subspan(kRequestHeaderSize));
    // The first 16-bit word of a coded request reads as -13.
    EXPECT_EQ(static_cast<std::int16_t>(LoadLe16(received.data())), -13);
    return Reply{relay_codec.Encode(BuildTextAnswer("1,2"))};
  });
  Bytes answer;
  ASSERT_TRUE(Exchange(plain, kTextAnswerSize, answer));
  // The relay decodes the body, which follows the plain header, back to the plain body.
  EXPECT_EQ(seen_by_relay, Bytes(plain.begin() + kRequestHeaderSize, plain.end()));
  TextAnswer text;
  ASSERT_TRUE(ParseTextAnswer(answer, text));
  EXPECT_EQ(text.text, "1,2");
  EXPECT_TRUE(Logged("Request is encrypted."));

  relay_codec.SetSessionKey({1});  // an answer under another key does not decode to the expected length
  EXPECT_FALSE(Exchange(plain, kTextAnswerSize, answer));
  // RequestAnswer cleared the answer before failing.
  EXPECT_TRUE(answer.empty());
  EXPECT_TRUE(Logged("Length of decrypted reply is different from lReplyLen"));
}

TEST_F(ConnectionManagerTest, TheLogNeverShowsTheJoinPassword) {
  StartServer(AnswerEach(kJoinRequestSize, {BuildAnswer(kJoinAnswerSize, true)}));
  JoinRequest join;
  join.session_number = kIdentity.session_number;
  join.password = "secret";
  Bytes answer;
  ASSERT_TRUE(Exchange(BuildJoinRequest(join), kJoinAnswerSize, answer));
  // The request is logged with its size and leading bytes.
  EXPECT_TRUE(Logged("Writing request: 92 bytes: 02 00"));
  // The password's bytes must not appear anywhere in the log.
  EXPECT_FALSE(Logged(kSecretHex));
}

TEST_F(ConnectionManagerTest, WithNoRelayListeningConnectFailsAndThePolicyDeclines) {
  // Binding to port 0 and closing again yields a loopback port on which nothing listens.
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), size);
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(probe);  // nothing listens on this port now
  manager_.SetDirectPort(ntohs(address.sin_port));

  Bytes answer;
  EXPECT_FALSE(Exchange(BuildPrepareRequest(), kAnswerHeaderSize, answer));
  EXPECT_TRUE(Logged("Trying to connect to: 127.0.0.1:" + std::to_string(ntohs(address.sin_port))));
  EXPECT_TRUE(Logged("Could not connect: "));
  EXPECT_TRUE(Logged("Failed. Trying HTTP..."));
  EXPECT_TRUE(Logged("Failed. Never connected."));
  // Without a tunnel HttpConnect returns before setting the mode.
  EXPECT_EQ(manager_.Mode(), ConnectionMode::kUndecided);  // no tunnel to choose
  EXPECT_FALSE(policy_.EverConnected());
}

TEST_F(ConnectionManagerTest, OnceDirectFailedEveryConnectGoesStraightToTheTunnel) {
  FakeTunnel tunnel;
  ConnectionManager manager(*sockets_, codec_, policy_, *log_, clock_, &tunnel);
  // A host that cannot be resolved makes the direct attempt fail, so the first connect falls back
  // to the tunnel.
  manager.SetRelayHosts("no-such-host.invalid", "");
  Bytes answer;
  ASSERT_TRUE(manager.Exchange(BuildHeaderRequest(SessionOp::kKeepAlive, kIdentity), kAnswerHeaderSize, answer));
  EXPECT_EQ(answer.size(), kAnswerHeaderSize);
  EXPECT_EQ(manager.Mode(), ConnectionMode::kHttp);
  const std::size_t direct_tries = Count("Trying direct.");
  // Closing the idle connection makes the next lease arrive without a handle, so it must connect
  // again.
  manager.Pool().CloseIdle();
  {
    const ConnectionLease lease = manager.AcquireConnection();
    Connection& second = *lease;
    EXPECT_FALSE(second.Open());
    ASSERT_TRUE(manager.Connect(second));
    EXPECT_EQ(second.port, kHttpPort);
  }
  // The second connect logged no direct attempt, because the mode is now HTTP.
  EXPECT_EQ(Count("Trying direct."), direct_tries);
  EXPECT_EQ(tunnel.connects, 2);
}

TEST_F(ConnectionManagerTest, InterruptsReachTheTunnelWhereHttpExchangesBlock) {
  FakeTunnel tunnel;
  ConnectionManager manager(*sockets_, codec_, policy_, *log_, clock_, &tunnel);
  manager.SetRelayHosts("no-such-host.invalid", "");
  const ConnectionLease first_lease = manager.AcquireConnection();
  Connection& first = *first_lease;
  ASSERT_TRUE(manager.Connect(first, true));
  const ConnectionLease second_lease = manager.AcquireConnection();
  Connection& second = *second_lease;
  {
    // Acquired and destroyed at once, so it sits idle in the pool during ShutdownAll.
    const ConnectionLease idle = manager.AcquireConnection();  // taken and given back at once
  }
  manager.Interrupt(first);
  EXPECT_TRUE(first.interrupted);
  EXPECT_EQ(tunnel.interrupted, std::vector<int>{first.slot});
  manager.ShutdownAll();  // the two in use, not the idle one
  // ShutdownAll reaches both connections still leased, so first appears a second time, after its
  // own Interrupt.
  EXPECT_EQ(tunnel.interrupted, (std::vector<int>{first.slot, first.slot, second.slot}));
  EXPECT_TRUE(second.interrupted);
}

TEST_F(ConnectionManagerTest, InterruptEndsABlockedExchangeAtOnce) {
  // The script never replies, so the exchange blocks in receive until it is interrupted.
  StartServer([](int, const Bytes&) -> std::optional<Reply> { return std::nullopt; });  // never answers
  ConnectionLease lease = manager_.AcquireConnection();
  Connection& connection = *lease;
  std::future<bool> exchange = std::async(std::launch::async, [&] {
    Bytes answer;
    return manager_.RequestAnswer(connection, BuildHeaderRequest(SessionOp::kWaitEvent, kIdentity), kEventAnswerSize,
                                  answer);
  });
  // The interrupt is sent only after the request has reached the server, so it hits a blocked
  // receive.
  ASSERT_TRUE(server_->AwaitBytes(kRequestHeaderSize));
  manager_.Interrupt(connection);
  EXPECT_FALSE(exchange.get());
  Bytes answer;
  // The flag is still set, so this returns at once without reconnecting, and the server still
  // counts one connection.
  EXPECT_FALSE(manager_.RequestAnswer(connection, BuildPrepareRequest(), kAnswerHeaderSize, answer));
  EXPECT_FALSE(Logged("Reconnect signalled."));
  EXPECT_EQ(server_->Connections(), 1);
  lease.Reset();
  // The test expects the flag to be cleared once the lease is given back.
  EXPECT_FALSE(connection.interrupted);
}

TEST_F(ConnectionManagerTest, AReceiveErrorReconnectsWhenThePolicyAgrees) {
  StartServer([](int connection, const Bytes& received) -> std::optional<Reply> {
    if (received.size() < kRequestHeaderSize) return std::nullopt;
    // The first connection is reset, which the client sees as a receive error and passes to the
    // reconnect policy.
    if (connection == 0) return Reply{{}, false, true};
    return Reply{BuildAnswer(kAnswerHeaderSize, true)};
  });
  std::future<bool> exchange = std::async(std::launch::async, [&] {
    Bytes answer;
    return Exchange(BuildHeaderRequest(SessionOp::kKeepAlive, kIdentity), kAnswerHeaderSize, answer);
  });
  for (int step = 0; step < ReconnectPolicy::kWaitSteps; ++step) {
    // Advances the manual clock one wait step each time a waiter appears, kWaitSteps times, so the
    // policy's wait ends without real delay.
    ASSERT_TRUE(clock_.AwaitWaiters(1));
    clock_.Advance(ReconnectPolicy::kWaitStepMs);
  }
  EXPECT_TRUE(exchange.get());
  EXPECT_TRUE(Logged("Reconnect signalled."));
  EXPECT_EQ(policy_.Reconnections(), 1);
  EXPECT_EQ(server_->Connections(), 2);
}

TEST_F(ConnectionManagerTest, PrepareSendsThePrepareRequestOnlyForANewConnection) {
  StartServer(AnswerEach(kPrepareRequestSize, {BuildAnswer(kAnswerHeaderSize, true)}));
  ConnectionLease first = manager_.PrepareConnection();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->Open());
  EXPECT_EQ(first->port, kDirectPort);
  EXPECT_FALSE(first->needs_prepare);
  Connection* const prepared = first.Get();
  first.Reset();
  const ConnectionLease second = manager_.PrepareConnection();
  // The second call gets the same idle, still open connection, so the server sees only one prepare
  // request.
  EXPECT_EQ(second.Get(), prepared);  // the idle connection, without a second prepare
  EXPECT_EQ(server_->Requests(), std::vector<Bytes>{BuildPrepareRequest()});
  EXPECT_TRUE(Logged("Prepare & Get Connection"));
}

}  // namespace
}  // namespace orv
