// The Windows connection layer under Wine against the native orv-relay that
// direct_transport_test.sh starts (ORV_RELAY_ADDRESS, ORV_RELAY_PORT; the
// relay holds session 23456 and the server value greeting=hello): Winsock
// sockets, the completion-port transport and the transfer log's process
// section. Participants of this one process join with raw requests through
// their own connection managers and exchange frames through their own
// transports. Every wait on the network is a safety net of real time, not a
// timing rule; the reconnect waits run on a ManualClock.

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "base/clock.h"
#include "base/text_util.h"
#include "net/connection_manager.h"
#include "net/direct_transport.h"
#include "net/net_test_support.h"
#include "net/transfer_log.h"
#include "net/transport_test_support.h"
#include "relay_env_win.h"
#include "wire/protocol_frame.h"

namespace orv {
namespace {

using test::kSafetyNet;
using test::Pattern;
using test::RelayAddress;

std::uint16_t RelayPort() { return test::RelayPortFrom("ORV_RELAY_PORT"); }

SocketApi& Sockets() {
  static const std::unique_ptr<SocketApi> sockets = MakeSocketApi();
  return *sockets;
}

// One participant: its own manager, key, transport and sink.
struct Participant {
  Participant(std::uint16_t port, std::uint64_t seed) : keys(codec, seed) {
    manager.SetRelayHosts(RelayAddress(), RelayAddress());
    manager.SetDirectPort(port);
  }
  ~Participant() {
    if (transport) transport->Stop();
  }

  // Joins the relay's session with a raw join request through the manager.
  bool Join(const std::string& alias) {
    return test::JoinRelaySession(
        keys, alias, "",
        [this](ByteView request, std::size_t size, Bytes& answer) { return manager.Exchange(request, size, answer); },
        identity);
  }

  // The transport, attached to the sink and reading.
  bool StartReading() {
    transport = MakeDirectTransport(manager, [this] { return identity; });
    transport->SetSink(&sink);
    return transport->BeginReading();
  }

  std::uint8_t Id() const { return static_cast<std::uint8_t>(identity.participant_id); }

  TestSessionLink session;
  test::CountingStatus status;
  ManualClock clock;
  PayloadCodec codec;
  ReconnectPolicy reconnect{session, status, ProcessTransferLog(), clock};
  ConnectionManager manager{Sockets(), codec, reconnect, ProcessTransferLog(), clock};
  SessionKeyExchange keys;
  SessionIdentity identity;
  test::CollectingSink sink{kSafetyNet};
  std::unique_ptr<DirectTransport> transport;
};

// A chat message from `from` to everyone, coded and cut into frames.
Bytes MessageFrames(const Participant& from, ByteView plain) { return test::ChatFrames(from.codec, from.Id(), plain); }

// The payloads of a stream of whole frames, joined.
Bytes JoinedPayloads(ByteView stream) {
  Bytes joined;
  ProtocolFrame header;
  while (ReadFrameHeader(stream, header) && header.length >= 0 &&
         stream.size() >= kProtocolFrameSize + static_cast<std::size_t>(header.length)) {
    const ByteView payload = stream.subspan(kProtocolFrameSize, static_cast<std::size_t>(header.length));
    joined.insert(joined.end(), payload.begin(), payload.end());
    stream = stream.subspan(kProtocolFrameSize + payload.size());
  }
  return joined;
}

// Two participants of session 23456, both reading, for the whole suite.
class DirectTransportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    alpha_ = std::make_unique<Participant>(RelayPort(), 1);
    beta_ = std::make_unique<Participant>(RelayPort(), 2);
    ready_ = alpha_->Join("alpha") && beta_->Join("beta") && alpha_->StartReading() && beta_->StartReading();
  }
  static void TearDownTestSuite() {
    alpha_.reset();
    beta_.reset();
  }
  void SetUp() override {
    ASSERT_NE(RelayPort(), 0) << "ORV_RELAY_PORT is not set";
    ASSERT_TRUE(ready_) << "the participants could not join and read:\n" << ProcessTransferLog().MemoryText();
  }

  // Writes `batch` from `from` and waits until `to` has read all of it.
  static Bytes Deliver(Participant& from, Participant& to, const Bytes& batch) {
    const int written = from.sink.Completed();
    const int failed = from.sink.Failed();
    EXPECT_TRUE(from.transport->WriteBatch(batch));
    EXPECT_TRUE(from.sink.AwaitWrites(written + 1, failed));
    to.sink.AwaitBytes(batch.size());
    return to.sink.TakeBytes();
  }

  static std::unique_ptr<Participant> alpha_;
  static std::unique_ptr<Participant> beta_;
  static bool ready_;
};

std::unique_ptr<Participant> DirectTransportTest::alpha_;
std::unique_ptr<Participant> DirectTransportTest::beta_;
bool DirectTransportTest::ready_ = false;

