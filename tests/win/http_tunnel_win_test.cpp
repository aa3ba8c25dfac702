// The HTTP tunnel under Wine against the native orv-relay that
// http_tunnel_test.sh starts (ORV_RELAY_ADDRESS, ORV_RELAY_HTTP_PORT; the
// relay holds session 23456 with the password "Geheim99" and serves a server
// list naming relay.test and tunnel.test): request/answer exchanges, the
// frame stream's read and send threads, a POST that fails, the server list
// over HttpGet; then, against a scripted local HTTP server, what 401 and 407
// do with the credentials. No real proxy is involved here. Every wait on the
// network is a safety net of real time, not a timing rule; the reconnect
// pauses run on a clock whose waits end at once.

#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/base64.h"
#include "base/scoped_handle_win.h"
#include "base/text_util.h"
#include "net/http_frame_stream_win.h"
#include "net/http_tunnel_win.h"
#include "net/net_test_support.h"
#include "net/server_list.h"
#include "net/transport_test_support.h"
#include "relay_env_win.h"
#include "wire/key_exchange.h"
#include "wire/request_coding.h"

namespace orv {
namespace {

using test::kRelaySession;
using test::kSafetyNet;
using test::RelayAddress;

constexpr char kPassword[] = "Geheim99";

std::uint16_t RelayHttpPort() { return test::RelayPortFrom("ORV_RELAY_HTTP_PORT"); }

// Answers in turn with the scripted credentials and counts the questions.
class ScriptedPrompt final : public CredentialsPrompt {
 public:
  std::string Ask(const std::string& title) override {
    EXPECT_EQ(title, kProxyPromptTitle);
    return asked_ < answers.size() ? answers[asked_++] : std::string();
  }
  std::vector<std::string> answers;
  std::size_t asked_ = 0;
};

// One participant talking to the relay only through the HTTP tunnel.
struct Participant {
  explicit Participant(std::uint64_t seed) : keys(codec, seed), random(seed) {
    http.SetHttpPort(RelayHttpPort());
    reconnect.NoteConnected();  // as after the join; failures may then be retried
  }
  ~Participant() {
    if (stream) stream->Stop();
  }

  bool Exchange(ByteView request, std::size_t answer_length, Bytes& answer) {
    const std::optional<RelayRequest> coded = EncodeRequest(codec, request, static_cast<std::int32_t>(answer_length));
    Bytes raw;
    if (!coded || !tunnel.RequestAnswer(connection, coded->bytes, coded->answer_length, raw, {}, false)) return false;
    answer = coded->coded ? DecodeAnswer(codec, raw) : raw;
    return true;
  }

  bool Join(const std::string& alias) {
    int error = 0;
    return http.Open("") && tunnel.Connect(connection, RelayAddress(), error) &&
           test::JoinRelaySession(
               keys, alias, kPassword,
               [this](ByteView request, std::size_t size, Bytes& answer) { return Exchange(request, size, answer); },
               identity);
  }

  void OpenStream(std::function<std::string()> host2) {
    FrameStreamCallbacks callbacks;
    callbacks.written = [this] { sink.OnWriteCompleted(); };
    callbacks.failed = [this] {
      if (on_failed) on_failed();
      sink.OnWriteFailed();
    };
    stream = std::make_unique<HttpFrameStream>(
        http, reconnect, session, random, std::move(host2), [this] { return identity; }, callbacks);
  }
  bool StartReading() {
    if (!stream) OpenStream([] { return RelayAddress(); });
    return stream->StartReading([this](ByteView chunk) { sink.OnTransportBytes(chunk); });
  }

  std::uint8_t Id() const { return static_cast<std::uint8_t>(identity.participant_id); }

  TransferLog log{std::make_unique<test::NoFileLogHost>(), "Orvalo 2.34"};
  ScriptedPrompt prompt;
  WinInetSession http{log, prompt};
  TestSessionLink session;
  test::CountingStatus status;
  test::InstantClock clock;
  ReconnectPolicy reconnect{session, status, log, clock};
  PayloadCodec codec;
  SessionKeyExchange keys;
  SeededRandom random;
  WinHttpTunnel tunnel{http, reconnect, random};
  Connection connection;
  SessionIdentity identity;
  test::CollectingSink sink{kSafetyNet};  // what arrived through the stream and what its send thread reported
  std::function<void()> on_failed;        // runs on the send thread before the failure is recorded
  std::unique_ptr<HttpFrameStream> stream;
};

// A chat message from `from` to everyone as a batch of frames.
Bytes ChatBatch(const Participant& from, std::size_t size) {
  return test::ChatFrames(from.codec, from.Id(), test::Pattern(size));
}

class HttpTunnelTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(RelayHttpPort(), 0) << "ORV_RELAY_HTTP_PORT is not set"; }
};

