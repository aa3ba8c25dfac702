#pragma once
// The showing side's session bar as rules without a window: where it sits
// and how it slides, which buttons it shows, what the lock button (and F11)
// does with the controller id, and the consent to share that the
// share-desktop question asks for. The bar window (session_bar_win.cpp)
// acts on what these answer; the rules run natively under test.
#include <cstdint>
#include <span>
#include <string>

namespace orv {

inline constexpr int kBarWidth = 640;
inline constexpr int kBarHeight = 35;
inline constexpr int kBarStrip = 6;  // pixels that stay visible when slid up
inline constexpr int kBarStepUp = 10;
inline constexpr int kBarStepDown = 100;
inline constexpr int kBarTimerMs = 100;
// Window region: a straight top edge and rounded bottom corners.
inline constexpr int kBarRegionRectHeight = 17;
inline constexpr int kBarRegionRoundRight = 641;
inline constexpr int kBarRegionRoundBottom = 36;
inline constexpr int kBarRegionCorner = 32;

// Controller id: 0 locked, -1 everyone, > 0 only that participant.
inline constexpr std::int32_t kControlLocked = 0;
inline constexpr std::int32_t kControlEveryone = -1;

// Lock menu commands.
inline constexpr int kMenuControlFor = 4000;  // + participant id
inline constexpr int kMenuControlEveryone = 4101;
inline constexpr int kMenuControlLocked = 4102;

// x of the bar on a screen of this width (centred, may be negative).
int BarLeft(int screen_width);
// The bar's next top after one timer tick: down by 100 while the pointer is
// on the bar or one of its children, else up by 10, within
// [-(35 - 6), 0].
int NextBarTop(int top, bool pointer_on_bar);

enum class BarButton : int {
  kRecord = 1099,
  kParticipants = 1004,
  kChangeDirection = 1005,
  kViewerPosition = 1006,
  kApplicationFilter = 1010,
  kLock = 1007,
  kPause = 1008,
  kExit = 1009,
};
// A view-only participant has no record, participants, change-direction,
// lock and pause buttons; change direction also follows the rights.
bool BarButtonShown(BarButton button, bool view_only, bool direction_change_allowed);

// What the lock button (or F11) does.
struct LockStep {
  std::int32_t controller_id = kControlLocked;  // the new id unless open_menu
  bool open_menu = false;                       // ask with the lock menu
  bool recreate_name_tags = false;
};
// `others`: ids of the other participants, copied from the participant list.
LockStep LockButtonStep(bool view_only, std::int32_t controller_id, std::span<const std::int32_t> others);
// The controller id a lock-menu command gives; 0 for no choice (command 0)
// and for an id that is not one of `others` (the list may have changed while
// the menu was open). `recreate_name_tags` is set for any chosen item.
LockStep LockMenuStep(int command, std::span<const std::int32_t> others);
// Language key of the control label: CONTROLON or CONTROLOFF.
const char* ControlLabelKey(std::int32_t controller_id);

// Label 1011: in a session of exactly two members, for a participant that
// does not own the session, the other member's name; then a blank and the
// session number.
std::string SessionLabel(int member_count, bool session_owner, const std::string& other_name,
                         std::int32_t session_number);

// The consent to share. While it is held nothing leaves and nothing is
// injected.
enum class Consent {
  kNotAsked,    // the warning is switched off, or was confirmed earlier in this run
  kAsking,      // the warning is due or shown, unanswered
  kFilterOpen,  // "Application filter": held until the filter dialog closes
  kConfirmed,   // Yes, or the filter dialog closed
  kDeclined,    // No or the close box: the bar asks to end
};
enum class ConsentEvent {
  kYes,
  kApplicationFilter,
  kFilterClosed,
  kNo,
  kCloseBox,
  kTerminationDeclined,  // the Exit that No asked for was refused: ask again
  kBarEnded,
};
// Decided before the bar reports ready. `warning_switch`: the branding's
// m_desktopwarning (master) or c_desktopwarning (not master).
Consent ConsentAtBarStart(bool warning_switch, bool confirmed_in_this_run);
Consent NextConsent(Consent state, ConsentEvent event);
bool ConsentHolds(Consent state);
// Whether the run's sharing-confirmed flag is set on entering this state.
bool ConsentConfirms(Consent state);

}  // namespace orv
