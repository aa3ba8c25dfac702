// orv-peer sends cursor messages, orv-peer views and prints them, through a
// real orv-relay: a position, a standard shape, a standard id outside the
// system's table (dropped) and a custom shape, whose PNG must be the one
// the shape draws.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/png_writer.h"
#include "child_process.h"
#include "peer_cursor.h"
#include "relay_process_test.h"
#include "screen/cursor_shape.h"

namespace orv {
namespace {

// Thirty seconds, matching the 30-second bounds in the peers' steps.
constexpr std::int64_t kWaitMs = 30'000;
const std::string kSession = "45178";

class PeerCursorTest : public RelayProcessTest {
 protected:
  PeerCursorTest() : RelayProcessTest("orv_peer_cursor_test") {}

  // The relay address and the port found in SetUp go before the caller's flags, then each step
  // becomes its own --step pair, in order.
  void Start(ChildProcess& peer, std::vector<std::string> args, const std::vector<std::string>& steps) {
    args.insert(args.begin(), {"--relay", "127.0.0.1", "--port", std::to_string(port_)});
    for (const std::string& step : steps) args.insert(args.end(), {"--step", step});
    std::string error;
    ASSERT_TRUE(peer.Start(ORV_PEER_PATH, args, error)) << error;
  }

  std::string Story() {
    return "viewer:\n" + viewer_.Output().Transcript() + "shower:\n" + shower_.Output().Transcript();
  }

  ChildProcess viewer_;
  ChildProcess shower_;
};

TEST_F(PeerCursorTest, ViewerPrintsWhatTheShowingPeerSends) {
  Start(viewer_, {"--create", kSession, "--name", "viewer", "--view"},
        {"wait-members 1 30", "cursor-shapes " + dir_.string(), "wait-messages 128 4 30"});
  // The shower is started only after the viewer reports the session as created, so the shower
  // joins a session that exists.
  ASSERT_TRUE(viewer_.Output().WaitForLine("created " + kSession, kWaitMs)) << Story();
  Start(shower_, {"--join", kSession, "--name", "shower"},
        {"wait-members 1 30", "sleep 300", "send-cursor position 12 -34", "send-cursor standard 32513",
         "send-cursor standard 1", "send-cursor shape 3 5", "wait-quit 30"});
  ASSERT_EQ(viewer_.WaitForExit(60'000), 0) << Story();
  ASSERT_EQ(shower_.WaitForExit(kWaitMs), 0) << Story();

  // The viewer's cursor-shapes step writes custom shapes into dir_, and this is the file name the
  // viewer is expected to give the first one.
  const std::string shape = (dir_ / "cursor-1.png").string();
  // StartingWith keeps the order, so the four lines must come in the order they were sent; the
  // out-of-table standard id shows up as a dropped line.
  EXPECT_EQ(viewer_.Output().StartingWith("cursor "),
            (std::vector<std::string>{"cursor position 12 -34", "cursor standard 32513", "cursor dropped 16",
                                      "cursor shape 3 5 " + shape}))
      << Story();
  const std::string expected = (dir_ / "expected.png").string();
  // The reference PNG is drawn in this process from the same shape arguments (3 5), so the files
  // must match byte for byte.
  ASSERT_TRUE(WritePngFile(expected, kCursorSide, kCursorSide, CursorImageRgb(PeerCursorShape(3, 5))));
  EXPECT_EQ(ReadWholeFile(shape), ReadWholeFile(expected));
  // Two missing files both read as empty and would compare equal, so the file must also have
  // content.
  EXPECT_FALSE(ReadWholeFile(shape).empty());
}

}  // namespace
}  // namespace orv
