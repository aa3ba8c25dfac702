#pragma once
// What a viewer tells the showing side about its view (ViewState, message
// type 256, subtype 1, 36 bytes) and the showing side's order to zoom or
// scroll (ForceViewMode, subtype 2, 12 bytes); each layout is one field
// list. The host files each ViewState in its monitor table
// (monitor_table.h).
//
// The viewer's reporting rule (ViewStateReport) sends a state only when it
// differs from the last one sent, or when forced, and only while a screen
// is shown.
//
// Thread-safety: the codings are pure; ViewStateReport has none of its
// own (its owner locks).
#include <cstdint>
#include <optional>
#include <string>

#include "base/byte_io.h"
#include "screen/dirty_list.h"

namespace orv {

inline constexpr std::int32_t kViewStateSubtype = 1;
inline constexpr std::int32_t kForceViewModeSubtype = 2;
inline constexpr std::size_t kViewStateSize = 36;
inline constexpr std::size_t kForceViewModeSize = 12;
inline constexpr std::int64_t kViewStateIntervalMs = 500;

struct ViewState {
  std::int32_t participant = 0;
  std::int32_t screen = -1;  // the participant whose screen is shown
  bool zoomed = false;
  bool hi_colour = false;  // the shown image is the 65K-colour one
  ScreenRect visible;      // remote coordinates; all 0 in zoom mode
  bool operator==(const ViewState&) const = default;
};

struct ForceViewMode {
  std::int32_t force = 0;  // 1 (any value but 0 and -1): zoom; 0: scroll; -1: ignored
};

Bytes EncodeViewState(const ViewState& state);
Bytes EncodeForceViewMode(const ForceViewMode& force);

enum class ViewMessageKind { kInvalid, kViewState, kForceViewMode };
// The kind of a type-256 message by its subtype and size (a ViewState is
// 36 bytes, a ForceViewMode 12); kInvalid for anything else.
ViewMessageKind ClassifyViewMessage(ByteView message);
bool DecodeViewState(ByteView message, ViewState& out);
bool DecodeForceViewMode(ByteView message, ForceViewMode& out);

// A colour depth as the colour buttons and menus name it: "16", "256" or
// "65K" followed by " Colors" (4, 16, anything else as 256).
std::string DepthCaption(int depth);

// What a ForceViewMode asks of the viewer: zoom (true), scroll (false), or
// nothing.
std::optional<bool> ForcedZoom(const ForceViewMode& force);

// The viewer's side: whether to send `now`.
class ViewStateReport {
 public:
  // True (and `now` remembered as sent) when a screen is shown and `now`
  // differs from the last state sent, or `forced`.
  bool ShouldSend(const ViewState& now, bool forced);
  // The next report is sent whatever it holds (a new session, a new host).
  void Forget() { last_.reset(); }

 private:
  std::optional<ViewState> last_;
};

}  // namespace orv
