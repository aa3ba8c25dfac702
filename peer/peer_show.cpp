/*
 * Shows a synthetic screen the way a participant would. PeerShow owns a SyntheticScreen, a
 * ScreenHost built from a ScreenInfo with its own id and a fixed palette, and, after Start, a
 * CaptureWorker that is handed this object. Change steps the frame, marks the changed rectangles
 * dirty in the host and wakes the worker. GrabBand and EncodePass give the worker the frame bands
 * and the host's encoding pass, and screen messages leave through the session engine's frames.
 * frame_lock_ guards the synthetic frame across Change, GrabBand and ExpectedPicture.
 */
#include "peer_show.h"

#include <array>

#include "base/clock.h"
#include "screen/colour_tables.h"
#include "session/dispatcher.h"
#include "view/zoom_scaler.h"

namespace orv {

namespace {

// Start waits at most this many milliseconds for the worker to report it has started.
constexpr std::uint32_t kStartWaitMs = 30'000;

}  // namespace

// Converts the 24-bit RGB picture to a 32-bit DIB, lets ZoomScaler scale it, and reads the result
// back as RGB. It returns false when the scaler refuses the sizes or the scale pass fails. In that
// case `zoomed` is left unchanged.
bool ZoomPicture(const RgbImage& picture, int width, int height, RgbImage& zoomed) {
  ZoomScaler scaler;
  if (!scaler.Prepare(picture.width, picture.height, width, height)) return false;
  DibImage source(picture.width, picture.height, 32);
  const std::uint8_t* in = picture.pixels.data();
  for (int y = 0; y < picture.height; ++y) {
    // DibRow maps a top-first row y to its stored row, so the picture's top row stays on top.
    std::uint8_t* out = source.Row(source.DibRow(y));
    for (int x = 0; x < picture.width; ++x, in += 3, out += 4) {
      // The DIB stores blue, green and red in that order, so the channels are swapped. The fourth
      // byte is not written.
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  }
  DibImage target(width, height, 32);
  if (!scaler.Scale(source, target, {0, 0, width, height})) return false;
  zoomed.width = width;
  zoomed.height = height;
  // The buffer is sized in size_t to avoid int overflow, holding width * height * 3 bytes. For
  // example, 1024 x 768 gives 2359296 bytes.
  zoomed.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0);
  std::uint8_t* out = zoomed.pixels.data();
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = target.Row(target.DibRow(y));
    for (int x = 0; x < width; ++x, out += 3, row += 4) {
      out[0] = row[2];
      out[1] = row[1];
      out[2] = row[0];
    }
  }
  return true;
}

Palette PeerShowPalette() {
  std::array<std::uint32_t, kSystemColourSlots> system{};
  // Each system slot gets a distinct colour, slot i holding 0x010203 * (i + 7). Slot 0 is 0x070E15
  // and slot 1 is 0x081018.
  for (std::size_t i = 0; i < system.size(); ++i) system[i] = 0x010203u * static_cast<std::uint32_t>(i + 7);
  return BuiltInPalette(system);
}

PeerShow::PeerShow(SessionEngine& engine, int width, int height, std::uint32_t seed, int depth)
    : engine_(engine), palette_(PeerShowPalette()), screen_(width, height, seed) {
  ScreenInfo info;
  info.owner = engine.OwnId();
  info.width = static_cast<std::int16_t>(width);
  info.height = static_cast<std::int16_t>(height);
  info.depth = depth;
  info.palette = palette_;
  // The host's change callback wakes the worker only while one exists. Before Start or after Stop
  // it does nothing.
  host_ = std::make_unique<ScreenHost>(info, *this, *this, [this] {
    if (worker_) worker_->SignalChanges();
  });
}

PeerShow::~PeerShow() { Stop(); }

// A second Start while a worker exists returns true at once, without waiting again.
bool PeerShow::Start() {
  if (worker_) return true;
  worker_ = std::make_unique<CaptureWorker>(SystemClock(), *this, started_);
  worker_->Start();
  return started_.Wait(kStartWaitMs);
}

// As a showing program does when it stops: its viewers close the screen.
void PeerShow::Stop() {
  // Does nothing when not started, so the destructor's call after an explicit Stop sends no second
  // ScreenClosed.
  if (!worker_) return;
  worker_->Stop();
  worker_.reset();
  // ScreenClosed is sent only after the worker is stopped and destroyed, so no later update from
  // it can follow the close.
  SendScreenMessage(SerializeScreenClosed(engine_.OwnId()));
}

bool PeerShow::ScreenOption(std::int32_t code) {
  const int depth = CaptureDepthForCommand(code);
  // Code 9 is accepted even though CaptureDepthForCommand gives no depth for it. Every other code
  // needs a depth of 0 or more. Either way the call fails when the worker is not running.
  if ((code != 9 && depth < 0) || !worker_) return false;
  if (code == 9) {
    host_->ResyncScreens(worker_->State());
  } else {
    host_->SetCaptureDepth(depth, worker_->State());
  }
  return true;
}

std::size_t PeerShow::Change(int steps) {
  std::size_t changed = 0;
  // Each step holds frame_lock_ only while the frame changes. The rectangles are passed to the
  // host's dirty set outside the lock.
  for (int i = 0; i < steps; ++i) {
    std::vector<ScreenRect> rects;
    {
      std::lock_guard<std::mutex> lock(frame_lock_);
      rects = screen_.Step();
    }
    for (const ScreenRect& rect : rects) host_->Dirty().Add(rect);
    changed += rects.size();
  }
  // The worker is woken once after all steps, not once per step. With steps of 0 or less nothing
  // changes, but the worker is still signalled.
  if (worker_) worker_->SignalChanges();
  // The return is the count of rectangles over all steps, not of steps or pixels.
  return changed;
}

RgbImage PeerShow::ExpectedPicture() const {
  std::lock_guard<std::mutex> lock(frame_lock_);
  // Applies the host's current depth, so the result changes after a depth command has gone through
  // ScreenOption.
  return ConvertLikeHost(ImageToRgb(screen_.Frame(), palette_), host_->Depth(), palette_);
}

bool PeerShow::SendScreenMessage(ByteView message) {
  return engine_.Frames().SendProtocolMessage(kMessageScreen, message, 0);
}

void PeerShow::GrabBand(const ScreenRect& band, DibImage& frame32) {
  // The lock keeps Change from stepping the frame while a band is copied.
  std::lock_guard<std::mutex> lock(frame_lock_);
  CopyBand32(screen_.Frame(), band, frame32);
}

// The host's pass is given the engine window's throughput.
bool PeerShow::EncodePass() { return host_->EncodePass(engine_.Frames().Window().Throughput()); }

}  // namespace orv
