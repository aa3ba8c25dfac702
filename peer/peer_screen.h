#pragma once
// The scripted participant's viewer: the screen messages that reach it while
// it views go into a ScreenReceiver (one image per showing participant, as
// the program keeps them), one line is printed per screen event, and the
// steps ask for the state and for pictures of the images.
//
// Lines: "screen-open OWNER WxH DEPTH", "screen-closed OWNER",
// "screen-update OWNER X Y W H" (at most one per 250 ms; when some were not
// printed, " skipped N" follows), "screen-dropped SENDER" (as limited), and
// "screen-refresh-requested" when an update for an unknown screen made it
// ask the showing side for everything again.
//
// Threads: OnScreenMessage on the transport's receive thread; the rest from
// any thread. One lock guards the receiver and the counts; it is never held
// while a picture is converted. The refresh request runs on the receive
// thread under that lock and must not wait. `out` and `clock` outlive this.
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "base/clock.h"
#include "peer_output.h"
#include "screen/screen_receiver.h"
#include "screen_rgb.h"

namespace orv {

inline constexpr std::int64_t kScreenLineIntervalMs = 250;

// A screen as a step sees it.
struct ScreenAbout {
  std::int32_t owner = -1;
  std::uint64_t generation = 0;  // which ScreenInfo made it: 1, 2, ... in arrival order
  int width = 0;
  int height = 0;
  int depth = 0;  // the depth of the image shown now
};

class PeerScreen {
 public:
  // request_refresh: sends control command 9 to every other participant
  // without waiting for anything.
  PeerScreen(PeerOutput& out, Clock& clock, std::function<void()> request_refresh);

  void OnScreenMessage(std::uint8_t sender, ByteView message);

  // The newest screen opened by a ScreenInfo later than generation `after`
  // that has had at least one update since; false when there is none.
  bool CompleteScreen(std::uint64_t after, ScreenAbout& about) const;
  // The owner of the lowest slot that holds a screen (the participant whose
  // screen is viewed); -1 when there is none.
  std::int32_t ShownOwner() const;
  // Updates applied so far, all screens together.
  std::uint64_t Updates() const;
  // When the last screen message arrived (on the clock); -1 before any.
  std::int64_t LastMessageMs() const;

  // The shown image of `owner` (-1: the lowest slot that has a screen) as
  // a 24-bit picture; false when there is no such screen.
  bool Picture(std::int32_t owner, RgbImage& picture, ScreenAbout& about) const;
  // `shot` converted by the depth rules of that screen (its shown depth and
  // its palette); false with `error` when there is no screen or the sizes
  // differ.
  bool ConvertShot(std::int32_t owner, const RgbImage& shot, RgbImage& converted, ScreenAbout& about,
                   std::string& error) const;

 private:
  // Limits a kind of line to one per kScreenLineIntervalMs.
  struct LineLimit {
    std::int64_t last_ms = -1;
    int skipped = 0;
  };
  struct Slot {
    std::uint64_t generation = 0;
    std::uint64_t updates = 0;  // since its ScreenInfo
  };

  void Report(const ScreenOutcome& outcome, std::uint8_t sender, std::int64_t now_ms);
  bool Allow(LineLimit& limit, std::int64_t now_ms, std::string& suffix);
  const ViewerScreen* Find(std::int32_t owner) const;
  ScreenAbout About(const ViewerScreen& screen) const;

  PeerOutput& out_;
  Clock& clock_;
  mutable std::mutex lock_;
  ScreenReceiver receiver_;
  std::array<Slot, kScreenSlots> slots_{};
  std::uint64_t generations_ = 0;
  std::uint64_t updates_ = 0;
  std::int64_t last_message_ms_ = -1;
  LineLimit update_lines_;
  LineLimit dropped_lines_;
};

}  // namespace orv
