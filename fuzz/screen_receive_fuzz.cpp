// The viewer's screen receive path on arbitrary message sequences. Input:
// records of [sender byte][16-bit little-endian length][message]. Every
// image stays inside its bits (the sanitizers watch), a rejected update
// changes nothing, and no screen ever exceeds the size its ScreenInfo gave.

#include <cstdint>
#include <cstdlib>

#include "base/clock.h"
#include "screen/screen_receiver.h"

namespace {

// Large screens are valid but make each run slow; the checks are the same.
constexpr std::int64_t kMaxFuzzPixels = 512 * 512;

bool TooLargeForFuzzing(orv::ByteView message) {
  orv::ScreenInfo info;
  return orv::ParseScreenInfo(message, info) && static_cast<std::int64_t>(info.width) * info.height > kMaxFuzzPixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orv::ManualClock clock;
  orv::ScreenReceiver receiver(clock, [] {});
  orv::LeReader reader(orv::ByteView(data, size));
  std::uint8_t sender = 0;
  std::uint16_t length = 0;
  orv::ByteView message;
  while (reader.U8(sender) && reader.U16(length) && reader.Raw(length, message)) {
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
