/*
 * Keeps a 32-bit BGRX picture of one chosen open screen slot. Screen messages go to the receiver;
 * opening, closing and updates may switch the shown slot and reconvert all or part of the picture.
 * Pending changes are gathered until TakeChanges. notify_ fires once per batch, outside
 * display_lock_.
 */
#include "view/view_screens.h"

#include <algorithm>

#include "base/trace.h"
#include "screen/colour_convert.h"

namespace orv {

namespace {

// An empty rect yields the other, so an empty pending repaint takes the first area. Otherwise the
// result is the bounding box: {0, 0, 10, 10} and {5, 5, 20, 8} give {0, 0, 20, 10}.
ScreenRect Union(const ScreenRect& a, const ScreenRect& b) {
  if (a.left >= a.right || a.top >= a.bottom) return b;
  if (b.left >= b.right || b.top >= b.bottom) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

}  // namespace

void ConvertShownArea(const ViewerScreen& screen, ScreenRect area, DibImage& out32) {
  ConvertToBgrx(screen.Shown(), screen.info.palette, area, out32);
}

ViewScreens::ViewScreens(Clock& clock, std::function<void()> request_refresh, std::function<void()> notify)
    : receiver_(clock, request_refresh), request_refresh_(std::move(request_refresh)), notify_(std::move(notify)) {}

void ViewScreens::SetShowingCheck(std::function<bool(std::int32_t participant)> is_showing) {
  std::lock_guard<std::mutex> lock(display_lock_);
  receiver_.SetShowingCheck(std::move(is_showing));
}

void ViewScreens::OnParticipantsChanged() {
  bool ask = false;
  {
    std::lock_guard<std::mutex> lock(display_lock_);
    ask = receiver_.RefusedSenderNowShows();
  }
  if (!ask) return;
  Trace("screen: a participant now listed as showing is asked for its screen again");
  if (request_refresh_) request_refresh_();
}

ViewSize ViewScreens::RemoteSize() const {
  // Until a picture exists, or after the shown screen closes, the size is 1024 x 768.
  if (picture_.bits.empty()) return kDefaultRemoteSize;
  return {picture_.width, picture_.height};
}

int ViewScreens::ShownDepth() const {
  const ViewerScreen* screen = receiver_.Screen(shown_);
  return screen ? screen->shown_depth : 0;
}

std::vector<ScreenButton> ScreenButtonsFor(const std::vector<std::int32_t>& slots,
                                           const std::function<std::string(std::int32_t)>& name_of, bool playback) {
  std::vector<ScreenButton> buttons;
  for (std::int32_t slot : slots) {
    // Playback labels every slot "Playback". A slot with an empty name gets no button.
    std::string label = playback ? std::string("Playback") : name_of ? name_of(slot) : std::string();
    if (!label.empty()) buttons.push_back({slot, std::move(label)});
  }
  return buttons;
}

std::vector<std::int32_t> ViewScreens::OpenScreens() const {
  std::vector<std::int32_t> slots;
  for (int slot = 0; slot < receiver_.ScreenCount(); ++slot) {
    if (receiver_.Screen(slot)) slots.push_back(slot);
  }
  return slots;
}

bool ViewScreens::SelectScreen(std::int32_t slot) {
  std::lock_guard<std::mutex> lock(display_lock_);
  // A refused slot keeps the shown screen. Reselecting the shown slot converts nothing.
  if (slot < 0 || !receiver_.Screen(slot)) return false;
  if (slot != shown_) {
    shown_ = slot;
    ConvertAll();
    pending_.screen_changed = true;
  }
  return true;
}

void ViewScreens::ShowLowestScreen() {
  shown_ = -1;
  for (int slot = 0; slot < receiver_.ScreenCount(); ++slot) {
    if (receiver_.Screen(slot)) {
      shown_ = slot;
      break;
    }
  }
}

void ViewScreens::ConvertAll() {
  const ViewerScreen* screen = receiver_.Screen(shown_);
  if (!screen) {
    picture_ = DibImage();
    converted_depth_ = 0;
    return;
  }
  const DibImage& image = screen->Shown();
  if (picture_.width != image.width || picture_.height != image.height || picture_.bits.empty()) {
    picture_ = DibImage(image.width, image.height, 32);
  }
  ConvertShownArea(*screen, {0, 0, image.width, image.height}, picture_);
  // Recorded so that an update at another depth forces a whole reconversion.
  converted_depth_ = screen->shown_depth;
}

void ViewScreens::OnScreenMessage(std::int32_t sender, ByteView message) {
  bool tell = false;
  {
    std::lock_guard<std::mutex> lock(display_lock_);
    const ScreenOutcome outcome = receiver_.OnScreenMessage(sender, message);
    switch (outcome.event) {
      case ScreenEvent::kScreenOpened:
      case ScreenEvent::kScreenClosed:
        pending_.screens_listed = true;
        // Switches when nothing is shown, the event is for the shown slot, or the shown slot is
        // gone. An opened screen becomes shown; a closed one hands over to the lowest open slot,
        // or -1. If 2 is shown and slot 5 opens, 2 stays.
        if (shown_ < 0 || outcome.owner == shown_ || !receiver_.Screen(shown_)) {
          if (outcome.event == ScreenEvent::kScreenOpened) {
            shown_ = outcome.owner;
          } else {
            ShowLowestScreen();
          }
          ConvertAll();
          pending_.screen_changed = true;
        }
        break;
      case ScreenEvent::kUpdated:
        if (outcome.owner == shown_) {
          const ViewerScreen* screen = receiver_.Screen(shown_);
          if (screen && screen->shown_depth != converted_depth_) {
            ConvertAll();
            pending_.screen_changed = true;
          } else if (screen) {
            ConvertShownArea(*screen, outcome.repaint, picture_);
            pending_.repaint = Union(pending_.repaint, outcome.repaint);
          }
        }
        break;
      case ScreenEvent::kDropped:
        break;
    }
    // Later changes only accumulate until TakeChanges clears notified_.
    tell = (pending_.screen_changed || pending_.screens_listed || pending_.repaint.right > pending_.repaint.left) &&
           !notified_;
    if (tell) notified_ = true;
  }
  if (tell && notify_) notify_();
}

ViewChanges ViewScreens::TakeChanges() {
  std::lock_guard<std::mutex> lock(display_lock_);
  ViewChanges changes = pending_;
  pending_ = {};
  notified_ = false;
  return changes;
}

}  // namespace orv
