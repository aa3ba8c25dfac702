/*
 * Pure decisions behind the session bar: where it sits and how it slides, which buttons show, how
 * the lock button and lock menu change the controller id, the session label text, and the consent
 * to share. Every function takes plain values and returns a value with no shared state, so the bar
 * window calls them on its thread and tests call them directly. The consent functions work as a
 * set: ConsentAtBarStart gives the first state, NextConsent moves it per event, and ConsentHolds
 * and ConsentConfirms tell the window what the new state means.
 */
#include "ui/session_bar_rules.h"

#include <algorithm>

namespace orv {

// Integer halves: a 1024-wide screen gives 512 - 320 = 192; a screen narrower than 640 gives a
// negative x.
int BarLeft(int screen_width) { return screen_width / 2 - kBarWidth / 2; }

int NextBarTop(int top, bool pointer_on_bar) {
  // One tick moves down 100 or up 10, then clamps to [-29, 0]: from -5 with the pointer on the bar
  // 95 becomes 0; from -20 without it -30 becomes -29, so 6 pixels stay visible.
  const int next = top + (pointer_on_bar ? kBarStepDown : -kBarStepUp);
  return std::clamp(next, -(kBarHeight - kBarStrip), 0);
}

bool BarButtonShown(BarButton button, bool view_only, bool direction_change_allowed) {
  switch (button) {
    case BarButton::kChangeDirection:
      return !view_only && direction_change_allowed;
    case BarButton::kRecord:
    case BarButton::kParticipants:
    case BarButton::kLock:
    case BarButton::kPause:
      return !view_only;
    case BarButton::kViewerPosition:
    case BarButton::kApplicationFilter:
    case BarButton::kExit:
      return true;
  }
  // Reached only for a value outside the enumerators, such as an integer cast; such a button is
  // never shown.
  return false;
}

LockStep LockButtonStep(bool view_only, std::int32_t controller_id, std::span<const std::int32_t> others) {
  LockStep step;
  // Any controller other than locked (everyone or one participant) locks again, as does view-only,
  // through the default step whose id is 0 with no flags.
  if (view_only || controller_id != kControlLocked) return step;  // lock
  // From locked with exactly one other participant control goes straight to that one; with none or
  // several the menu is asked for and the returned id is not used.
  if (others.size() == 1) {
    step.controller_id = others[0];
    step.recreate_name_tags = true;
    return step;
  }
  step.open_menu = true;
  return step;
}

LockStep LockMenuStep(int command, std::span<const std::int32_t> others) {
  LockStep step;
  if (command == kMenuControlEveryone) {
    step.controller_id = kControlEveryone;
  } else if (command == kMenuControlLocked) {
    step.controller_id = kControlLocked;
  } else if (command > kMenuControlFor && command < kMenuControlFor + 256 &&
             std::find(others.begin(), others.end(), command - kMenuControlFor) != others.end()) {
    step.controller_id = command - kMenuControlFor;
  } else {
    return step;  // no choice, or a participant who has left meanwhile
  }
  step.recreate_name_tags = true;
  return step;
}

const char* ControlLabelKey(std::int32_t controller_id) {
  return controller_id != kControlLocked ? "CONTROLON" : "CONTROLOFF";
}

std::string SessionLabel(int member_count, bool session_owner, const std::string& other_name,
                         std::int32_t session_number) {
  // Only a non-owner in a two-member session gets the partner's name; otherwise the label starts
  // with the blank, e.g. " 12345".
  std::string label = member_count == 2 && !session_owner ? other_name : std::string();
  return label + " " + std::to_string(session_number);
}

Consent ConsentAtBarStart(bool warning_switch, bool confirmed_in_this_run) {
  return warning_switch && !confirmed_in_this_run ? Consent::kAsking : Consent::kNotAsked;
}

Consent NextConsent(Consent state, ConsentEvent event) {
  // Only asking, filter open and declined react to events; not asked and confirmed are final, so a
  // No after a Yes changes nothing.
  switch (state) {
    case Consent::kAsking:
      if (event == ConsentEvent::kYes) return Consent::kConfirmed;
      if (event == ConsentEvent::kApplicationFilter) return Consent::kFilterOpen;
      if (event == ConsentEvent::kNo || event == ConsentEvent::kCloseBox) return Consent::kDeclined;
      return state;
    case Consent::kFilterOpen:
      return event == ConsentEvent::kFilterClosed ? Consent::kConfirmed : state;
    case Consent::kDeclined:
      // Declined returns to asking only when the Exit it led to was refused, so the question can
      // be shown again.
      return event == ConsentEvent::kTerminationDeclined ? Consent::kAsking : state;
    case Consent::kNotAsked:
    case Consent::kConfirmed:
      return state;
  }
  return state;
}

bool ConsentHolds(Consent state) {
  // Sharing is held in every state that has neither a yes nor a switched-off warning.
  return state == Consent::kAsking || state == Consent::kFilterOpen || state == Consent::kDeclined;
}

// Filter open already confirms while it still holds, so the run's flag is set as soon as the
// filter is chosen.
bool ConsentConfirms(Consent state) { return state == Consent::kFilterOpen || state == Consent::kConfirmed; }

}  // namespace orv
