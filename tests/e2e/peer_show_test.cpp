// orv-peer shows, orv-peer views, through a real orv-relay: the showing peer
// runs its synthetic screen through the real encoder and capture worker, and
// the viewing peer's snapshots must equal what the showing peer says a
// viewer shows (show-picture), first the whole screen, then after a scripted
// change and after a depth command. The viewer's ForceViewMode and a view
// state reach the showing peer, which prints them.
//
// The peers hand over by files: each waits for the other's picture. Waits
// are bounded in real time; nothing measures a duration.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/byte_io.h"
#include "child_process.h"
#include "relay_process_test.h"

namespace orv {
namespace {

constexpr std::int64_t kWaitMs = 30'000;
const std::string kSession = "45177";

class PeerShowTest : public RelayProcessTest {
 protected:
  PeerShowTest() : RelayProcessTest("orv_peer_show_test") {}

  void Start(ChildProcess& peer, std::vector<std::string> args, const std::vector<std::string>& steps) {
    args.insert(args.begin(), {"--relay", "127.0.0.1", "--port", std::to_string(port_)});
    for (const std::string& step : steps) args.insert(args.end(), {"--step", step});
    std::string error;
    ASSERT_TRUE(peer.Start(ORV_PEER_PATH, args, error)) << error;
  }

  std::string Story() {
    return "relay:\n" + relay_.Output().Transcript() + "viewer:\n" + viewer_.Output().Transcript() + "shower:\n" +
           shower_.Output().Transcript();
  }

  ChildProcess viewer_;
  ChildProcess shower_;
};

TEST_F(PeerShowTest, ViewerSeesTheShownScreenItsChangesAndDepths) {
  Start(viewer_, {"--create", kSession, "--name", "viewer", "--view"},
        {"wait-members 1 30", "wait-file " + Png("first-expected") + " 30", "wait-screen 30", "wait-still 700 30",
         "snapshot " + Png("first"), "wait-file " + Png("changed-expected") + " 30", "wait-updates 1 30",
         "wait-still 700 30", "snapshot " + Png("changed"), "send-command 14 newest", "wait-screen 30",
         "wait-still 700 30", "snapshot " + Png("deep"), "force-view zoom", "wait-file " + Png("done") + " 30"});
  ASSERT_TRUE(viewer_.Output().WaitForLine("created " + kSession, kWaitMs)) << Story();
  Start(shower_, {"--join", kSession, "--name", "shower"},
        {"show 320 200 8", "show-picture " + Png("first-expected"), "wait-file " + Png("first") + " 30",
         "screen-change 3", "show-picture " + Png("changed-expected"), "wait-file " + Png("changed") + " 30",
         "wait-file " + Png("deep") + " 30", "show-picture " + Png("deep-expected"), "show-picture " + Png("done"),
         "wait-messages 256 1 30", "wait-quit 30"});
  ASSERT_EQ(viewer_.WaitForExit(60'000), 0) << Story();
  ASSERT_EQ(shower_.WaitForExit(kWaitMs), 0) << Story();

  for (const char* name : {"first", "changed", "deep"}) {
    SCOPED_TRACE(name);
    const Bytes shown = ReadWholeFile(Png(name));
    ASSERT_FALSE(shown.empty()) << Story();
    EXPECT_EQ(shown, ReadWholeFile(Png(std::string(name) + "-expected"))) << Story();
  }
  EXPECT_NE(ReadWholeFile(Png("first")), ReadWholeFile(Png("changed")));
  EXPECT_EQ(shower_.Output().CountExact("screen-option 14"), 1) << Story();
  EXPECT_EQ(shower_.Output().CountExact("force-view 1"), 1) << Story();
}

}  // namespace
}  // namespace orv
