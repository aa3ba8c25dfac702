// The file board between three participants of one session on a real
// orv-relay over loopback: each is a network engine in this process with
// its own codec, sockets and board client, so the board's content travels
// coded under the key the relay handed each of them.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/session_engine.h"
#include "child_process.h"
#include "collab/file_board.h"
#include "collab/session_board_requests.h"
#include "net/net_test_support.h"
#include "relay_process_test.h"
#include "test_engine_host.h"
#include "text/text_catalog.h"

namespace orv {
namespace {

constexpr std::int64_t kWaitMs = 20'000;

struct Member {
  Member(std::uint16_t port, const std::string& alias) {
    EngineOptions options;
    options.direct_port = port;
    engine = std::make_unique<SessionEngine>(host, host, *sockets, codec, *log, clock, options);
    engine->Client().SetCredentials("", alias);
    EXPECT_TRUE(engine->NetworkStart());
    requests = std::make_unique<SessionBoardRequests>(engine->Client());
    board = std::make_unique<FileBoardClient>(*requests, *files, codec);
  }
  ~Member() {
    board.reset();
    engine->NetworkStop(master);
  }

  TestEngineHost host;
  PayloadCodec codec;
  std::unique_ptr<SocketApi> sockets = MakeSocketApi();
  test::LogFileRecord log_file;
  std::unique_ptr<TransferLog> log = test::MakeRecordingLog(log_file);
  SteadyClock clock;
  bool master = false;
  std::unique_ptr<SessionEngine> engine;
  std::unique_ptr<SessionBoardRequests> requests;
  std::unique_ptr<BoardFiles> files = MakeBoardFiles();
  std::unique_ptr<FileBoardClient> board;
};

class FileBoardTest : public RelayProcessTest {
 protected:
  // Three participants need no password.
  FileBoardTest() : RelayProcessTest("orv_file_board", {"--max-without-password", "3"}) {}
  static void SetUpTestSuite() { ParseLanguageTable(); }

  // A session of three: the master made it, two joined.
  void StartSession() {
    master_ = std::make_unique<Member>(port_, "master");
    std::string error;
    ASSERT_TRUE(master_->engine->CreateSession(0, error)) << error;
    master_->master = true;
    ASSERT_TRUE(master_->engine->StartRelayChannels());
    const auto number = static_cast<std::int32_t>(master_->engine->Client().Identity().session_number);
    for (auto* member : {&first_, &second_}) {
      *member = std::make_unique<Member>(port_, member == &first_ ? "first" : "second");
      ASSERT_EQ((*member)->engine->JoinSession(number), kJoinJoined);
      ASSERT_TRUE((*member)->engine->StartRelayChannels());
    }
  }

  std::string Write(const std::string& name, std::size_t size, unsigned seed) {
    Bytes content(size);
    std::mt19937 random(seed);
    for (std::uint8_t& b : content) b = static_cast<std::uint8_t>(random());
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    return path;
  }

  static std::vector<std::string> Names(FileBoardClient& board) {
    EXPECT_TRUE(board.Refresh());
    std::vector<std::string> names;
    for (const FileBoardEntry& entry : board.Entries()) names.push_back(entry.name);
    return names;
  }

  // Ends the members before the relay goes.
  void TearDown() override {
    second_.reset();
    first_.reset();
    master_.reset();
    RelayProcessTest::TearDown();
  }

  std::unique_ptr<Member> master_, first_, second_;
};

TEST_F(FileBoardTest, ThreeParticipantsShareFilesAndOnlyTheMasterRemoves) {
  StartSession();
  ASSERT_FALSE(HasFailure());
  // Three pieces and a bit.
  const std::string report = Write("report.pdf", 21'500, 1);
  EXPECT_EQ(first_->board->Upload(report), "");
  EXPECT_EQ(first_->board->LastName(), "report.pdf");
  EXPECT_TRUE(master_->host.Journal().WaitForLine("event 5", kWaitMs));
  EXPECT_TRUE(second_->host.Journal().WaitForLine("event 5", kWaitMs));

  // The same name in another case is stored under a name of its own.
  const std::string other = Write("Report.pdf", 100, 2);
  EXPECT_EQ(second_->board->Upload(other), "");
  EXPECT_EQ(second_->board->LastName(), "Report[1].pdf");
  EXPECT_EQ(Names(*master_->board), (std::vector<std::string>{"report.pdf", "Report[1].pdf"}));
  const std::vector<FileBoardEntry> entries = master_->board->Entries();
  EXPECT_EQ(entries[0].size, static_cast<std::int32_t>(CodedPayloadSize(21'500)));
  EXPECT_FALSE(entries[0].incomplete);

  // Each downloads what another uploaded, byte for byte.
  const std::filesystem::path copy = dir_ / "copy.pdf";
  EXPECT_EQ(master_->board->Download("report.pdf", copy.string()), "");
  EXPECT_EQ(ReadWholeFile(copy), ReadWholeFile(report));
  EXPECT_EQ(first_->board->Download("Report[1].pdf", (dir_ / "copy1.pdf").string()), "");
  EXPECT_EQ(ReadWholeFile(dir_ / "copy1.pdf"), ReadWholeFile(other));
  EXPECT_EQ(second_->board->Download("absent", (dir_ / "x").string()), "no such file");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "x"));

  // Pieces that do not fit are refused and the stored file stays as it was.
  std::string error;
  const Bytes junk(16, 0xAB);
  EXPECT_FALSE(second_->engine->Client().BoardUpload("report.pdf", 16, 0, junk, error));
  EXPECT_EQ(error, "file exists");
  EXPECT_FALSE(second_->engine->Client().BoardUpload("report.pdf", 16, 7000, junk, error));
  EXPECT_EQ(error, "bad piece");
  EXPECT_EQ(second_->board->Download("report.pdf", copy.string()), "");
  EXPECT_EQ(ReadWholeFile(copy), ReadWholeFile(report));

  // Only the master removes.
  EXPECT_FALSE(second_->board->Remove("report.pdf", error));
  EXPECT_EQ(error, "master only");
  EXPECT_EQ(Names(*second_->board), (std::vector<std::string>{"report.pdf", "Report[1].pdf"}));
  EXPECT_TRUE(master_->board->Remove("report.pdf", error)) << error;
  EXPECT_EQ(Names(*second_->board), (std::vector<std::string>{"Report[1].pdf"}));
}

}  // namespace
}  // namespace orv
