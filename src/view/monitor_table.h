#pragma once
// The showing side's view monitor: the last ViewState each viewer sent,
// filed under the participant that sent the frame, and what the "Remote
// View" dialog draws from it (a legend line per viewer in the viewer's
// colour, and the viewer's visible area scaled to the preview).
//
// A ViewState is taken only when it is exactly 36 bytes with subtype 1,
// its sender is a participant id the table holds (0..64), and the state
// names that sender: a viewer cannot file a state under another's name.
//
// Thread-safety: none; the owner locks (the engine host keeps one table
// under its own lock and hands out copies).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/byte_io.h"
#include "base/participant_colour.h"
#include "view/view_geometry.h"
#include "view/view_state.h"

namespace orv {

class MonitorTable {
 public:
  static constexpr std::size_t kEntries = 65;

  // Files a decoded state sent by `sender`; false (dropped) when the sender
  // is outside the table or the state names another participant.
  bool Store(std::int32_t sender, const ViewState& state);
  // Files a type-256 message from `sender`; false (dropped) unless it is a
  // ViewState that Store takes.
  bool StoreMessage(std::int32_t sender, ByteView message);
  const std::optional<ViewState>& Entry(std::int32_t participant) const;
  void Clear(std::int32_t participant);

 private:
  std::array<std::optional<ViewState>, kEntries> entries_;
};

struct MonitorPerson {
  std::int32_t id = 0;
  std::string name;
};

// One viewer in the dialog: its legend text, its colour and, unless it
// zooms, its visible area in preview pixels.
struct MonitorLine {
  std::int32_t id = 0;
  std::string text;
  ParticipantColour colour;
  std::optional<ScreenRect> frame;
  bool operator==(const MonitorLine&) const = default;
};

// The legend text: the name, then " ZOOM" and " HIRES" as the flags say.
std::string MonitorLegendText(const std::string& name, const ViewState& state);

// `visible` (remote pixels) scaled to a preview of `preview` pixels that
// shows a remote screen of `remote` pixels; each edge rounded. An empty
// remote size gives an empty rectangle.
ScreenRect ScaleToPreview(const ScreenRect& visible, ViewSize remote, ViewSize preview);

// In id order: every participant but `own_id` that has an entry about
// `own_id`'s screen and is in `people` (the session list, with names). A
// viewer watching another participant's screen has no line here: its area
// is not on this screen.
std::vector<MonitorLine> MonitorLines(const MonitorTable& table, std::int32_t own_id,
                                      const std::vector<MonitorPerson>& people, ViewSize remote, ViewSize preview);

}  // namespace orv
