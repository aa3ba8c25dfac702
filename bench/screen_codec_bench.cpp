// Our screen codec against libvncserver's ZRLE encoder over the same fixed
// frame sequences (screen_scenes.h: text windows, a spreadsheet, a
// gradient, a photo, typing, scrolling, a window drag), in every depth the
// product uses. Per update it measures, on the calling thread's CPU clock:
//   ours   the host path of ScreenHost::EncodePass from the captured frame
//          (grab of the dirty bands, conversion, row coding, compression,
//          the flush rule) to the finished ScreenUpdate messages;
//   zrle   one framebuffer update with the same rectangles (the dirty list's
//          after alignment and merging), each coded with
//          rfbSendRectEncodingZRLE: pixel translation, tiles, zlib;
//   decode our viewer (ScreenReceiver) applying the messages.
// Bytes are whole messages: our ScreenUpdates (header and payload), ZRLE's
// framebuffer-update header and rectangles. Each scene starts with a
// whole-screen update against black, reported on its own line.
// Every update is checked: the viewer's image must equal the frame converted
// independently, and the scene's rectangles must hold every changed pixel.
//
// Usage: screen_codec_bench [--width N] [--height N] [--updates N]
//                           [--repeat N] [--throughput BYTES_PER_SECOND]
// The best of --repeat runs counts. Our depths 4 and 8 are compared with
// ZRLE at 8 bits per pixel, depth 16 with ZRLE at 16 (5-5-5).

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/clock.h"
#include "screen/colour_convert.h"
#include "screen/screen_host.h"
#include "screen/screen_receiver.h"
#include "screen/synthetic_screen.h"
#include "screen_scenes.h"
#include "zrle_peer.h"