TEST_F(DirectTransportTest, FramesCrossTheRelayBothWaysAndEveryCallbackComesOnTheWorker) {
  // Three fragments: more than one 50,000-byte read on the other side.
  const Bytes plain = Pattern(120'000);
  const Bytes batch = MessageFrames(*alpha_, plain);
  const Bytes arrived = Deliver(*alpha_, *beta_, batch);
  EXPECT_EQ(arrived, batch);
  // The relay's key reached both participants: beta decodes alpha's message.
  EXPECT_EQ(beta_->codec.Decode(JoinedPayloads(arrived)), plain);

  const Bytes answer = MessageFrames(*beta_, Pattern(300));
  EXPECT_EQ(Deliver(*beta_, *alpha_, answer), answer);

  for (Participant* p : {alpha_.get(), beta_.get()}) {
    EXPECT_EQ(p->sink.Failed(), 0);
    const std::set<std::thread::id> threads = p->sink.Threads();
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
  }
}

TEST_F(DirectTransportTest, RequestsTravelPlainAndCodedThroughTheManager) {
  Bytes answer;
  ASSERT_TRUE(alpha_->manager.Exchange(BuildHeaderRequest(SessionOp::kClientList, alpha_->identity),
                                       kClientListAnswerSize, answer));
  ClientList clients;
  ASSERT_TRUE(ParseClientList(answer, clients));
  ASSERT_TRUE(clients.header.success) << clients.header.error;
  std::set<std::string> names;
  for (const ClientRecord& record : clients.records) names.insert(record.name);
  EXPECT_TRUE(names.count("alpha") == 1 && names.count("beta") == 1);

  // The relay takes this request coded only; the answer comes back coded.
  ServerValueRequest request;
  request.identity = beta_->identity;
  request.key = "greeting";
  ASSERT_TRUE(beta_->manager.Exchange(BuildServerValueRequest(request), kTextAnswerSize, answer));
  TextAnswer value;
  ASSERT_TRUE(ParseTextAnswer(answer, value));
  EXPECT_TRUE(value.header.success) << value.header.error;
  EXPECT_EQ(value.text, "hello");
}

TEST_F(DirectTransportTest, ALostReadingConnectionIsReplacedAndFramesFlowAgain) {
  // Shuts down the reading socket under the transport's pending read.
  beta_->manager.ShutdownAll();
  for (int step = 0; step < ReconnectPolicy::kWaitSteps; ++step) {
    ASSERT_TRUE(beta_->clock.AwaitWaiters(1)) << "no reconnect wait at step " << step;
    beta_->clock.Advance(ReconnectPolicy::kWaitStepMs);
  }
  const Bytes batch = MessageFrames(*alpha_, Pattern(5'000));
  EXPECT_EQ(Deliver(*alpha_, *beta_, batch), batch);
  EXPECT_EQ(beta_->reconnect.Reconnections(), 1);
  EXPECT_EQ(beta_->reconnect.Attempts(), 0);
}

TEST(DirectTransportStopTest, StopEndsAReadInFlightAndReturnsItsConnection) {
  Participant gamma(RelayPort(), 3);
  ASSERT_TRUE(gamma.Join("gamma"));
  ASSERT_TRUE(gamma.StartReading());
  EXPECT_EQ(gamma.manager.Pool().InUseCount(), 1);
  gamma.transport->Stop();
  gamma.transport->Stop();
  EXPECT_EQ(gamma.manager.Pool().InUseCount(), 0);
  const int calls = gamma.sink.Calls();
  EXPECT_FALSE(gamma.transport->WriteBatch(Pattern(100)));
  EXPECT_FALSE(gamma.transport->BeginReading());
  gamma.transport->SetSink(nullptr);
  EXPECT_EQ(gamma.sink.Calls(), calls);
  Bytes answer;
  EXPECT_TRUE(gamma.manager.Exchange(BuildHeaderRequest(SessionOp::kLeave, gamma.identity),
                                     AnswerSize(SessionOp::kLeave), answer));
}

TEST(DirectTransportStopTest, AnUnreachableRelayRefusesReadingAndWritingWithoutCallbacks) {
  Participant nobody(1, 4);  // nothing listens on port 1
  EXPECT_FALSE(nobody.StartReading());
  EXPECT_FALSE(nobody.transport->WriteBatch(Pattern(100)));
  nobody.transport->Stop();
  EXPECT_EQ(nobody.sink.Calls(), 0);
  EXPECT_EQ(nobody.manager.Pool().InUseCount(), 0);
}

std::string OwnProgramName() {
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path));
  const std::string full(path, length);
  return full.substr(full.find_last_of('\\') + 1);
}

// "<date> <time>@<thread>: " then four blanks, the version in a field of
// 16 and the module's path on drive C.
bool IsModuleLine(const std::string& line, std::string_view module) {
  const std::string upper = ToUpperAscii(line);
  const std::size_t text = upper.find(": ");
  if (text == std::string::npos) return false;
  const std::string_view rest = std::string_view(upper).substr(text + 2);
  return rest.size() > 20 && rest.substr(0, 4) == "    " && rest[19] == ' ' && rest.substr(20, 3) == "C:\\" &&
         rest.find("\\" + std::string(module)) != std::string_view::npos;
}

TEST(TransferLogWinTest, TheFileHoldsAProcessSectionWithThisProgram) {
  TransferLog& log = ProcessTransferLog();
  log.Dump();
  log.Line("after the dump");
  std::ifstream file("c:\\transfer.log", std::ios::binary);
  ASSERT_TRUE(file) << "no c:\\transfer.log";
  std::stringstream text;
  text << file.rdbuf();
  const std::string content = text.str();
  EXPECT_NE(content.find("transfer log started for version 2.34"), std::string::npos);
  const std::size_t heading = content.find("PROCESS INFO\r\n============");
  ASSERT_NE(heading, std::string::npos);
  EXPECT_NE(content.find(OwnProgramName(), heading), std::string::npos) << content.substr(heading, 2000);
  EXPECT_NE(content.find(": " + std::string(28, '-') + "\r\n", heading), std::string::npos);
  std::istringstream lines(content.substr(heading));
  bool module_line = false;
  for (std::string line; std::getline(lines, line) && !module_line;) module_line = IsModuleLine(line, "PSAPI.DLL");
  EXPECT_TRUE(module_line) << content.substr(heading, 2000);
  EXPECT_NE(content.find("after the dump"), std::string::npos);
}

}  // namespace
}  // namespace orv
