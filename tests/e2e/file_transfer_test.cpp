// File transfer between two orv-peer processes through a real orv-relay:
// the creator serves a folder standing for its drives (--files), the joiner
// browses it, downloads, uploads, cancels and sends hostile requests. What
// each side must and must not write is checked on the folders themselves,
// by a hash of every file of the trees before and after.
//
// Each peer prints what it receives; the steps wait for answers, and the
// last request of a run is a listing whose answer proves that the serving
// side handled everything sent before it. Waits are bounded in real time;
// nothing measures a duration.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "child_process.h"
#include "relay_process_test.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kWaitMs = 60'000;
constexpr int kFirstSession = 45291;
constexpr std::size_t kFiveMegabytes = 5 * 1024 * 1024;

// Every regular file below `top` (relative path) with a hash of its bytes.
std::map<std::string, std::uint64_t> TreeHashes(const fs::path& top) {
  std::map<std::string, std::uint64_t> hashes;
  if (!fs::exists(top)) return hashes;
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    if (!entry.is_regular_file()) {
      if (entry.is_directory()) hashes[fs::relative(entry.path(), top).string() + "/"] = 0;
      continue;
    }
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (std::uint8_t byte : ReadWholeFile(entry.path())) hash = (hash ^ byte) * 1099511628211ull;
    hashes[fs::relative(entry.path(), top).string()] = hash;
  }
  return hashes;
}

class FileTransferTest : public RelayProcessTest {
 protected:
  FileTransferTest() : RelayProcessTest("orv_file_transfer_test") {}

  fs::path Server(const std::string& relative = "") const { return top_ / "server" / relative; }
  fs::path Client(const std::string& relative = "") const { return top_ / "client" / relative; }

  void Write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  static std::string Random(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
  }

  void SetUp() override {
    RelayProcessTest::SetUp();
    Fresh("run");
  }
  // New folders for a run (a table's case), beside a file outside both.
  void Fresh(const std::string& name) {
    top_ = dir_ / name;
    fs::create_directories(Server("C"));
    fs::create_directories(Client("C"));
    Write(top_ / "outside" / "secret.txt", "not to be reached");
  }

