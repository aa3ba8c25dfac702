// The screen codec over a fixed synthetic sequence (1920 x 1080, fixed
// seeds: text windows, a spreadsheet grid, a gradient, a photo area, typing,
// scrolling, a window drag). Per depth:
//   BM_HostUpdate   host time from captured pixels to sent payload, per
//                   update of the sequence; counters: payload bytes per update
//   BM_HostFullScreen  a whole-screen pass against a black previous frame
//   BM_ViewerDecode    the viewer applying a whole-screen update; items are
//                   pixels
//   BM_ViewerUpdates   the viewer applying the sequence's updates; items are
//                   whole-frame pixels, the frame-equivalent rate

#include <benchmark/benchmark.h>

#include "base/clock.h"
#include "screen/screen_encoder.h"
#include "screen/screen_receiver.h"
#include "screen/synthetic_screen.h"

namespace orv {
namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr std::int32_t kOwner = 1;

class Count : public ScreenMessageSink {
 public:
  bool SendScreenMessage(ByteView message) override {
    bytes += message.size();
    last.assign(message.begin(), message.end());
    return true;
  }
  std::size_t bytes = 0;
  Bytes last;
};

// The viewer learns of the host's screen, as from its ScreenInfo.
void OpenScreen(ScreenReceiver& receiver, int depth) {
  ScreenInfo info;
  info.owner = kOwner;
  info.width = kWidth;
  info.height = kHeight;
  info.depth = depth;
  receiver.OnScreenMessage(kOwner, SerializeScreenInfo(info));
}

Palette HostPalette() { return BuiltInPalette(std::array<std::uint32_t, kSystemColourSlots>{}); }

void BM_HostUpdate(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  SyntheticScreen screen(kWidth, kHeight, 1);
  ScreenEncoder encoder(kOwner, kWidth, kHeight, HostPalette());
  DirtyList dirty(kWidth, kHeight, 0, 0);
  Count sink;
  dirty.MarkWholeScreen();
  encoder.EncodePass(screen.Frame(), dirty.TakeBands(), depth, 0, sink);
  sink.bytes = 0;
  std::int64_t updates = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (const ScreenRect& rect : screen.Step()) dirty.Add(rect);
    const std::vector<ScreenRect> bands = dirty.TakeBands();
    state.ResumeTiming();
    encoder.EncodePass(screen.Frame(), bands, depth, state.range(1), sink);
    ++updates;
  }
  state.counters["bytes_per_update"] =
      static_cast<double>(sink.bytes) / static_cast<double>(std::max<std::int64_t>(1, updates));
}

void BM_HostFullScreen(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  SyntheticScreen screen(kWidth, kHeight, 1);
  ScreenEncoder encoder(kOwner, kWidth, kHeight, HostPalette());
  Count sink;
  const std::vector<ScreenRect> bands = SplitIntoBands({{0, 0, kWidth - 1, kHeight - 1}});
  for (auto _ : state) {
    state.PauseTiming();
    encoder.ResetPrevious();
    sink.bytes = 0;
    state.ResumeTiming();
    encoder.EncodePass(screen.Frame(), bands, depth, 0, sink);
  }
  state.counters["bytes"] = static_cast<double>(sink.bytes);
}

void BM_ViewerDecode(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  SyntheticScreen screen(kWidth, kHeight, 1);
  ScreenEncoder encoder(kOwner, kWidth, kHeight, HostPalette());
  // One message holding the whole screen: flushing only at the end.
  Count sink;
  encoder.EncodePass(screen.Frame(), std::vector<ScreenRect>{{0, 0, kWidth - 1, kHeight - 1}}, depth, 1ll << 40, sink);
  ManualClock clock;
  ScreenReceiver receiver(clock, [] {});
  OpenScreen(receiver, depth);
  for (auto _ : state) {
    benchmark::DoNotOptimize(receiver.OnScreenMessage(kOwner, sink.last));
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
  state.counters["message_bytes"] = static_cast<double>(sink.last.size());
}

// The updates of the sequence, applied in turn; items are whole frames'
// pixels, so items/s is the frame-equivalent rate of typical updates.
void BM_ViewerUpdates(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  SyntheticScreen screen(kWidth, kHeight, 1);
  ScreenEncoder encoder(kOwner, kWidth, kHeight, HostPalette());
  DirtyList dirty(kWidth, kHeight, 0, 0);
  std::vector<Bytes> updates;
  class Keep : public ScreenMessageSink {
   public:
    explicit Keep(std::vector<Bytes>& out) : out_(out) {}
    bool SendScreenMessage(ByteView message) override {
      out_.emplace_back(message.begin(), message.end());
      return true;
    }

   private:
    std::vector<Bytes>& out_;
  } keep(updates);
  dirty.MarkWholeScreen();
  encoder.EncodePass(screen.Frame(), dirty.TakeBands(), depth, 0, keep);
  updates.clear();
  for (int step = 0; step < 32; ++step) {
    for (const ScreenRect& rect : screen.Step()) dirty.Add(rect);
    encoder.EncodePass(screen.Frame(), dirty.TakeBands(), depth, state.range(1), keep);
  }
  ManualClock clock;
  ScreenReceiver receiver(clock, [] {});
  OpenScreen(receiver, depth);
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(receiver.OnScreenMessage(kOwner, updates[next]));
    next = (next + 1) % updates.size();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// Second argument: the link's throughput estimate in bytes per second
// (0: a slow link, where bulky updates go through the block compressor).
BENCHMARK(BM_HostUpdate)->ArgsProduct({{4, 8, 16}, {0, 10'000'000}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostFullScreen)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerDecode)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerUpdates)->ArgsProduct({{4, 8, 16}, {0, 10'000'000}})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orv