namespace orv::bench {
namespace {

constexpr std::int32_t kOwner = 1;
constexpr int kDepths[] = {4, 8, 16};

struct Options {
  int width = 1920;
  int height = 1080;
  int updates = 24;
  int repeat = 3;
  std::int64_t throughput = 10'000'000;  // a fast link: every update goes as zlib
};

double ThreadCpuUs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// Sums over the updates of one run.
struct Figures {
  double cpu_us = 0;
  double decode_us = 0;
  std::uint64_t bytes = 0;
  int updates = 0;
  void Add(double cpu, double decode, std::uint64_t more) {
    cpu_us += cpu, decode_us += decode, bytes += more, ++updates;
  }
  void KeepFaster(const Figures& other) {
    cpu_us = std::min(cpu_us, other.cpu_us);
    decode_us = std::min(decode_us, other.decode_us);
  }
};

struct Result {
  Figures first;    // the whole-screen update
  Figures updates;  // the scene's updates
};

// The host's screen is the scene's current frame; its messages are kept
// for the viewer.
class ServedScreen : public FrameGrabber, public ScreenMessageSink {
 public:
  void GrabBand(const ScreenRect& band, DibImage& frame32) override { CopyBand32(*current, band, frame32); }
  bool SendScreenMessage(ByteView message) override {
    messages.emplace_back(message.begin(), message.end());
    return true;
  }
  const DibImage* current = nullptr;
  std::vector<Bytes> messages;
};

Palette HostPalette() { return BuiltInPalette(std::array<std::uint32_t, kSystemColourSlots>{}); }

DibImage Converted(const DibImage& frame32, int depth) {
  DibImage out(frame32.width, frame32.height, depth);
  const ScreenRect whole{0, 0, frame32.width - 1, frame32.height - 1};
  if (depth == 4) {
    static const SixteenColourMap map;
    ConvertBandTo4(frame32, whole, map, out);
  } else if (depth == 16) {
    ConvertBandTo16(frame32, whole, out);
  } else {
    static const NearestColourTable table(HostPalette());
    ConvertBandTo8(frame32, whole, table, out);
  }
  return out;
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "screen_codec_bench: %s\n", what.c_str());
  std::exit(1);
}

// Every pixel that differs between two frames must lie in a rectangle.
void CheckRects(const DibImage& before, const DibImage& after, const std::vector<ScreenRect>& rects,
                std::string_view scene) {
  for (int y = 0; y < after.height; ++y) {
    const int row = after.DibRow(y);
    for (int x = 0; x < after.width; ++x) {
      if (std::memcmp(before.Row(row) + x * 4, after.Row(row) + x * 4, 4) == 0) continue;
      const bool covered = std::any_of(rects.begin(), rects.end(), [&](const ScreenRect& r) {
        return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
      });
      if (!covered) Fail(std::string(scene) + ": a changed pixel lies outside the update's rectangles");
    }
  }
}

// Our host and viewer over the scene. With `rects` given, the dirty list's
// rectangles of each update (the first one included) are stored in it and
// the viewer's image is checked after every update.
Result RunOurs(const Scene& scene, int depth, std::int64_t throughput, std::vector<std::vector<ScreenRect>>* rects) {
  ScreenInfo info;
  info.owner = kOwner;
  info.width = static_cast<std::int16_t>(scene.first.width);
  info.height = static_cast<std::int16_t>(scene.first.height);
  info.depth = depth;
  info.palette = HostPalette();
  ServedScreen served;
  ScreenHost host(info, served, served, {});
  ManualClock clock;
  ScreenReceiver viewer(clock, [] {});
  host.SendScreenInfo();
  viewer.OnScreenMessage(kOwner, served.messages.at(0));
  served.messages.clear();

  auto update = [&](const DibImage& frame, Figures& into) {
    served.current = &frame;
    if (rects) rects->push_back(host.Dirty().Rects());
    const double start = ThreadCpuUs();
    host.EncodePass(throughput);
    const double encoded = ThreadCpuUs();
    std::uint64_t bytes = 0;
    for (const Bytes& message : served.messages) {
      viewer.OnScreenMessage(kOwner, message);
      bytes += message.size();
    }
    into.Add(encoded - start, ThreadCpuUs() - encoded, bytes);
    served.messages.clear();
    if (rects) {
      const ViewerScreen* screen = viewer.Screen(kOwner);
      const DibImage& shown = depth == 4 ? screen->image4 : depth == 16 ? screen->image16 : screen->image8;
      if (shown.bits != Converted(frame, depth).bits) Fail("the viewer's image differs from the host's screen");
    }
  };
  Result result;
  host.Dirty().MarkWholeScreen();
  update(scene.first, result.first);
  for (const SceneUpdate& next : scene.updates) {
    for (const ScreenRect& rect : next.changed) host.Dirty().Add(rect);
    update(next.frame, result.updates);
  }
  return result;
}

// libvncserver's ZRLE over the same frames and rectangles.
Result RunZrle(const Scene& scene, int depth, const std::vector<std::vector<ScreenRect>>& rects) {
  ZrlePeer peer(scene.first.width, scene.first.height, depth == 16 ? 16 : 8);
  if (!peer.Ok()) Fail("libvncserver's client could not be set up");
  auto update = [&](const DibImage& frame, const std::vector<ScreenRect>& changed, Figures& into) {
    peer.Show(frame);
    const std::uint64_t before = peer.BytesWritten();
    const double start = ThreadCpuUs();
    const bool encoded = peer.EncodeUpdate(changed);
    const double cpu = ThreadCpuUs() - start;
    if (!encoded || !peer.Flush()) Fail("libvncserver's ZRLE encoder failed");
    into.Add(cpu, 0, peer.BytesWritten() - before);
  };
  Result result;
  update(scene.first, rects.at(0), result.first);
  for (std::size_t i = 0; i < scene.updates.size(); ++i) {
    update(scene.updates[i].frame, rects.at(i + 1), result.updates);
  }
  return result;
}

struct Row {
  SceneKind kind;
  int depth;
  Result ours;
  Result zrle;
  double changed_pixels = 0;  // per update, over the merged rectangles
};

Row Measure(const Scene& scene, SceneKind kind, int depth, const Options& options) {
  Row row{kind, depth, {}, {}, 0};
  std::vector<std::vector<ScreenRect>> rects;
  for (int run = 0; run < options.repeat; ++run) {
    const Result ours = RunOurs(scene, depth, options.throughput, run == 0 ? &rects : nullptr);
    const Result zrle = RunZrle(scene, depth, rects);
    if (run == 0) {
      row.ours = ours;
      row.zrle = zrle;
      continue;
    }
    if (ours.updates.bytes != row.ours.updates.bytes || zrle.updates.bytes != row.zrle.updates.bytes) {
      Fail("a repeated run produced other bytes");
    }
    row.ours.first.KeepFaster(ours.first);
    row.ours.updates.KeepFaster(ours.updates);
    row.zrle.first.KeepFaster(zrle.first);
    row.zrle.updates.KeepFaster(zrle.updates);
  }
  for (std::size_t i = 1; i < rects.size(); ++i) {
    for (const ScreenRect& r : rects[i])
      row.changed_pixels += static_cast<double>(r.right - r.left + 1) * (r.bottom - r.top + 1);
  }
  row.changed_pixels /= std::max<std::size_t>(1, rects.size() - 1);
  return row;
}

void PrintLine(const char* label, int updates, double pixels, const Figures& ours, const Figures& zrle,
               double frame_pixels) {
  const double n = std::max(1, updates);
  std::printf("%-16s %4d %9.0f %10.1f %10.1f %6.2f %11.0f %11.0f %6.2f %9.0f\n", label, updates, pixels,
              ours.cpu_us / n, zrle.cpu_us / n, ours.cpu_us / zrle.cpu_us, static_cast<double>(ours.bytes) / n,
              static_cast<double>(zrle.bytes) / n, static_cast<double>(ours.bytes) / static_cast<double>(zrle.bytes),
              ours.updates * frame_pixels / ours.decode_us);
}

void Sum(Figures& total, const Figures& more) {
  total.cpu_us += more.cpu_us;
  total.decode_us += more.decode_us;
  total.bytes += more.bytes;
  total.updates += more.updates;
}

void PrintDepth(int depth, const std::vector<Row>& rows, const Options& options, Figures (&totals)[4]) {
  const double frame_pixels = static_cast<double>(options.width) * options.height;
  std::printf("\ndepth %d (ours) vs ZRLE at %d bits per pixel\n", depth, depth == 16 ? 16 : 8);
  std::printf("%-16s %4s %9s %10s %10s %6s %11s %11s %6s %9s\n", "scene", "upd", "px/upd", "ours us", "zrle us",
              "cpu x", "ours B", "zrle B", "B x", "dec Mpx/s");
  Figures ours, zrle, ours_first, zrle_first;
  for (const Row& row : rows) {
    if (row.depth != depth) continue;
    PrintLine(std::string(SceneName(row.kind)).c_str(), row.ours.updates.updates, row.changed_pixels, row.ours.updates,
              row.zrle.updates, frame_pixels);
    Sum(ours, row.ours.updates);
    Sum(zrle, row.zrle.updates);
    Sum(ours_first, row.ours.first);
    Sum(zrle_first, row.zrle.first);
  }
  PrintLine("all updates", ours.updates, 0, ours, zrle, frame_pixels);
  PrintLine("whole screens", ours_first.updates, frame_pixels, ours_first, zrle_first, frame_pixels);
  for (int i = 0; i < 4; ++i) Sum(totals[i], i == 0 ? ours : i == 1 ? zrle : i == 2 ? ours_first : zrle_first);
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const long long value = std::atoll(argv[i + 1]);
    if (name == "--width")
      options.width = static_cast<int>(value);
    else if (name == "--height")
      options.height = static_cast<int>(value);
    else if (name == "--updates")
      options.updates = static_cast<int>(value);
    else if (name == "--repeat")
      options.repeat = static_cast<int>(value);
    else if (name == "--throughput")
      options.throughput = value;
    else
      return false;
  }
  return argc % 2 == 1 && options.width >= 320 && options.height >= 240 && options.width <= kMaxScreenSide &&
         options.height <= kMaxScreenSide && options.updates > 0 && options.repeat > 0;
}

}  // namespace
}  // namespace orv::bench

