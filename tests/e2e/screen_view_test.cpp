// orv-peer views a screen through a real orv-relay: the network engine in
// this process shows a synthetic screen with the real encoder (ScreenHost),
// the peer views it (--view) and writes PNG snapshots, and every snapshot
// must equal the synthetic frame of that moment converted by the same depth
// rules. The first image comes only through the peer's refresh request (an
// update for a screen it does not know); the depth commands travel as the
// peer's send-command steps.
//
// A chat message after each image tells the peer that the image is whole:
// one sender's messages are handed over in the order they were sent. Waits
// for lines are bounded in real time; nothing measures a duration.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "app/session_engine.h"
#include "base/png_writer.h"
#include "child_process.h"
#include "collab/chat_message.h"
#include "net/net_test_support.h"
#include "peer_host.h"
#include "relay_process_test.h"
#include "screen/screen_host.h"
#include "screen/synthetic_screen.h"
#include "screen_rgb.h"
#include "test_engine_host.h"

namespace orv {
namespace {

constexpr std::int64_t kWaitMs = 20'000;
constexpr std::int32_t kSession = 45123;
const std::string kSessionText = std::to_string(kSession);
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// The showing side in this process: screen messages go out through the
// engine's frame layer to everyone; the "screen" is a synthetic one.
class SyntheticShow final : public ScreenMessageSink, public FrameGrabber {
 public:
  explicit SyntheticShow(SessionEngine& engine) : engine_(engine) {}
  bool SendScreenMessage(ByteView message) override {
    return engine_.Frames().SendProtocolMessage(kMessageScreen, message, 0);
  }
  void GrabBand(const ScreenRect& band, DibImage& frame32) override { CopyBand32(screen.Frame(), band, frame32); }

  SyntheticScreen screen{kWidth, kHeight, 11};

 private:
  SessionEngine& engine_;
};

Palette TestPalette() {
  std::array<std::uint32_t, kSystemColourSlots> system{};
  for (std::size_t i = 0; i < system.size(); ++i) system[i] = 0x010203u * static_cast<std::uint32_t>(i + 7);
  return BuiltInPalette(system);
}

// The frame as a viewer of `depth` must show it, encoded as the peer's
// snapshot would be.
Bytes ExpectedPng(const DibImage& frame32, int depth, const Palette& palette) {
  const RgbImage shown = ConvertLikeHost(ImageToRgb(frame32, palette), depth, palette);
  Bytes png;
  EXPECT_TRUE(EncodePng(shown.width, shown.height, shown.pixels, png));
  return png;
}

class ScreenViewTest : public RelayProcessTest {
 protected:
  ScreenViewTest() : RelayProcessTest("orv_screen_view_test") {}

  // The viewing master: creates the session, assigns show, then plays `steps`.
  void StartViewer(const std::vector<std::string>& steps) {
    std::vector<std::string> args = {"--relay",
                                     "127.0.0.1",
                                     "--port",
                                     std::to_string(port_),
                                     "--create",
                                     kSessionText,
                                     "--name",
                                     "viewer",
                                     "--view",
                                     "--snapshot-at-exit",
                                     Png("exit"),
                                     "--step",
                                     "wait-members 1 20",
                                     "--step",
                                     "assign-show newest"};
    for (const std::string& step : steps) args.insert(args.end(), {"--step", step});
    args.insert(args.end(), {"--step", "wait-left 20"});
    std::string error;
    ASSERT_TRUE(viewer_.Start(ORV_PEER_PATH, args, error)) << error;
    ASSERT_TRUE(viewer_.Output().WaitForLine("created " + kSessionText, kWaitMs)) << Story();
  }

  void JoinAndShow() {
    EngineOptions options;
    options.direct_port = static_cast<std::uint16_t>(port_);
    engine_ = std::make_unique<SessionEngine>(host_, host_, *sockets_, codec_, *log_, SystemClock(), options);
    engine_->Client().SetCredentials("", "shower");
    ASSERT_TRUE(engine_->NetworkStart());
    ASSERT_EQ(engine_->JoinSession(kSession), kJoinJoined) << Story();
    ASSERT_TRUE(engine_->StartRelayChannels()) << Story();
    // The peer takes frames only from a participant it knows; its
    // acknowledgement came that way.
    ASSERT_TRUE(viewer_.Output().WaitForLine("ack assign-show " + std::to_string(engine_->OwnId()), kWaitMs))
        << Story();
    show_ = std::make_unique<SyntheticShow>(*engine_);
    ScreenInfo info;
    info.owner = engine_->OwnId();
    info.width = kWidth;
    info.height = kHeight;
    info.depth = InitialCaptureDepth(false);
    info.palette = palette_;
    screen_host_ = std::make_unique<ScreenHost>(info, *show_, *show_, nullptr);
  }

