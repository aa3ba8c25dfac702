/*
 * Checks the session bar rules against worked cases: the bar's centred x and its slide steps, the
 * button set for view-only and full participants, the lock button and lock menu outcomes for zero,
 * one and two other participants, the session label, and the consent transitions with whether each
 * result holds sharing. Most tests build a table of cases and check one rule function per row,
 * printing the inputs when a row fails.
 */
#include "ui/session_bar_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace orv {
namespace {

TEST(SessionBarRules, SitsCentredAndSlidesUpToASixPixelStrip) {
  // 1024 / 2 - 320 = 192 and 1280 / 2 - 320 = 320.
  EXPECT_EQ(BarLeft(1024), 192);
  EXPECT_EQ(BarLeft(1280), 320);
  // The rows trace the clamp: 0 up by 10 is -10; -20 up would be -30 and stops at -29; -29 down by
  // 100 is 71 and stops at 0.
  struct Case {
    int top;
    bool pointer_on_bar;
    int next;
  } const cases[] = {
      {0, false, -10}, {-20, false, -29}, {-29, false, -29},  // never fewer than 6 pixels
      {-29, true, 0},  {0, true, 0},      {-5, true, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NextBarTop(c.top, c.pointer_on_bar), c.next) << c.top << " " << c.pointer_on_bar;
  // Slides up from 0 until a tick changes nothing: 0, -10, -20, -29 takes three ticks, 300 ms at
  // the 100 ms timer.
  int top = 0, ticks = 0;
  while (NextBarTop(top, false) != top) top = NextBarTop(top, false), ++ticks;
  EXPECT_EQ(top, -(kBarHeight - kBarStrip));
  EXPECT_EQ(ticks, 3);  // slid up within a second
}

TEST(SessionBarRules, ViewOnlyHidesFiveButtons) {
  const BarButton all[] = {BarButton::kRecord,
                           BarButton::kParticipants,
                           BarButton::kChangeDirection,
                           BarButton::kViewerPosition,
                           BarButton::kApplicationFilter,
                           BarButton::kLock,
                           BarButton::kPause,
                           BarButton::kExit};
  // Counts true results over all eight buttons: with direction rights a full participant sees all
  // eight, a view-only one only viewer position, application filter and exit.
  int shown_view_only = 0, shown_full = 0;
  for (BarButton b : all) {
    shown_view_only += BarButtonShown(b, true, true);
    shown_full += BarButtonShown(b, false, true);
  }
  EXPECT_EQ(shown_full, 8);
  EXPECT_EQ(shown_view_only, 3);
  // Without direction rights the change-direction button hides even for a full participant, while
  // exit stays for view-only.
  EXPECT_FALSE(BarButtonShown(BarButton::kChangeDirection, false, false));
  EXPECT_TRUE(BarButtonShown(BarButton::kExit, true, false));
}

TEST(SessionBarRules, LockButtonLocksGivesToTheOnlyViewerOrAsks) {
  // The three lists give the none, one and several cases that LockButtonStep branches on.
  const std::vector<std::int32_t> none, one{3}, two{3, 5};
  // Rows: a controller of -1 or 3 locks to 0; locked with one other gives that id and renews name
  // tags; locked with two or none asks by menu; view-only always yields the default locked step.
  struct Case {
    bool view_only;
    std::int32_t controller;
    const std::vector<std::int32_t>* others;
    std::int32_t next;
    bool menu;
    bool tags;
  } const cases[] = {
      {false, -1, &two, 0, false, false}, {false, 3, &one, 0, false, false},  // control on: lock
      {false, 0, &one, 3, false, true},                                       // one viewer: no menu
      {false, 0, &two, 0, true, false},   {false, 0, &none, 0, true, false},  // several or none: menu
      {true, 0, &one, 0, false, false},   {true, -1, &two, 0, false, false},  // view-only stays locked
  };
  for (const Case& c : cases) {
    // The vector binds to the span parameter as a view of its ids.
    const LockStep step = LockButtonStep(c.view_only, c.controller, *c.others);
    EXPECT_EQ(step.controller_id, c.next);
    EXPECT_EQ(step.open_menu, c.menu);
    EXPECT_EQ(step.recreate_name_tags, c.tags);
  }
}

TEST(SessionBarRules, LockMenuGivesOnlyToListedParticipants) {
  // With others {3, 5}, 4003 and 4005 pick those ids; 4004 is a participant not in the list and
  // 4000 maps to id 0, both giving no choice and no tag renewal.
  const std::vector<std::int32_t> others{3, 5};
  struct Case {
    int command;
    std::int32_t controller;
    bool tags;
  } const cases[] = {
      {kMenuControlEveryone, -1, true},
      {kMenuControlLocked, 0, true},
      {4003, 3, true},
      {4005, 5, true},
      {0, 0, false},
      {4004, 0, false},
      {4000, 0, false},  // left meanwhile, or own 0
  };
  for (const Case& c : cases) {
    const LockStep step = LockMenuStep(c.command, others);
    EXPECT_EQ(step.controller_id, c.controller) << c.command;
    EXPECT_EQ(step.recreate_name_tags, c.tags) << c.command;
    // A menu step never asks for another menu, whatever the command.
    EXPECT_FALSE(step.open_menu);
  }
  // Only 0 reads as off; everyone (-1) and any single participant read as on.
  EXPECT_STREQ(ControlLabelKey(0), "CONTROLOFF");
  EXPECT_STREQ(ControlLabelKey(-1), "CONTROLON");
  EXPECT_STREQ(ControlLabelKey(4), "CONTROLON");
}

TEST(SessionBarRules, SessionLabelNamesThePartnerOfATwoMemberSession) {
  // Only the non-owner of a two-member session gets the partner's name; the owner, or anyone in a
  // larger session, sees the blank and the number alone.
  EXPECT_EQ(SessionLabel(2, false, "Ann", 12345), "Ann 12345");
  EXPECT_EQ(SessionLabel(2, true, "Ann", 12345), " 12345");
  EXPECT_EQ(SessionLabel(3, false, "Ann", 12345), " 12345");
}

TEST(SessionBarRules, ConsentHoldsUntilYesOrTheFilterDialogCloses) {
  // The question is asked only when the warning is switched on and not yet confirmed in this run.
  EXPECT_EQ(ConsentAtBarStart(true, false), Consent::kAsking);
  EXPECT_EQ(ConsentAtBarStart(true, true), Consent::kNotAsked);
  EXPECT_EQ(ConsentAtBarStart(false, false), Consent::kNotAsked);
  // Each row moves one state by one event: the filter path holds until the dialog closes, No and
  // the close box hold as declined, and unrelated events leave the state as it is.
  struct Case {
    Consent from;
    ConsentEvent event;
    Consent to;
    bool holds;
  } const cases[] = {
      {Consent::kAsking, ConsentEvent::kYes, Consent::kConfirmed, false},
      {Consent::kAsking, ConsentEvent::kApplicationFilter, Consent::kFilterOpen, true},
      {Consent::kFilterOpen, ConsentEvent::kFilterClosed, Consent::kConfirmed, false},
      {Consent::kFilterOpen, ConsentEvent::kBarEnded, Consent::kFilterOpen, true},
      {Consent::kAsking, ConsentEvent::kNo, Consent::kDeclined, true},
      {Consent::kAsking, ConsentEvent::kCloseBox, Consent::kDeclined, true},
      {Consent::kAsking, ConsentEvent::kBarEnded, Consent::kAsking, true},
      {Consent::kAsking, ConsentEvent::kFilterClosed, Consent::kAsking, true},
      {Consent::kDeclined, ConsentEvent::kYes, Consent::kDeclined, true},
      {Consent::kDeclined, ConsentEvent::kTerminationDeclined, Consent::kAsking, true},
      {Consent::kConfirmed, ConsentEvent::kNo, Consent::kConfirmed, false},
      {Consent::kNotAsked, ConsentEvent::kBarEnded, Consent::kNotAsked, false},
  };
  for (const Case& c : cases) {
    const Consent next = NextConsent(c.from, c.event);
    EXPECT_EQ(next, c.to) << static_cast<int>(c.from) << " " << static_cast<int>(c.event);
    // Holding is checked on the resulting state, not the starting one.
    EXPECT_EQ(ConsentHolds(next), c.holds);
  }
  // Filter open confirms while it still holds; declined never confirms.
  EXPECT_TRUE(ConsentConfirms(Consent::kFilterOpen));
  EXPECT_TRUE(ConsentConfirms(Consent::kConfirmed));
  EXPECT_FALSE(ConsentConfirms(Consent::kDeclined));
}

}  // namespace
}  // namespace orv
