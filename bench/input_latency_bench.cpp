// Remote input's latency on the native path: a viewing engine writes a key
// event, the real orv-relay on loopback carries it, the showing engine's
// frame layer and dispatcher hand it to HostInput, whose decision ends in
// the injector's call. Reported per batch of events: p50 and p99 in
// microseconds from the write to the injection call. The platform's own
// injection (SendInput and the 1 ms pause after each event on Windows) is
// not part of this path.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/session_engine.h"
#include "base/clock.h"
#include "base/event.h"
#include "child_process.h"
#include "collab/control_commands.h"
#include "net/stream_socket.h"
#include "net/transfer_log.h"
#include "test_engine_host.h"
#include "view/host_input.h"
#include "wire/payload_coding.h"

namespace orv {
namespace {

constexpr std::uint32_t kSession = 45291;
constexpr std::uint32_t kWaitMs = 5'000;

// Notes when the decision reached the desktop.
class TimingInjector final : public InputInjector {
 public:
  Event injected{ResetMode::kAuto};
  std::atomic<std::int64_t> at_us{0};

  VirtualScreen Screen() override { return {0, 0, 1024, 768}; }
  ScreenPoint PointerPosition() override { return {}; }
  std::uint16_t KeyOfScanCode(std::uint16_t, bool) override { return 0x41; }
  std::uint16_t ScanCodeOfKey(std::uint16_t) override { return 0x1E; }
  bool PointHidden(ScreenPoint) override { return false; }
  bool ForegroundRefusesKeys() override { return false; }
  void MovePointer(ScreenPoint) override { Note(); }
  void SendButtons(std::uint32_t, std::int32_t) override { Note(); }
  void SendKey(const KeyInput&) override { Note(); }
  void ToggleNumLock() override {}
  void PauseAfterEvent() override {}
  void MoveNameTag(std::uint8_t, ScreenPoint, bool) override {}
  void PressKeys(std::int32_t) override {}
  void SecureAttention() override {}
  void StartTaskManager() override {}
  void ShowDesktop(bool) override {}

 private:
  void Note() {
    at_us = SystemClock().NowUs();
    injected.Set();
  }
};

// A capture that runs and ignores its hints.
class RunningCapture final : public ScreenCapture {
 public:
  bool StartCapture() override { return true; }
  void StopCapture() override {}
  bool RequestCaptureState(CaptureState) override { return true; }
  CaptureState State() const override { return CaptureState::kRunning; }
  bool WorkstationLocked() const override { return false; }
  Event& WorkerStartedEvent() override { return started_; }
  void StartWindowEvents() override {}
  void StopWindowEvents() override {}
  bool OnControlCommand(std::int32_t) override { return false; }
  bool InvalidateWindowAt(int, int) override { return true; }
  void InvalidateFocusArea() override {}
  bool IsPixelChanged(int, int) override { return false; }
  int CurrentDepth() const override { return 0; }
  bool CopyCurrentImage(DibImage&) override { return false; }
  void RefreshAllScreens() override {}
  void SignalScreenChanges() override {}
  void OnWindowEvent(void*) override {}

 private:
  Event started_{ResetMode::kManual};
};

// The relay, a viewing engine that created the session and a showing engine
// that joined it and was given the showing role.
class LatencySession {
 public:
  bool Start(std::string& error) {
    if (!relay_.Start(ORV_RELAY_PATH, {"--address", "127.0.0.1", "--direct-port", "0", "--http-port", "0"}, error)) {
      return false;
    }
    const std::optional<std::string> line = relay_.Output().WaitForLine("direct port ", 20'000);
    if (!line) {
      error = "the relay did not start";
      return false;
    }
    EngineOptions options;
    options.relay_host1 = options.relay_host2 = "127.0.0.1";
    options.direct_port = static_cast<std::uint16_t>(std::stoi(line->substr(line->find("direct port ") + 12)));
    sockets_ = MakeSocketApi();
    shower_host_.start_loop_on_assign = true;
    shower_host_.remote_input = [this](ByteView data, std::uint8_t sender) {
      input_.OnInput(data, sender);
      return -1;
    };
    viewer_ = std::make_unique<SessionEngine>(viewer_host_, viewer_host_, *sockets_, codec_, ProcessTransferLog(),
                                              SystemClock(), options);
    shower_ = std::make_unique<SessionEngine>(shower_host_, shower_host_, *sockets_, codec_, ProcessTransferLog(),
                                              SystemClock(), options);
    viewer_->Client().SetCredentials("", "viewer");
    shower_->Client().SetCredentials("", "shower");
    if (!viewer_->NetworkStart() || !viewer_->CreateSession(kSession, error) || !viewer_->StartRelayChannels()) {
      error = "the viewer could not create the session " + error;
      return false;
    }
    if (!shower_->NetworkStart() || shower_->JoinSession(static_cast<std::int32_t>(kSession)) != kJoinJoined ||
        !shower_->StartRelayChannels()) {
      error = "the shower could not join";
      return false;
    }
    if (!viewer_->Commands().SendControlCommand(kAssignShowRole, shower_->OwnId(), 0)) {
      error = "the shower did not take the showing role";
      return false;
    }
    input_.SetCapture(&capture_);
    return true;
  }

  void Stop() {
    input_.SetCapture(nullptr);
    if (shower_) shower_->NetworkStop(false);
    if (viewer_) viewer_->NetworkStop(true);
    shower_.reset();
    viewer_.reset();
  }

  // One key event from the viewer to its injection; -1 when it did not come.
  std::int64_t KeyLatencyUs(bool up) {
    const Bytes event = EncodeKeyInput({0x41, 0x1E, up ? kKeyUp : 0u});
    const std::int64_t sent_us = SystemClock().NowUs();
    viewer_->Frames().SendProtocolMessage(kMessageRemoteInput, event, static_cast<std::uint8_t>(shower_->OwnId()));
    if (!injector_.injected.Wait(kWaitMs)) return -1;
    return injector_.at_us.load() - sent_us;
  }

 private:
  ChildProcess relay_;
  std::unique_ptr<SocketApi> sockets_;
  PayloadCodec codec_;
  TestEngineHost viewer_host_;
  TestEngineHost shower_host_;
  std::unique_ptr<SessionEngine> viewer_;
  std::unique_ptr<SessionEngine> shower_;
  std::atomic<std::int32_t> controller_{kControlEverybody};
  TimingInjector injector_;
  RunningCapture capture_;
  HostInput input_{injector_, HostInputSetup{.controller = &controller_, .role = [] { return 1; }}};
};

void BM_RemoteInputThroughRelay(benchmark::State& state) {
  LatencySession session;
  std::string error;
  if (!session.Start(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<std::int64_t> samples;
  bool up = false;
  for (auto _ : state) {
    const std::int64_t us = session.KeyLatencyUs(up);
    up = !up;
    if (us < 0) {
      state.SkipWithError("an event was not injected");
      break;
    }
    samples.push_back(us);
  }
  session.Stop();
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  const auto at = [&](double q) {
    return static_cast<double>(samples[static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1))]);
  };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
  state.counters["max_us"] = static_cast<double>(samples.back());
}
BENCHMARK(BM_RemoteInputThroughRelay)->Iterations(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace orv
