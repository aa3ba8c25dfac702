#pragma once
// The showing side's name tags: one small window per other participant,
// shaped like the tag bitmap (BMP_ARROW: a pointer above a label) and
// filled with the tag colour, with the participant's name on the label. A
// participant without control who points on the shared screen moves its
// tag there; the tag shows itself, has its old and new places captured
// again so that the viewers see it, and hides 4 s after its last move.
// Tags never take the focus and let every click through.
//
// Threads: Start and Stop on the session loop's thread; the tags run on a
// thread of their own. Move and Renew may come from any thread and only post.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/event.h"
#include "view/host_input.h"

namespace orv {

struct NameTagPerson {
  std::int32_t id = 0;
  std::string name;
};

class NameTags {
 public:
  NameTags() = default;
  ~NameTags() { Stop(); }
  NameTags(const NameTags&) = delete;
  NameTags& operator=(const NameTags&) = delete;

  // colour: showcursorcolor (a COLORREF; above 0xFFFFFF: the standard
  // orange). mark: captures a screen point's window again (called on the
  // tags' thread; must not wait for a window).
  void Start(std::vector<NameTagPerson> people, std::uint32_t colour, std::function<void(ScreenPoint)> mark);
  void Stop();
  void Move(std::uint8_t sender, ScreenPoint point);
  // The participant list or the controller changed: the tags are made again
  // for `people` (a newcomer gets its tag, one who left loses it). Nothing
  // happens while the tags are not running.
  void Renew(std::vector<NameTagPerson> people);

  static constexpr unsigned kMoveMessage = 14025;
  static constexpr unsigned kHideAfterMs = 4'000;

 private:
  void Run(std::vector<NameTagPerson> people);

  std::uint32_t colour_ = 0;
  std::function<void(ScreenPoint)> mark_;
  std::thread thread_;
  std::uint32_t thread_id_ = 0;
  Event ready_{ResetMode::kManual};
  // Guards windows_, running_ and pending_; never held across a window call
  // that waits.
  std::mutex lock_;
  std::map<std::uint8_t, void*> windows_;              // HWND per participant id
  bool running_ = false;                               // the thread takes messages
  std::optional<std::vector<NameTagPerson>> pending_;  // the list of the last Renew, until taken
};

}  // namespace orv