TEST_F(HttpTunnelTest, RequestsTravelPlainAndCodedAndTheLogKeepsThePasswordOut) {
  Participant alpha(1);
  ASSERT_TRUE(alpha.Join("alpha")) << alpha.log.MemoryText();

  // Coded: the relay takes the alias and role report only under the session key.
  AliasRoleRequest report;
  report.identity = alpha.identity;
  report.alias = "alpha-http";
  Bytes answer;
  ASSERT_TRUE(alpha.Exchange(BuildAliasRoleRequest(report), AnswerSize(SessionOp::kReportAliasAndRole), answer));
  AnswerHeader header;
  ASSERT_TRUE(ParseAnswerHeader(answer, header));
  EXPECT_TRUE(header.success) << header.error;

  ASSERT_TRUE(
      alpha.Exchange(BuildHeaderRequest(SessionOp::kClientList, alpha.identity), kClientListAnswerSize, answer));
  ClientList clients;
  ASSERT_TRUE(ParseClientList(answer, clients));
  ASSERT_TRUE(clients.header.success) << clients.header.error;
  bool listed = false;
  for (const ClientRecord& record : clients.records) {
    listed = listed || record.id == static_cast<std::int32_t>(alpha.identity.participant_id);
  }
  EXPECT_TRUE(listed);

  const std::string log = alpha.log.MemoryText();
  EXPECT_NE(log.find("Encoded. Request is: /req?"), std::string::npos);
  EXPECT_NE(log.find("Headers being sent: "), std::string::npos);
  EXPECT_NE(log.find("Checked. Poke ..."), std::string::npos);
  EXPECT_EQ(log.find(kPassword), std::string::npos);
  EXPECT_EQ(log.find(Base64Encode(ByteView(reinterpret_cast<const std::uint8_t*>(kPassword), 8))), std::string::npos);
}

TEST_F(HttpTunnelTest, AnAnswerOfTheWrongLengthIsAskedForThreeTimesThenFails) {
  Participant beta(2);
  ASSERT_TRUE(beta.Join("beta"));
  Bytes answer;
  EXPECT_FALSE(beta.Exchange(BuildHeaderRequest(SessionOp::kClientList, beta.identity), 100, answer));
  const std::string log = beta.log.MemoryText();
  EXPECT_NE(log.find(") differs from requested reply length: (100)"), std::string::npos);
  EXPECT_NE(log.find("Failed 3 times. Exit because of that."), std::string::npos);
  std::size_t asked = 0;
  for (std::size_t at = 0; (at = log.find("Length of reply (", at)) != std::string::npos; ++at) ++asked;
  EXPECT_EQ(asked, 3u);
}