  // The serving creator and the requesting joiner, each with its steps; the
  // joiner chooses the creator and ends the run, the creator waits for it.
  void Run(const std::vector<std::string>& server_steps, const std::vector<std::string>& client_steps,
           bool client_ends = true) {
    std::vector<std::string> steps = server_steps;
    if (client_ends) steps.insert(steps.end(), {"wait-members 1 30", "wait-left 120"});
    // A run of its own session, so that the last run's end cannot reach it.
    const std::string session = std::to_string(kFirstSession + runs_++);
    server_ = std::make_unique<ChildProcess>();
    client_ = std::make_unique<ChildProcess>();
    Start(*server_, {"--create", session, "--name", "server", "--files", Server().string()}, steps);
    ASSERT_TRUE(server_->Output().WaitForLine("created " + session, kWaitMs)) << Story();
    steps = {"wait-members 1 30", "files-peer newest"};
    steps.insert(steps.end(), client_steps.begin(), client_steps.end());
    if (!client_ends) steps.push_back("wait-quit 120");
    Start(*client_, {"--join", session, "--name", "client", "--files", Client().string()}, steps);
    ASSERT_EQ(client_->WaitForExit(120'000), 0) << Story();
    ASSERT_EQ(server_->WaitForExit(kWaitMs), 0) << Story();
  }

  void Start(ChildProcess& peer, std::vector<std::string> args, const std::vector<std::string>& steps) {
    args.insert(args.begin(), {"--relay", "127.0.0.1", "--port", std::to_string(port_)});
    for (const std::string& step : steps) args.insert(args.end(), {"--step", step});
    std::string error;
    ASSERT_TRUE(peer.Start(ORV_PEER_PATH, args, error)) << error;
  }

  // A line of `peer` that contains `text`.
  static bool Printed(ChildProcess& peer, const std::string& text) {
    const auto lines = peer.Output().All();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }
  static int CountPrinted(ChildProcess& peer, const std::string& text) {
    const auto lines = peer.Output().All();
    return static_cast<int>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
  }

  std::string Story() {
    if (!server_ || !client_) return {};
    return "server:\n" + Filtered(*server_) + "client:\n" + Filtered(*client_) + "relay:\n" +
           relay_.Output().Transcript();
  }
  // A transcript without the flood of chunk and message lines.
  static std::string Filtered(ChildProcess& peer) {
    std::string text;
    for (const std::string& line : peer.Output().All()) {
      if (line.starts_with("message 8 ") ||
          (line.find(" chunk ") != std::string::npos && line.find("error") == std::string::npos)) {
        continue;
      }
      text += line + "\n";
    }
    return text;
  }

  fs::path top_;
  int runs_ = 0;
  std::unique_ptr<ChildProcess> server_;
  std::unique_ptr<ChildProcess> client_;
};

TEST_F(FileTransferTest, RefusedAccessAnswersEveryRequestWithADenialAndWritesNothing) {
  Write(Server("C/src/file.txt"), "served only when allowed");
  Write(Client("C/mine/up.txt"), "never to arrive");
  const auto server_before = TreeHashes(Server());
  const auto client_before = TreeHashes(Client());
  const std::string denied = "Access to file system denied.";
  Run({"permission no", "wait-members 1 30"},
      {R"(list C:\src\)", R"(list -)", R"(download C:\src\ C:\dst\ file.txt)", "wait-transfer",
       R"(upload C:\mine\ C:\src\ up.txt)", "wait-transfer", R"(make-folder C:\made\)",
       R"(raw 7 C:\mine\up.txt|C:\src\evil.txt)", R"(raw 6 C:\src\evil.txt 0 EVIL last)",
       R"(raw 3 send C:\src\file.txt|C:\dst\file.txt)", R"(list C:\src\)"});
  EXPECT_EQ(server_->Output().CountExact("permission-asked 2 no"), 1) << Story();  // the answer holds
  EXPECT_EQ(CountPrinted(*client_, R"(listing C:\src\ error 0 )" + denied), 2) << Story();
  EXPECT_TRUE(Printed(*client_, "listing - error 0 " + denied)) << Story();
  EXPECT_EQ(CountPrinted(*client_, "transfer-cancelled " + denied), 2) << Story();
  EXPECT_TRUE(Printed(*client_, "make-folder-error " + denied)) << Story();
  EXPECT_FALSE(Printed(*client_, "transfer-in 1 chunk")) << Story();
  EXPECT_FALSE(Printed(*client_, "expand-answer")) << Story();
  EXPECT_EQ(TreeHashes(Server()), server_before);
  EXPECT_EQ(TreeHashes(Client()), client_before);
}

TEST_F(FileTransferTest, AllowedCopiesArriveByteExactBothWays) {
  struct Case {
    const char* name;
    std::size_t size;
  };
  const Case cases[] = {
      {"empty.txt", 0},         {"one.bin", 1},           {"s99999.bin", 99'999},      {"s100000.bin", 100'000},
      {"s100001.bin", 100'001}, {"s200000.bin", 200'000}, {"five.bin", kFiveMegabytes}};
  unsigned seed = 1;
  for (const Case& c : cases) Write(Server(std::string("C/src/") + c.name), Random(c.size, seed++));
  Write(Server("C/src/nest/deeper/deep.bin"), Random(123'456, seed++));
  Write(Server("C/src/nest/top.txt"), "top");
  // The empty file keeps its time of last change.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, Server("C/src/empty.txt").c_str(), times, 0), 0);
  // An existing longer file is overwritten to exactly the new length.
  Write(Client("C/dst/one.bin"), std::string(5000, 'x'));

  Run({"permission yes", "wait-members 1 30"},
      {R"(list C:\src\)", R"(download C:\src\ C:\dst\ empty.txt one.bin s99999.bin s100000.bin s100001.bin)",
       "wait-transfer", R"(download C:\src\ C:\dst\ s200000.bin five.bin nest)", "wait-transfer",
       R"(upload C:\dst\ C:\back\ empty.txt one.bin s99999.bin s100000.bin s100001.bin s200000.bin five.bin nest)",
       "wait-transfer", R"(list C:\src\)"});

  const auto source = TreeHashes(Server("C/src"));
  EXPECT_EQ(source.size(), 11u);  // nine files, two folders
  EXPECT_EQ(TreeHashes(Client("C/dst")), source) << Story();
  EXPECT_EQ(TreeHashes(Server("C/back")), source) << Story();
  EXPECT_EQ(fs::file_size(Client("C/dst/one.bin")), 1u);
  struct stat st {};
  ASSERT_EQ(::stat(Client("C/dst/empty.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1'000'000'000);
  // Chunks of 100,000 bytes; an exact multiple ends without an empty chunk.
  EXPECT_TRUE(Printed(*client_, R"(chunk C:\dst\empty.txt offset 0 bytes 0 last 1)")) << Story();
  EXPECT_TRUE(Printed(*client_, R"(chunk C:\dst\s200000.bin offset 100000 bytes 100000 last 1)")) << Story();
  EXPECT_FALSE(Printed(*client_, R"(chunk C:\dst\s200000.bin offset 200000)")) << Story();
  EXPECT_TRUE(Printed(*client_, R"(chunk C:\dst\s100001.bin offset 100000 bytes 1 last 1)")) << Story();
  EXPECT_EQ(server_->Output().CountExact("permission-asked 2 yes"), 1) << Story();
  EXPECT_EQ(client_->Output().CountExact("overwrite-asked C:\\dst\\one.bin local yes"), 1) << Story();
}

TEST_F(FileTransferTest, CancelFromEitherSideLeavesNoPartAndTheOriginalIntact) {
  struct Case {
    const char* name;
    std::vector<std::string> server_steps;
    std::vector<std::string> client_steps;
    const char* target;  // the overwritten file
  };
  const Case cases[] = {
      {"the receiver cancels a download",
       {"permission yes", "pause-sending 2"},
       {R"(list C:\src\)", R"(download C:\src\ C:\dst\ big.bin)", "wait-progress 1", "cancel-transfer",
        "wait-transfer"},
       "client/C/dst"},
      {"the sender cancels an upload",
       {"permission yes"},
       {"pause-sending 2", R"(list C:\src\)", R"(upload C:\src\ C:\dst\ big.bin)", "wait-paused", "cancel-transfer",
        "wait-transfer", R"(list C:\src\)"},
       "server/C/dst"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh("case" + std::to_string(++number));
    Write(Server("C/src/big.bin"), Random(kFiveMegabytes, 7));
    Write(Client("C/src/big.bin"), Random(kFiveMegabytes, 7));
    Write(top_ / c.target / "big.bin", "the original");
    Run(c.server_steps, c.client_steps);
    const auto left = TreeHashes(top_ / c.target);
    ASSERT_EQ(left.size(), 1u) << Story();  // no temporary file stays
    const Bytes original = ReadWholeFile(top_ / c.target / "big.bin");
    EXPECT_EQ(std::string(original.begin(), original.end()), "the original") << Story();
    ChildProcess& receiver = c.target[0] == 'c' ? *client_ : *server_;
    // The sender stopped and still ended the transfer with its end marker;
    // the serving side got the cancel in both cases.
    EXPECT_TRUE(Printed(receiver, " chunk C:\\dst\\big.bin offset 0 bytes 100000")) << Story();
    EXPECT_TRUE(Printed(receiver, " chunk - offset 0 bytes 0 last 0 end 1")) << Story();
    EXPECT_FALSE(Printed(receiver, "last 1")) << Story();
    EXPECT_TRUE(Printed(*server_, "transfer-in 2 cancel -")) << Story();
  }
}

TEST_F(FileTransferTest, HostileRequestsOfAnAllowedPeerReachNothingOutsideWhatWasChecked) {
  Write(Server("C/src/file.txt"), "file");
  const auto server_before = TreeHashes(top_);
  struct Case {
    std::string step;
    std::string answer;  // a part of the line the client prints for the answer; empty: none is due
  };
  const std::vector<Case> cases = {
      {R"(raw 1 C:\src\..\..\)", R"(list-answer error C:\src\..\..\ entries 0 The filename)"},
      {R"(raw 1 C:/src/../../outside/)", R"(list-answer error C:/src/../../outside/ entries 0)"},
      {R"(raw 1 \\?\C:\src\)", R"(list-answer error \\?\C:\src\ entries 0)"},
      {R"(raw 1 \\.\C:\src\)", R"(list-answer error \\.\C:\src\ entries 0)"},
      {R"(raw 1 \\host\share\)", R"(list-answer error \\host\share\ entries 0)"},
      {R"(raw 1 ..\outside\)", R"(list-answer error ..\outside\ entries 0)"},
      {R"(raw 1 C:\src\CON\)", R"(list-answer error C:\src\CON\ entries 0)"},
      {R"(raw 1 C:\src\file.txt:stream\)", R"(list-answer error C:\src\file.txt:stream\ entries 0)"},
      {R"(raw 1 C:\src\dots.\)", R"(list-answer error C:\src\dots.\ entries 0)"},
      {R"(raw 1 C:\src\*\)", R"(list-answer error C:\src\*\ entries 0)"},
      {R"(raw 9 C:\src\..\..\made1\)", R"(make-dir-answer error)"},
      {R"(raw 9 \\?\C:\made2\)", R"(make-dir-answer error)"},
      {R"(raw 3 expand C:\src\..\..\outside\)", "expand-answer -"},
      {R"(raw 3 send C:\src\..\..\outside\secret.txt|C:\got.txt)",
       R"(chunk C:\got.txt offset 0 bytes 0 last 0 end 1 error The filename)"},
      {R"(raw 7 C:\a|C:\..\..\evil.txt)", R"(check-answer C:\a;|)"},
      {R"(raw 6 C:\..\..\evil.txt 0 EVIL last)", ""},
      {R"(raw 6 C:\unchecked.txt 0 EVIL last)", ""},
      {R"(raw 7 C:\s|C:\dst\ok.txt)", R"(check-answer C:\s;|)"},
      {R"(raw 6 C:\dst\ok.txt 500 DATA last)", R"(cancel Error writing C:\dst\ok.txt)"},
      {R"(raw 6 C:\dst\ok.txt 0 LATE last)", ""},  // ignored until the end marker
      {"raw 6 - 0 - end", ""},
      {"raw 11", ""},
      {R"(raw 2 C:\)", ""},
      {R"(raw 10 ok)", ""},
  };
  std::vector<std::string> steps = {R"(list C:\src\)"};
  for (const Case& c : cases) steps.push_back(c.step);
  steps.push_back(R"(list C:\src\)");  // answered after everything above
  Run({"permission yes", "wait-members 1 30"}, steps);
  for (const Case& c : cases) {
    if (c.answer.empty()) continue;
    EXPECT_TRUE(Printed(*client_, c.answer)) << c.step << "\n" << Story();
  }
  EXPECT_EQ(CountPrinted(*client_, "listing C:\\src\\ ok 2"), 2) << Story();
  EXPECT_EQ(client_->Output().CountExact("transfer-in 1 expand-answer -"), 1) << Story();  // empty
  EXPECT_EQ(CountPrinted(*client_, "make-dir-answer error"), 2) << Story();
  EXPECT_FALSE(Printed(*client_, "bytes 17")) << Story();  // the secret's size: no data came
  EXPECT_EQ(TreeHashes(top_), server_before) << Story();
}

TEST_F(FileTransferTest, AServingSideThatLiesCannotWriteOutsideTheChosenDownload) {
  Write(Server("C/src/ok.txt"), "ok");
  Write(Server("C/src/up.txt"), "up");
  Write(Server("C/src/other.txt"), "not asked for");
  const fs::path client_dst = Client("C/dst");
  // The expansion names a traversal, another drive and a file that was not
  // selected; only the items below the remote folder map below the local one.
  Run({"permission yes",
       R"(serve-expand C:\src\..\..\outside\secret.txt;C:\src\ok.txt;D:\x.txt;C:\src\sub\..\..\y.txt;C:\src\up.txt;)",
       "wait-members 1 30", "files-peer newest", "wait-file " + (client_dst / "up.txt").string() + " 60",
       "wait-transfer", R"(raw 6 C:\dst\ok.txt 0 EVIL last)", R"(raw 6 C:\evil.txt 0 EVIL last)",
       R"(raw 6 C:\..\outside\evil.txt 0 EVIL last)"},
      {R"(list C:\src\)", R"(download C:\src\ C:\dst\ ok.txt)", "wait-transfer"}, false);
  std::map<std::string, std::string> expected = {{"ok.txt", "ok"}, {"up.txt", "up"}};
  std::map<std::string, std::string> got;
  for (const auto& entry : fs::recursive_directory_iterator(Client())) {
    if (!entry.is_regular_file()) continue;
    const Bytes bytes = ReadWholeFile(entry.path());
    got[fs::relative(entry.path(), client_dst).string()] = std::string(bytes.begin(), bytes.end());
  }
  EXPECT_EQ(got, expected) << Story();
  const Bytes secret = ReadWholeFile(top_ / "outside" / "secret.txt");
  EXPECT_EQ(std::string(secret.begin(), secret.end()), "not to be reached");
  EXPECT_EQ(CountPrinted(*client_, "transfer-in 1 chunk C:\\dst\\"), 3) << Story();  // two files, one raw
}

}  // namespace
}  // namespace orv