  // On a control-command worker: the option, a changed screen, one pass,
  // the expected picture, then the chat message that closes the image.
  void OnScreenOption(std::int32_t code) {
    if (code == 9) {
      screen_host_->ResyncScreens(CaptureState::kRunning);
    } else {
      screen_host_->SetCaptureDepth(CaptureDepthForCommand(code), CaptureState::kRunning);
      for (const ScreenRect& rect : show_->screen.Step()) screen_host_->Dirty().Add(rect);
    }
    screen_host_->EncodePass(0);
    std::lock_guard<std::mutex> hold(expected_lock_);
    expected_.push_back(ExpectedPng(show_->screen.Frame(), screen_host_->Depth(), palette_));
    const Bytes chat = EncodeChatMessage(engine_->OwnId(), "image " + std::to_string(expected_.size()));
    engine_->Frames().SendProtocolMessage(kMessageChat, chat, 0);
  }

  std::string Story() {
    std::string story = "relay:\n" + relay_.Output().Transcript() + "viewer:\n" + viewer_.Output().Transcript() +
                        "host:\n" + host_.Journal().Transcript();
    const std::string log = log_->MemoryText();
    return story + "engine log (end):\n" + log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
  }

  ChildProcess viewer_;
  Palette palette_ = TestPalette();
  PayloadCodec codec_;
  std::unique_ptr<SocketApi> sockets_ = MakeSocketApi();
  test::LogFileRecord log_file_;
  std::unique_ptr<TransferLog> log_ = test::MakeRecordingLog(log_file_);
  TestEngineHost host_;
  std::mutex expected_lock_;
  std::vector<Bytes> expected_;  // one per image, in order
  std::unique_ptr<SyntheticShow> show_;
  std::unique_ptr<ScreenHost> screen_host_;
  std::unique_ptr<SessionEngine> engine_;  // first to go: it leaves while the rest still exists
};

TEST_F(ScreenViewTest, PeerSnapshotsEqualTheShownScreenAtEveryDepth) {
  struct Image {
    const char* name;
    const char* command;  // what the peer sends first (the first image follows its refresh request)
    int depth;
  };
  const Image kImages[] = {{"refresh", nullptr, 8}, {"16-colours", "12", 4},  {"65k-colours", "14", 16},
                           {"toggled", "10", 8},    {"256-colours", "13", 8}, {"refreshed-again", "9", 8}};
  std::vector<std::string> steps;
  for (std::size_t i = 0; i < std::size(kImages); ++i) {
    if (kImages[i].command) steps.push_back(std::string("send-command ") + kImages[i].command + " newest");
    steps.push_back("wait-screen 20");
    steps.push_back("wait-messages 32 " + std::to_string(i + 1) + " 20");
    steps.push_back("snapshot " + Png(kImages[i].name));
  }
  StartViewer(steps);
  host_.start_loop_on_assign = true;
  host_.screen_option = [this](std::int32_t code) { OnScreenOption(code); };
  JoinAndShow();

  // An update without ScreenInfo: the viewer asks for everything.
  screen_host_->Dirty().MarkWholeScreen();
  screen_host_->EncodePass(0);
  const std::string last = Png(kImages[std::size(kImages) - 1].name);
  ASSERT_TRUE(viewer_.Output().WaitForLine("snapshot " + last, kWaitMs)) << Story();
  engine_->NetworkStop(false);
  ASSERT_EQ(viewer_.WaitForExit(kWaitMs), 0) << Story();

  EXPECT_EQ(viewer_.Output().StartingWith("screen-refresh-requested").size(), 1u) << Story();
  std::lock_guard<std::mutex> hold(expected_lock_);
  ASSERT_EQ(expected_.size(), std::size(kImages)) << Story();
  const std::string size = " " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + " ";
  const std::string owner = std::to_string(engine_->OwnId());
  for (std::size_t i = 0; i < std::size(kImages); ++i) {
    SCOPED_TRACE(kImages[i].name);
    const std::string snapshot = "snapshot " + Png(kImages[i].name) + " " + owner + size;
    EXPECT_EQ(viewer_.Output().CountExact(snapshot + std::to_string(kImages[i].depth)), 1) << Story();
    EXPECT_EQ(ReadWholeFile(Png(kImages[i].name)), expected_[i]);
  }
  EXPECT_EQ(viewer_.Output().CountExact("screen-open " + owner + size + "8"), 4) << Story();
  EXPECT_EQ(ReadWholeFile(Png("exit")), expected_.back()) << "--snapshot-at-exit";
}

}  // namespace
}  // namespace orv
