/*
 * Feeds each incoming screen message to a receiver under one mutex, counts the outcome per owner
 * slot and reports it as text lines, with update and drop lines rate limited. Each slot keeps a
 * generation number, freshly raised whenever its screen opens, and an update count. CompleteScreen
 * uses these to pick the newest screen opened after a given generation that has already been
 * updated. Picture and ConvertShot copy what they need while holding the lock and convert the
 * image after releasing it.
 */
#include "peer_screen.h"

namespace orv {

PeerScreen::PeerScreen(PeerOutput& out, Clock& clock, std::function<void()> request_refresh)
    : out_(out), clock_(clock), receiver_(clock, std::move(request_refresh)) {}

void PeerScreen::OnScreenMessage(std::uint8_t sender, ByteView message) {
  std::lock_guard<std::mutex> hold(lock_);
  const std::int64_t now = clock_.NowMs();
  last_message_ms_ = now;
  const ScreenOutcome outcome = receiver_.OnScreenMessage(sender, message);
  if (outcome.event == ScreenEvent::kScreenOpened) {
    // Each opening takes the next value of the shared counter and restarts the slot's update count
    // at zero, so updates to an earlier screen in that slot do not count for the new one.
    slots_[static_cast<std::size_t>(outcome.owner)] = {++generations_, 0};
  } else if (outcome.event == ScreenEvent::kUpdated) {
    ++slots_[static_cast<std::size_t>(outcome.owner)].updates;
    ++updates_;
  }
  Report(outcome, sender, now);
}

// Refuses when the last allowed line is less than kScreenLineIntervalMs old and counts the
// refusal; a negative last_ms means no line was allowed yet. On allowing, suffix reports the
// skipped count and the limit restarts, so with skipped at 3 the next line ends " skipped 3".
bool PeerScreen::Allow(LineLimit& limit, std::int64_t now_ms, std::string& suffix) {
  if (limit.last_ms >= 0 && now_ms - limit.last_ms < kScreenLineIntervalMs) {
    ++limit.skipped;
    return false;
  }
  suffix = limit.skipped > 0 ? " skipped " + std::to_string(limit.skipped) : std::string();
  limit = {now_ms, 0};
  return true;
}

void PeerScreen::Report(const ScreenOutcome& outcome, std::uint8_t sender, std::int64_t now_ms) {
  const std::string owner = std::to_string(outcome.owner);
  std::string suffix;
  switch (outcome.event) {
    case ScreenEvent::kScreenOpened: {
      const ScreenInfo& info = receiver_.Screen(outcome.owner)->info;
      out_.Line("screen-open " + owner + " " + std::to_string(info.width) + "x" + std::to_string(info.height) + " " +
                std::to_string(info.depth));
      break;
    }
    case ScreenEvent::kScreenClosed:
      out_.Line("screen-closed " + owner);
      break;
    case ScreenEvent::kUpdated: {
      const ScreenRect& r = outcome.repaint;
      // An empty repaint rectangle prints nothing and, because of the short circuit, is neither
      // limited nor counted as skipped.
      if (r.right <= r.left || !Allow(update_lines_, now_ms, suffix)) break;
      out_.Line("screen-update " + owner + " " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top) + suffix);
      break;
    }
    case ScreenEvent::kDropped:
      if (Allow(dropped_lines_, now_ms, suffix)) out_.Line("screen-dropped " + std::to_string(sender) + suffix);
      break;
  }
}

// True when some screen opened with a generation above `after` has had at least one update;
// `about` then describes the one with the highest generation.
bool PeerScreen::CompleteScreen(std::uint64_t after, ScreenAbout& about) const {
  std::lock_guard<std::mutex> hold(lock_);
  bool found = false;
  for (std::int32_t owner = 0; owner < kScreenSlots; ++owner) {
    const ViewerScreen* screen = receiver_.Screen(owner);
    const Slot& slot = slots_[static_cast<std::size_t>(owner)];
    if (screen == nullptr || slot.generation <= after || slot.updates == 0) continue;
    // The first match fills `about`, and a later match replaces it only if its screen was opened
    // more recently.
    if (!found || slot.generation > about.generation) about = About(*screen);
    found = true;
  }
  return found;
}

std::uint64_t PeerScreen::Updates() const {
  std::lock_guard<std::mutex> hold(lock_);
  return updates_;
}

std::int64_t PeerScreen::LastMessageMs() const {
  std::lock_guard<std::mutex> hold(lock_);
  return last_message_ms_;
}

std::int32_t PeerScreen::ShownOwner() const {
  std::lock_guard<std::mutex> lock(lock_);
  // Find(-1) yields the screen in the lowest-numbered occupied slot.
  const ViewerScreen* screen = Find(-1);
  return screen ? screen->info.owner : -1;
}

// A non-negative owner looks up that slot directly; a negative one scans for the first occupied
// slot and gives null if there is none.
const ViewerScreen* PeerScreen::Find(std::int32_t owner) const {
  if (owner >= 0) return receiver_.Screen(owner);
  for (std::int32_t slot = 0; slot < kScreenSlots; ++slot) {
    if (const ViewerScreen* screen = receiver_.Screen(slot)) return screen;
  }
  return nullptr;
}

ScreenAbout PeerScreen::About(const ViewerScreen& screen) const {
  return {screen.info.owner, slots_[static_cast<std::size_t>(screen.info.owner)].generation, screen.info.width,
          screen.info.height, screen.shown_depth};
}

bool PeerScreen::Picture(std::int32_t owner, RgbImage& picture, ScreenAbout& about) const {
  DibImage image;
  Palette palette;
  {
    std::lock_guard<std::mutex> hold(lock_);
    const ViewerScreen* screen = Find(owner);
    if (screen == nullptr) return false;
    image = screen->Shown();
    palette = screen->info.palette;
    about = About(*screen);
  }
  // The RGB conversion runs on the copied image and palette outside the lock.
  picture = ImageToRgb(image, palette);
  return true;
}

bool PeerScreen::ConvertShot(std::int32_t owner, const RgbImage& shot, RgbImage& converted, ScreenAbout& about,
                             std::string& error) const {
  Palette palette;
  {
    std::lock_guard<std::mutex> hold(lock_);
    const ViewerScreen* screen = Find(owner);
    if (screen == nullptr) {
      error = "no screen";
      return false;
    }
    palette = screen->info.palette;
    about = About(*screen);
  }
  // The shot must match the screen size exactly; an 800x600 shot against a 1024x768 screen fails
  // with both sizes in the error.
  if (shot.width != about.width || shot.height != about.height) {
    error = "screenshot is " + std::to_string(shot.width) + "x" + std::to_string(shot.height) + ", the screen " +
            std::to_string(about.width) + "x" + std::to_string(about.height);
    return false;
  }
  converted = ConvertLikeHost(shot, about.depth, palette);
  return true;
}

}  // namespace orv
