// The viewer's screen receive path on arbitrary message sequences. Input:
// records of [sender byte][form byte][16-bit little-endian length][body].
// The form says what the body is:
//   0  a whole screen message, as it came off the wire;
//   1  a ScreenInfo in brief: [owner][16-bit width][16-bit height][depth
//      selector], serialised here, so that the fuzzer need not write 6,856
//      bytes to open a screen;
//   2  a ScreenUpdate: [owner][block stream], zlib-compressed here;
//   3  the same, block-compressed here.
// Compressing inside the target lets the fuzzer work on the plain block
// stream, so that its changes reach the block checks and the row decoder
// instead of dying in the decompressor. Every image stays inside its bits
// (the sanitizers watch), and every repaint area lies inside its screen.

#include <cstdint>
#include <cstdlib>

#include "base/clock.h"
#include "screen/screen_receiver.h"
#include "wire/compression.h"

namespace {

// Screens may be far above 512 x 512 and up to the widest side a ScreenInfo
// may give; the pixel count is held down so that one run stays quick and
// seventeen open screens stay within the fuzzer's memory limit.
constexpr std::int64_t kMaxFuzzPixels = 2 * 1024 * 1024;

enum class Form : std::uint8_t { kRaw = 0, kInfo = 1, kZlibUpdate = 2, kBlockUpdate = 3 };

bool TooLargeForFuzzing(orv::ByteView message) {
  orv::ScreenInfo info;
  return orv::ParseScreenInfo(message, info) && static_cast<std::int64_t>(info.width) * info.height > kMaxFuzzPixels;
}

orv::Bytes BriefInfo(orv::ByteView body) {
  orv::LeReader reader(body);
  std::uint8_t owner = 0, selector = 0;
  std::uint16_t width = 0, height = 0;
  if (!reader.U8(owner) || !reader.U16(width) || !reader.U16(height) || !reader.U8(selector)) return {};
  static constexpr int kDepths[4] = {4, 8, 16, 24};  // 24 must be refused
  orv::ScreenInfo info;
  info.owner = owner;
  info.width = static_cast<std::int16_t>(width);
  info.height = static_cast<std::int16_t>(height);
  info.depth = kDepths[selector % 4];
  return orv::SerializeScreenInfo(info);
}

orv::Bytes CompressedUpdate(orv::ByteView body, orv::PayloadKind kind) {
  if (body.empty()) return {};
  const orv::ByteView plain = body.subspan(1);
  orv::Bytes packed;
  if (kind == orv::PayloadKind::kZlib) {
    if (!orv::ZlibCompress(plain, packed)) return {};
  } else {
    packed.resize(orv::BlockCompressBound(plain.size()));
    const std::int32_t n = orv::BlockCompress(plain, packed);
    if (n < 0) return {};
    packed.resize(static_cast<std::size_t>(n));
  }
  return orv::SerializeScreenUpdate(kind, body[0], packed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orv::ManualClock clock;
  orv::ScreenReceiver receiver(clock, [] {});
  orv::LeReader reader(orv::ByteView(data, size));
  std::uint8_t sender = 0, form = 0;
  std::uint16_t length = 0;
  orv::ByteView body;
  while (reader.U8(sender) && reader.U8(form) && reader.U16(length) && reader.Raw(length, body)) {
    orv::Bytes built;
    orv::ByteView message = body;
    switch (static_cast<Form>(form % 4)) {
      case Form::kRaw:
        break;
      case Form::kInfo:
        built = BriefInfo(body);
        message = built;
        break;
      case Form::kZlibUpdate:
        built = CompressedUpdate(body, orv::PayloadKind::kZlib);
        message = built;
        break;
      case Form::kBlockUpdate:
        built = CompressedUpdate(body, orv::PayloadKind::kBlock);
        message = built;
        break;
    }
    if (TooLargeForFuzzing(message)) continue;
    const orv::ScreenOutcome outcome = receiver.OnScreenMessage(sender, message);
    const orv::ViewerScreen* screen = receiver.Screen(outcome.owner);
    if (outcome.event == orv::ScreenEvent::kUpdated && screen != nullptr) {
      const orv::ScreenRect& r = outcome.repaint;
      if (r.left < 0 || r.top < 0 || r.right > screen->info.width + 1 || r.bottom > screen->info.height) std::abort();
    }
    clock.Advance(3000);
  }
  return 0;
}
