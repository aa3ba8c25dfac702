#pragma once
// The viewer's receive path: keeps one screen per showing participant (slots
// 0..16, by owner id) and applies ScreenInfo, ScreenUpdate and ScreenClosed
// to them. Nothing in a message is trusted: every message that names another
// owner than its sender is dropped, so is a ScreenInfo that fails its checks,
// is larger than kMaxViewerWidth x kMaxViewerHeight or comes from a
// participant that does not show; an update is checked whole (decompression
// into the block buffer, every block and row record against its image)
// before any of it is applied, and the repaint area handed on never reaches
// outside the image.
//
// Memory: a screen holds only the images of the depths its updates use (the
// one shown first is made with the screen), the old screen is freed before a
// new one is built, and storage that cannot be had drops the message.
//
// An update for a screen without ScreenInfo asks the showing side for a
// refresh, at most once per 10 s on the injected clock.
//
// Thread-safety: none of its own. It runs on the receive thread; a view that
// paints from Screen() takes the same lock as the caller of OnScreenMessage.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "base/byte_io.h"
#include "base/clock.h"
#include "screen/dirty_list.h"
#include "screen/screen_image.h"
#include "screen/screen_messages.h"

namespace orv {

struct ViewerScreen {
  ScreenInfo info;
  int shown_depth = 8;
  // Empty (no bits) until a block of that depth arrives.
  DibImage image4;
  DibImage image8;
  DibImage image16;
  const DibImage& Shown() const { return shown_depth == 4 ? image4 : shown_depth == 16 ? image16 : image8; }
};

enum class ScreenEvent { kDropped, kScreenOpened, kScreenClosed, kUpdated };

struct ScreenOutcome {
  ScreenEvent event = ScreenEvent::kDropped;
  std::int32_t owner = -1;
  // kUpdated: the changed area in top-down pixels, right and bottom
  // exclusive (empty when nothing was applied).
  ScreenRect repaint;
};

inline constexpr std::int64_t kRefreshRequestIntervalMs = 10'000;
// The largest screen a viewer builds: room for a virtual screen of several
// monitors side by side and stacked.
inline constexpr int kMaxViewerWidth = 16'384;
inline constexpr int kMaxViewerHeight = 8'192;

class ScreenReceiver {
 public:
  // request_refresh: sends control command 9 to every other participant.
  // `clock` must outlive the receiver.
  ScreenReceiver(Clock& clock, std::function<void()> request_refresh);

  // Answers whether a participant currently shows its screen (from the
  // participant list); a ScreenInfo from anyone else is dropped. Without a
  // check every sender counts as showing (playback, tests).
  void SetShowingCheck(std::function<bool(std::int32_t participant)> is_showing) {
    is_showing_ = std::move(is_showing);
  }
  // After the participant list changed: whether a participant whose
  // ScreenInfo was dropped as not showing now shows, so that its screen
  // should be asked for again (the list can learn of a new showing side
  // after its first ScreenInfo arrived). Each drop answers true once.
  bool RefusedSenderNowShows();

  ScreenOutcome OnScreenMessage(std::int32_t sender, ByteView message);
  // The screen in a slot, or null.
  const ViewerScreen* Screen(std::int32_t owner) const;
  // One more than the highest slot ever filled.
  int ScreenCount() const { return screen_count_; }
  void CloseAll();

 private:
  ScreenOutcome OnInfo(std::int32_t sender, ByteView message);
  ScreenOutcome OnClosed(std::int32_t sender, ByteView message);
  ScreenOutcome OnUpdate(std::int32_t sender, ByteView message);
  bool Decompress(const ScreenUpdate& update, std::size_t capacity, ByteView& stream);
  void MaybeRequestRefresh();

  Clock& clock_;
  std::function<void()> request_refresh_;
  std::function<bool(std::int32_t)> is_showing_;
  std::array<std::unique_ptr<ViewerScreen>, kScreenSlots> screens_;
  int screen_count_ = 0;
  bool refresh_requested_ = false;
  std::array<bool, kScreenSlots> refused_{};  // ScreenInfo dropped as not showing
  std::int64_t last_refresh_ms_ = 0;
  Bytes blocks_;  // decompressed block stream, reused
};

// The largest block stream an update of a screen this size may expand to.
std::size_t BlockStreamCapacity(int width, int height);

}  // namespace orv
