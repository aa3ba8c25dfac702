#pragma once
// The viewing side's screens as the view window sees them: the receive path
// (ScreenReceiver) runs under the display lock on the receive thread, and
// the shown screen is kept as a 32-bit picture (bytes blue, green, red,
// unused; bottom-up) converted from its decoded image by the same rules a
// viewer's eyes get (16-colour table, the received palette, 5-5-5 widened),
// area by area as updates arrive. The window paints and zooms from that
// picture only, so what it draws does not depend on the system's colour
// mapping.
//
// The first screen opened is shown until the user selects another; when
// the shown one closes, the lowest open slot is. Changes for the window (new size, the area to repaint) collect here
// until the window takes them; the window is told once per batch
// (`notify`, which posts and never waits).
//
// Threads: OnScreenMessage on the receive thread; TakeChanges and the
// picture on the window thread, which holds DisplayLock() while it reads the
// picture. `notify` is called outside the lock.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/clock.h"
#include "screen/screen_receiver.h"
#include "view/view_geometry.h"

namespace orv {

struct ViewChanges {
  bool screen_changed = false;  // another screen or size: repaint everything
  ScreenRect repaint;           // remote top-down pixels, right and bottom exclusive; may be empty
  bool screens_listed = false;  // a screen opened or closed: the selection buttons are due
};

// One screen-selection button: the screen's slot and its label.
struct ScreenButton {
  std::int32_t slot = -1;
  std::string label;
  bool operator==(const ScreenButton&) const = default;
};

// The buttons for the open screens (`slots`, in index order): each labelled
// with the name of the participant who shows it ("Playback" during
// playback); a screen whose name is unknown ("") gets none. The caller
// shows them only when there are two or more.
std::vector<ScreenButton> ScreenButtonsFor(const std::vector<std::int32_t>& slots,
                                           const std::function<std::string(std::int32_t)>& name_of, bool playback);

// Converts `area` (top-down, right and bottom exclusive, clamped) of a
// screen's shown image into `out32`, which must be a 32-bit image of the
// screen's size.
void ConvertShownArea(const ViewerScreen& screen, ScreenRect area, DibImage& out32);

class ViewScreens {
 public:
  // request_refresh: control command 9 to every other participant, sent
  // without waiting. `clock` outlives this.
  ViewScreens(Clock& clock, std::function<void()> request_refresh, std::function<void()> notify);

  void OnScreenMessage(std::int32_t sender, ByteView message);
  // See ScreenReceiver: set before the first message.
  void SetShowingCheck(std::function<bool(std::int32_t participant)> is_showing);
  // Any thread, after the participant list changed: asks the showing side
  // for its screen again when a ScreenInfo was dropped because the list did
  // not yet show its sender as showing.
  void OnParticipantsChanged();

  // Window thread, without the lock: what changed since the last call.
  ViewChanges TakeChanges();

  std::mutex& DisplayLock() { return display_lock_; }
  // Under DisplayLock(): the shown screen's slot (-1: none), its size
  // (kDefaultRemoteSize while none), its shown depth and its picture
  // (empty while none).
  std::int32_t ShownScreen() const { return shown_; }
  ViewSize RemoteSize() const;
  int ShownDepth() const;
  const DibImage& Picture() const { return picture_; }
  // Under DisplayLock(): the open screens' slots in index order.
  std::vector<std::int32_t> OpenScreens() const;

  // Window thread, without the lock (a selection button): shows `slot` when
  // it is open, and the next changes say so; false when it is not open.
  bool SelectScreen(std::int32_t slot);

 private:
  void ShowLowestScreen();
  void ConvertAll();

  std::mutex display_lock_;
  ScreenReceiver receiver_;
  std::function<void()> request_refresh_;
  std::function<void()> notify_;
  std::int32_t shown_ = -1;
  int converted_depth_ = 0;
  DibImage picture_;
  ViewChanges pending_;
  bool notified_ = false;
};

}  // namespace orv