TEST_F(HttpTunnelTest, FramesCrossBothWaysThroughTheReadAndSendThreads) {
  Participant gamma(3), delta(4);
  ASSERT_TRUE(gamma.Join("gamma") && delta.Join("delta"));
  ASSERT_TRUE(gamma.StartReading() && delta.StartReading());
  EXPECT_FALSE(gamma.stream->StartReading([](ByteView) {}));  // one read thread

  const Bytes batch = ChatBatch(gamma, 70'000);  // two fragments
  ASSERT_TRUE(gamma.stream->WriteBatch(batch));
  EXPECT_TRUE(gamma.sink.AwaitWrites(1, 0));
  EXPECT_EQ(delta.sink.AwaitBytes(batch.size()), batch);

  const Bytes reply = ChatBatch(delta, 300);
  ASSERT_TRUE(delta.stream->WriteBatch(reply));
  EXPECT_TRUE(delta.sink.AwaitWrites(1, 0));
  EXPECT_EQ(gamma.sink.AwaitBytes(reply.size()), reply);

  const std::string log = gamma.log.MemoryText();
  EXPECT_NE(log.find("Satisifed. Signal ..."), std::string::npos);
  EXPECT_NE(log.find("Peeked " + std::to_string(batch.size()) + " bytes, starting with 44 49 44 41 5A"),
            std::string::npos);  // "DIDAZ"
  gamma.stream->Stop();
  gamma.stream->Stop();
  EXPECT_FALSE(gamma.stream->WriteBatch(reply));
  EXPECT_FALSE(gamma.stream->StartReading([](ByteView) {}));
  EXPECT_TRUE(gamma.session.Ends().empty());  // stopped, not given up
}

TEST_F(HttpTunnelTest, ABatchWhosePostFailsIsReportedAndArrivesWhenWrittenAgain) {
  Participant epsilon(5), zeta(6);
  ASSERT_TRUE(epsilon.Join("epsilon") && zeta.Join("zeta"));
  ASSERT_TRUE(zeta.StartReading());
  std::mutex host_lock;
  std::string host = "127.0.0.2";  // nothing listens there
  epsilon.OpenStream([&] {
    std::lock_guard<std::mutex> hold(host_lock);
    return host;
  });
  // The relay is back before the send thread connects again.
  epsilon.on_failed = [&] {
    std::lock_guard<std::mutex> hold(host_lock);
    host = RelayAddress();
  };

  const Bytes batch = ChatBatch(epsilon, 1'000);
  ASSERT_TRUE(epsilon.stream->WriteBatch(batch));
  ASSERT_TRUE(epsilon.sink.AwaitWrites(0, 1));

  ASSERT_TRUE(epsilon.stream->WriteBatch(batch));  // as the delivery window writes it again
  EXPECT_TRUE(epsilon.sink.AwaitWrites(1, 1));
  EXPECT_EQ(zeta.sink.AwaitBytes(batch.size()), batch) << epsilon.log.MemoryText() << "\n--- zeta ---\n"
                                                       << zeta.log.MemoryText();
  const std::string log = epsilon.log.MemoryText();
  const std::size_t failed = log.find("Failed. Signal UI ...");
  ASSERT_NE(failed, std::string::npos);
  EXPECT_LT(failed, log.find("Reset sending flag ..."));
  EXPECT_LT(log.find("Reset sending flag ..."), log.find("New round."));
  EXPECT_LT(log.find("New round."), log.find("Signal sent ..."));
  EXPECT_EQ(epsilon.reconnect.Reconnections(), 1);
}

// Every HTTP thread opens and closes its own connections and requests under
// the one session: done on many threads at once, WinINet's lists of a
// session's handles must stay whole (they once corrupted Wine's heap).
TEST(WinInetHandleTest, ManyThreadsOpenAndCloseHandlesUnderOneSession) {
  TransferLog log{std::make_unique<test::NoFileLogHost>(), "Orvalo 2.34"};
  ScriptedPrompt prompt;
  WinInetSession http{log, prompt};
  ASSERT_TRUE(http.Open(""));
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2'000; ++i) {
        DWORD error = 0;
        ScopedInternet connection = http.ConnectTo("127.0.0.1", error);
        ScopedInternet request =
            connection ? http.OpenRequest(connection.Get(), "GET", "/x", false, error) : ScopedInternet();
        if (!request) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST_F(HttpTunnelTest, TheServerListComesOverHttpGetAndTheMirrorRace) {
  Participant eta(7);
  ASSERT_TRUE(eta.http.Open(""));
  const HttpGetResult got = eta.http.Get(RelayAddress() + "/servers.php?snr=0&tmp=42", kServerListTextMax);
  ASSERT_TRUE(got.ok) << eta.log.MemoryText();
  EXPECT_FALSE(got.cut);
  ASSERT_TRUE(IsServerListAnswer(got.body)) << got.body;
  ServerList list;
  list.Parse(KeptServerListText(got.body));
  const std::optional<RelayHostPair> pair = list.FindServers(kRelaySession);
  ASSERT_TRUE(pair) << got.body;
  EXPECT_EQ(pair->host1, "relay.test");
  EXPECT_EQ(pair->host2, "tunnel.test");

  const HttpGetResult cut = eta.http.Get(RelayAddress() + "/servers.php", 10);
  EXPECT_TRUE(cut.ok && cut.cut);
  EXPECT_EQ(cut.body, got.body.substr(0, 10));
  EXPECT_FALSE(eta.http.Get(RelayAddress() + "/download/../x", 100).ok);  // status 400

  // Every mirror is the relay here ("%1" is not in the first label).
  ServerListDownload download(eta.http, eta.log, eta.random, SystemClock(), RelayAddress());
  ServerList raced;
  ASSERT_TRUE(LoadServerList(download, raced));
  EXPECT_GE(download.Winner(), 1);
  EXPECT_EQ(raced.FindServers(kRelaySession)->host2, "tunnel.test");
}

// --- credentials ------------------------------------------------------------------

TEST(ProxyCredentialsTest, AskedOnceWhileAnotherThreadsAnswerStands) {
  Participant theta(8);
  theta.prompt.answers = {"user:one", ""};
  EXPECT_EQ(theta.http.RenewCredentials(""), "user:one");
  EXPECT_EQ(theta.http.RenewCredentials(""), "user:one");  // sent without them: take the new ones
  EXPECT_EQ(theta.prompt.asked_, 1u);
  EXPECT_EQ(theta.http.RenewCredentials("user:one"), "");  // refused with them: ask; declined
  EXPECT_EQ(theta.prompt.asked_, 2u);
  EXPECT_EQ(theta.http.Credentials(), "user:one");
}

// A small HTTP server on 127.0.0.1 standing in for a relay or a proxy that
// asks for credentials: it answers the requests in turn with the scripted
// responses (the last one repeats), one request per connection, and keeps
// every request's head.
class ScriptedHttpServer {
 public:
  explicit ScriptedHttpServer(std::vector<std::string> responses) : responses_(std::move(responses)) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_.Reset(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address = Loopback(0);
    int size = sizeof(address);
    bind(listener_.Get(), reinterpret_cast<sockaddr*>(&address), size);
    listen(listener_.Get(), 8);
    getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~ScriptedHttpServer() {
    stopping_ = true;
    // A connection of our own wakes the blocked accept.
    {
      const ScopedSocket waker(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
      sockaddr_in address = Loopback(port_);
      connect(waker.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address));
      thread_.join();
    }
    listener_.Reset();
    WSACleanup();
  }
  std::uint16_t Port() const { return port_; }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> hold(lock_);
    return requests_;
  }

 private:
  static sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
  }
  void Serve() {
    while (!stopping_) {
      const ScopedSocket accepted(accept(listener_.Get(), nullptr, nullptr));
      if (!accepted) break;
      if (!stopping_) Answer(accepted.Get());
    }
  }
  // Reads one request (head and body) and answers it.
  void Answer(SOCKET s) {
    std::string pending;
    char buffer[4096];
    for (int n; (n = recv(s, buffer, sizeof(buffer), 0)) > 0;) {
      pending.append(buffer, static_cast<std::size_t>(n));
      const std::size_t end = pending.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      const std::string head = pending.substr(0, end + 4);
      const std::size_t length_at = ToUpperAscii(head).find("CONTENT-LENGTH:");
      const std::size_t body = length_at == std::string::npos ? 0 : std::atoi(head.c_str() + length_at + 15);
      if (pending.size() < head.size() + body) continue;
      const std::string response = Next(head);
      send(s, response.data(), static_cast<int>(response.size()), 0);
      return;
    }
  }
  std::string Next(const std::string& head) {
    std::lock_guard<std::mutex> hold(lock_);
    requests_.push_back(head);
    return responses_[std::min(requests_.size(), responses_.size()) - 1];
  }

  const std::vector<std::string> responses_;
  ScopedSocket listener_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::mutex lock_;
  std::vector<std::string> requests_;
};

constexpr char kLoginNeeded[] =
    "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"relay\"\r\nConnection: close\r\n"
    "Content-Length: 5\r\n\r\nlogin";
constexpr char kProxyLoginNeeded[] =
    "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"proxy\"\r\n"
    "Connection: close\r\nContent-Length: 5\r\n\r\nproxy";
constexpr char kFine[] = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok";
constexpr char kCredentialsBase64[] = "dXNlcjpwdw==";  // "user:pw"

TEST(ProxyCredentialsTest, A401AsksButTheHostNeverGetsTheCredentials) {
  // A relay that keeps answering 401: were the credentials the host's,
  // WinINet would answer its second 401 with them.
  ScriptedHttpServer relay({kLoginNeeded});
  Participant kappa(10);
  kappa.prompt.answers = {"user:pw", ""};
  kappa.http.SetHttpPort(relay.Port());
  ASSERT_TRUE(kappa.http.Open(""));
  EXPECT_FALSE(kappa.http.Get("127.0.0.1/file", 100).ok);
  EXPECT_EQ(kappa.prompt.asked_, 2u);  // the second time declined
  const std::vector<std::string> requests = relay.Requests();
  EXPECT_EQ(requests.size(), 2u);
  for (const std::string& request : requests) {
    EXPECT_EQ(ToUpperAscii(request).find("AUTHORIZATION"), std::string::npos) << request;
  }
  const std::string log = kappa.log.MemoryText();
  EXPECT_NE(log.find("Auth needed. Read HTML ..."), std::string::npos);
  EXPECT_NE(log.find("Reply: login"), std::string::npos);
  EXPECT_NE(log.find("User pass entered. Set ..."), std::string::npos);
  EXPECT_NE(log.find("No retry."), std::string::npos);
}

TEST(ProxyCredentialsTest, A407AsksOnceAndSendsTheSameRequestAgain) {
  ScriptedHttpServer proxy({kProxyLoginNeeded, kFine});
  Participant lambda(11);
  lambda.prompt.answers = {"user:pw"};
  lambda.http.SetHttpPort(proxy.Port());
  ASSERT_TRUE(lambda.http.Open(""));
  const HttpGetResult got = lambda.http.Get("127.0.0.1/file", 100);
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(lambda.prompt.asked_, 1u);
  EXPECT_EQ(got.body, "ok");
  EXPECT_EQ(proxy.Requests().size(), 2u);  // the same request, sent again
  const std::string log = lambda.log.MemoryText();
  EXPECT_NE(log.find("Status: 407"), std::string::npos);
  EXPECT_NE(log.find("Reply: proxy"), std::string::npos);
  EXPECT_EQ(log.find(kCredentialsBase64), std::string::npos);
  EXPECT_EQ(log.find("user:pw"), std::string::npos);
}

}  // namespace
}  // namespace orv