int main(int argc, char** argv) {
  using namespace orv::bench;
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: %s [--width N] [--height N] [--updates N] [--repeat N] [--throughput B/s]\n", argv[0]);
    return 2;
  }
  std::printf(
      "screen %dx%d, %d updates a scene, best of %d runs, link estimate %lld B/s; "
      "times are CPU microseconds per update\n",
      options.width, options.height, options.updates, options.repeat, static_cast<long long>(options.throughput));
  std::vector<Row> rows;
  for (const SceneKind kind : kAllScenes) {
    const Scene scene = MakeScene(kind, options.width, options.height, options.updates);
    const orv::DibImage* before = &scene.first;
    for (const SceneUpdate& update : scene.updates) {
      CheckRects(*before, update.frame, update.changed, SceneName(kind));
      before = &update.frame;
    }
    for (const int depth : kDepths) rows.push_back(Measure(scene, kind, depth, options));
  }
  Figures totals[4];  // ours, zrle, ours' whole screens, zrle's whole screens
  for (const int depth : kDepths) PrintDepth(depth, rows, options, totals);
  const double frame_pixels = static_cast<double>(options.width) * options.height;
  std::printf("\nratio host_cpu ours/zrle (all updates, all depths) %.3f   target <= 1.5\n",
              totals[0].cpu_us / totals[1].cpu_us);
  std::printf("ratio bytes ours/zrle (all updates, all depths) %.3f\n",
              static_cast<double>(totals[0].bytes) / static_cast<double>(totals[1].bytes));
  std::printf("ratio host_cpu ours/zrle (whole screens) %.3f, bytes %.3f\n", totals[2].cpu_us / totals[3].cpu_us,
              static_cast<double>(totals[2].bytes) / static_cast<double>(totals[3].bytes));
  std::printf("decode frame-equivalent Mpx/s (all updates, all depths) %.0f   target >= 2000\n",
              totals[0].updates * frame_pixels / totals[0].decode_us);
  return 0;
}
