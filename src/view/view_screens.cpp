#include "view/view_screens.h"

#include <algorithm>

#include "base/trace.h"
#include "screen/colour_tables.h"

namespace orv {

namespace {

ScreenRect Union(const ScreenRect& a, const ScreenRect& b) {
  if (a.left >= a.right || a.top >= a.bottom) return b;
  if (b.left >= b.right || b.top >= b.bottom) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// One pixel of a decoded row as blue, green, red, unused.
void ConvertRow(const DibImage& image, const Palette& palette, const std::uint8_t* row, int left, int right,
                std::uint8_t* out) {
  const auto& sixteen = SixteenColourTable();
  for (int x = left; x < right; ++x, out += 4) {
    switch (image.depth) {
      case 4: {
        const unsigned value = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
        const TableColour colour = value < sixteen.size() ? sixteen[value] : TableColour{};
        out[0] = colour.blue;
        out[1] = colour.green;
        out[2] = colour.red;
        break;
      }
      case 8:
        out[0] = PaletteByte(palette, row[x], 0);
        out[1] = PaletteByte(palette, row[x], 1);
        out[2] = PaletteByte(palette, row[x], 2);
        break;
      default: {  // 16: 5-5-5
        const std::uint16_t v = LoadLe16(row + static_cast<std::size_t>(x) * 2);
        out[0] = static_cast<std::uint8_t>(WidenChannel(v & 31));
        out[1] = static_cast<std::uint8_t>(WidenChannel(v >> 5 & 31));
        out[2] = static_cast<std::uint8_t>(WidenChannel(v >> 10 & 31));
        break;
      }
    }
    out[3] = 0;
  }
}

}  // namespace

void ConvertShownArea(const ViewerScreen& screen, ScreenRect area, DibImage& out32) {
  const DibImage& image = screen.Shown();
  if (image.bits.empty() || out32.depth != 32 || out32.width != image.width || out32.height != image.height) return;
  area.left = std::clamp(area.left, 0, image.width);
  area.right = std::clamp(area.right, area.left, image.width);
  area.top = std::clamp(area.top, 0, image.height);
  area.bottom = std::clamp(area.bottom, area.top, image.height);
  for (int y = area.top; y < area.bottom; ++y) {
    ConvertRow(image, screen.info.palette, image.Row(image.DibRow(y)), area.left, area.right,
               out32.Row(out32.DibRow(y)) + static_cast<std::size_t>(area.left) * 4);
  }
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
  if (picture_.bits.empty()) return kDefaultRemoteSize;
  return {picture_.width, picture_.height};
}

int ViewScreens::ShownDepth() const {
  const ViewerScreen* screen = receiver_.Screen(shown_);
  return screen ? screen->shown_depth : 0;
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
    tell = (pending_.screen_changed || pending_.repaint.right > pending_.repaint.left) && !notified_;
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
