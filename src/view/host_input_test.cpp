/*
 * Drives HostInput through fakes of the desktop and the screen capture, and checks what reaches
 * the desktop for each incoming mouse, key and special-action message. FakeInjector turns every
 * desktop call into one text line and FakeCapture logs repaint hints, so each case compares an
 * outcome code with the exact recorded lines. The fixture gives the host a shared controller id
 * and a role callback. Tests change controller_, role_, capture_.state and the injector's fields
 * between calls, and the host reads them on the next message. Held keys and buttons stay in the
 * host from one call to the next.
 */
#include "view/host_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv {
namespace {

// Records what the host did to its desktop, one line per call.
class FakeInjector final : public InputInjector {
 public:
  // The origin at x = -100 puts every shown-screen point 100 to the left on the desktop, so a wire
  // point 10,20 becomes -90,20. The width 1124 makes x = 1124 the first column off the screen.
  VirtualScreen screen{-100, 0, 1124, 768};  // a second monitor on the left
  // Clicks sent without a move land here. MovePointer overwrites it, so loops reset it for each
  // case.
  ScreenPoint pointer{500, 400};
  bool foreground_refuses = false;
  bool hidden = false;
  std::vector<std::string> calls;

  VirtualScreen Screen() override { return screen; }
  ScreenPoint PointerPosition() override { return pointer; }
  // A tiny keyboard layout: unextended scan 0x57 is F11, scan 0x1E is key 0x41, and any other scan
  // code has no key (0).
  std::uint16_t KeyOfScanCode(std::uint16_t scan, bool extended) override {
    if (scan == 0x57 && !extended) return kKeyF11;
    return scan == 0x1E ? 0x41 : 0;
  }
  // Reverse mapping: 0x41 gives 0x1E, Alt gives 0x38 and every other key 0x1D, which is why
  // released Ctrl keys show scan 29.
  std::uint16_t ScanCodeOfKey(std::uint16_t key) override { return key == 0x41 ? 0x1E : key == kKeyAlt ? 0x38 : 0x1D; }
  bool PointHidden(ScreenPoint) override { return hidden; }
  bool ForegroundRefusesKeys() override { return foreground_refuses; }
  void MovePointer(ScreenPoint p) override {
    pointer = p;
    Add("move " + Pt(p));
  }
  // The line records the pointer at the time of the call, so it shows where a button event would
  // land.
  void SendButtons(std::uint32_t flags, std::int32_t wheel) override {
    Add("buttons " + std::to_string(flags) + " " + std::to_string(wheel) + " at " + Pt(pointer));
  }
  void SendKey(const KeyInput& k) override {
    Add("key " + std::to_string(k.virtual_key) + " " + std::to_string(k.scan_code) + " " + std::to_string(k.flags));
  }
  void ToggleNumLock() override { Add("numlock"); }
  void PauseAfterEvent() override {}
  void MoveNameTag(std::uint8_t sender, ScreenPoint p, bool left) override {
    Add("tag " + std::to_string(sender) + " " + Pt(p) + (left ? " left" : ""));
  }
  void PressKeys(std::int32_t which) override { Add("press " + std::to_string(which)); }
  void SecureAttention() override { Add("secure attention"); }
  void StartTaskManager() override { Add("task manager"); }
  void ShowDesktop(bool shown) override { Add(shown ? "desktop shown" : "desktop hidden"); }

 private:
  static std::string Pt(ScreenPoint p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
  void Add(std::string line) { calls.push_back(std::move(line)); }
};

// A capture that only answers its state and counts the hints.
class FakeCapture final : public ScreenCapture {
 public:
  // Tests set this so the host sees a paused or starting capture.
  CaptureState state = CaptureState::kRunning;
  // This is the answer to every IsPixelChanged query; true makes a move count as changing the
  // screen.
  bool pixel_changed = false;
  std::vector<std::string> hints;

  bool StartCapture() override { return true; }
  void StopCapture() override {}
  bool RequestCaptureState(CaptureState) override { return true; }
  CaptureState State() const override { return state; }
  bool WorkstationLocked() const override { return false; }
  Event& WorkerStartedEvent() override { return started_; }
  void StartWindowEvents() override {}
  void StopWindowEvents() override {}
  bool OnControlCommand(std::int32_t) override { return false; }
  bool InvalidateWindowAt(int x, int y) override {
    hints.push_back("window " + std::to_string(x) + "," + std::to_string(y));
    return true;
  }
  void InvalidateFocusArea() override { hints.push_back("focus"); }
  bool IsPixelChanged(int, int) override { return pixel_changed; }
  int CurrentDepth() const override { return 0; }
  bool CopyCurrentImage(DibImage&) override { return false; }
  void RefreshAllScreens() override { hints.push_back("refresh"); }
  void SignalScreenChanges() override { hints.push_back("signal"); }
  void OnWindowEvent(void*) override {}

 private:
  Event started_{ResetMode::kManual};
};

class HostInputTest : public testing::Test {
 protected:
  // host_ is declared after controller_, role_, injector_ and capture_, so they are built before
  // the host takes them. Moving its declaration above them would hand the host members that are
  // not yet built.
  HostInputTest() : host_(injector_, MakeSetup()) { host_.SetCapture(&capture_); }

  HostInputSetup MakeSetup() {
    HostInputSetup setup;
    setup.controller = &controller_;
    // The host calls this when it needs the role, so a test changes the role by assigning role_,
    // with no rebuild.
    setup.role = [this] { return role_; };
    return setup;
  }
  // Sender 3 is the default in all three helpers, and it is the id controller_ starts with, so
  // plain calls come from the controller.
  InputOutcome Mouse(std::int32_t x, std::int32_t y, std::uint32_t flags, std::uint8_t sender = 3,
                     std::int32_t wheel = 0) {
    return host_.OnInput(EncodeMouseInput({x, y, wheel, flags}), sender);
  }
  InputOutcome Key(std::uint16_t key, std::uint16_t scan, std::uint32_t flags, std::uint8_t sender = 3) {
    return host_.OnInput(EncodeKeyInput({key, scan, flags}), sender);
  }
  ActionOutcome Action(std::int32_t action, std::int32_t value, std::uint8_t sender = 3) {
    return host_.OnSpecialAction(EncodeSpecialAction({action, value}), sender);
  }

  // The host rewrites this: ParticipantLeft for the controller and ShowingEnded set it back to
  // kControlNobody.
  std::atomic<std::int32_t> controller_{3};
  // In the special-action cases 1 is the showing side, 2 a viewer and 0 no role yet.
  std::int32_t role_ = 1;
  FakeInjector injector_;
  FakeCapture capture_;
  HostInput host_;
};

TEST(NormalisedPointTest, CornersOfTheVirtualScreenMapToTheEndsOfTheRange) {
  const VirtualScreen screen{-1280, 0, 2304, 1024};
  struct Case {
    ScreenPoint in, out;
  } cases[] = {{{-1280, 0}, {0, 0}}, {{1023, 1023}, {65535, 65535}}, {{0, 512}, {36424, 32800}}};
  for (const Case& c : cases) EXPECT_EQ(NormalisedPoint(c.in, screen), c.out) << c.in.x << "," << c.in.y;
}

TEST_F(HostInputTest, EventsAreCheckedInOrderBeforeAnythingIsInjected) {
  struct Case {
    const char* what;
    std::int32_t controller;
    CaptureState state;
    std::uint8_t sender;
    InputOutcome outcome;
  } cases[] = {
      {"the controller, capture running", 3, CaptureState::kRunning, 3, InputOutcome::kInjected},
      {"everybody may control", kControlEverybody, CaptureState::kRunning, 7, InputOutcome::kInjected},
      {"locked: nobody", kControlNobody, CaptureState::kRunning, 3, InputOutcome::kNoControl},
      {"another participant", 3, CaptureState::kRunning, 4, InputOutcome::kNoControl},
      {"capture paused", 3, CaptureState::kPaused, 3, InputOutcome::kNotCapturing},
      {"capture starting", 3, CaptureState::kStarting, 3, InputOutcome::kNotCapturing},
  };
  // Each case pairs one failing check with its outcome. Control compares controller_ with the
  // sender, kControlEverybody lets any sender in, and a paused or starting capture stops even the
  // controller.
  for (const Case& c : cases) {
    controller_ = c.controller;
    capture_.state = c.state;
    injector_.calls.clear();
    EXPECT_EQ(Key(0x41, 0x1E, 0, c.sender), c.outcome) << c.what;
    // Nothing may reach the injector unless the outcome is kInjected.
    EXPECT_EQ(injector_.calls.empty(), c.outcome != InputOutcome::kInjected) << c.what;
    // A key up after each case keeps an accepted A from still being held in the next case; its
    // outcome is not checked.
    Key(0x41, 0x1E, kKeyUp, c.sender);
  }
  // One byte longer than the 28-byte event, so the length check rejects it.
  Bytes longer = EncodeKeyInput({0x41, 0x1E, 0});
  longer.push_back(0);
  EXPECT_EQ(host_.OnInput(longer, 3), InputOutcome::kMalformed);
}

// A move adds the origin -100 to x, and a button line records the pointer. Button flags reach
// SendButtons without the move and absolute bits: Absolute|Move|LeftDown gives "buttons 2". Points
// from x = 1124 on, and below 0, are off the screen. Bit 0x0100 is outside kMouseKnownFlags. Over
// a hidden area clicks and the wheel are refused, but a pure move still goes through.
TEST_F(HostInputTest, MouseEventsLandWhereTheyPointOnlyWithTheMoveFlag) {
  struct Case {
    const char* what;
    std::int32_t x, y;
    std::uint32_t flags;
    bool hidden;
    InputOutcome outcome;
    std::vector<std::string> calls;
  } cases[] = {
      {"move and click at the point (origin added)",
       10,
       20,
       kMouseAbsolute | kMouseMove | kMouseLeftDown,
       false,
       InputOutcome::kInjected,
       {"move -90,20", "buttons 2 0 at -90,20"}},
      {"a click without move lands at the pointer",
       5000,
       5000,
       kMouseRightDown,
       false,
       InputOutcome::kInjected,
       {"buttons 8 0 at 500,400"}},
      {"a wheel lands at the pointer",
       0,
       0,
       kMouseWheel,
       false,
       InputOutcome::kInjected,
       {"buttons 2048 -120 at 500,400"}},
      {"a point off the virtual screen", 1124, 5, kMouseAbsolute | kMouseMove, false, InputOutcome::kOffScreen, {}},
      {"a negative point off the screen", -1, 5, kMouseMove, false, InputOutcome::kOffScreen, {}},
      {"flag bits no viewer sends", 1, 1, kMouseMove | 0x0100, false, InputOutcome::kUnknownFlags, {}},
      {"a click on a hidden area", 1, 1, kMouseMove | kMouseLeftDown, true, InputOutcome::kHidden, {}},
      {"a wheel over a hidden area at the pointer", 1, 1, kMouseWheel, true, InputOutcome::kHidden, {}},
      {"a pure move over a hidden area", 1, 1, kMouseMove, true, InputOutcome::kInjected, {"move -99,1"}},
  };
  for (const Case& c : cases) {
    injector_.calls.clear();
    injector_.pointer = {500, 400};
    injector_.hidden = c.hidden;
    // The wheel amount -120 is sent only with the wheel flag, and the expected line shows it
    // reaching SendButtons unchanged.
    EXPECT_EQ(Mouse(c.x, c.y, c.flags, 3, c.flags & kMouseWheel ? -120 : 0), c.outcome) << c.what;
    EXPECT_EQ(injector_.calls, c.calls) << c.what;
  }
}

// A move whose pixel is unchanged gives no hints. Once the pixel is changed, the move asks for the
// window at the desktop point -89,10 and then signals. A key asks for the focus area instead.
TEST_F(HostInputTest, ClicksMarkTheWindowAndMovesOnlyAChangedPixel) {
  Mouse(10, 10, kMouseMove);
  EXPECT_TRUE(capture_.hints.empty());
  capture_.pixel_changed = true;
  Mouse(11, 10, kMouseMove);
  EXPECT_EQ(capture_.hints, (std::vector<std::string>{"window -89,10", "signal"}));
  capture_.hints.clear();
  Key(0x41, 0, 0);
  EXPECT_EQ(capture_.hints, (std::vector<std::string>{"focus"}));
}

// Sender 4 is not the controller (3), so its mouse events never reach the desktop. Only its name
// tag moves, to 50 - 100 = -50,60, with "left" while the left button is down.
TEST_F(HostInputTest, AMoveWithoutControlMovesTheSendersNameTagAndNothingElse) {
  struct Case {
    const char* what;
    bool off, clicks_only;
    std::uint32_t flags;
    std::vector<std::string> calls;
  } cases[] = {
      {"a move", false, false, kMouseMove, {"tag 4 -50,60"}},
      {"a move with the left button", false, false, kMouseMove | kMouseLeftDown, {"tag 4 -50,60 left"}},
      {"a click without move", false, false, kMouseLeftDown, {}},
      {"tags switched off", true, false, kMouseMove | kMouseLeftDown, {}},
      {"tags for clicks only: a move", false, true, kMouseMove, {}},
      {"tags for clicks only: a click", false, true, kMouseMove | kMouseLeftDown, {"tag 4 -50,60 left"}},
  };
  // Each case builds its own host from the changed setup. It shares injector_ and capture_ with
  // the fixture's host_, which gets no events here.
  for (const Case& c : cases) {
    HostInputSetup setup = MakeSetup();
    setup.name_tags_off = c.off;
    setup.name_tags_on_clicks_only = c.clicks_only;
    HostInput host(injector_, setup);
    host.SetCapture(&capture_);
    injector_.calls.clear();
    host.OnInput(EncodeMouseInput({50, 60, 0, c.flags}), 4);
    EXPECT_EQ(injector_.calls, c.calls) << c.what;
  }
}

// The expected flags carry kKeyScanCode (8) added by the host: 0 becomes 8, and Extended|Up (3)
// becomes 11. A zero scan code is filled from ScanCodeOfKey, where 0x41 gives 30. F11 is caught by
// its key, and also by a scan code that maps to it.
TEST_F(HostInputTest, KeysGoByScanCodeAndNeverAsTheLockKey) {
  struct Case {
    const char* what;
    std::uint16_t key, scan;
    std::uint32_t flags;
    InputOutcome outcome;
    std::vector<std::string> calls;
  } cases[] = {
      {"scan code looked up", 0x41, 0, 0, InputOutcome::kInjected, {"key 65 30 8"}},
      {"scan code kept, extended", 0x41, 0x1E, kKeyExtended | kKeyUp, InputOutcome::kInjected, {"key 65 30 11"}},
      {"F11 by its key", kKeyF11, 0, 0, InputOutcome::kLockKey, {}},
      {"F11 by its scan code", 0x41, 0x57, 0, InputOutcome::kLockKey, {}},
      {"unknown flag bits", 0x41, 0x1E, 0x10, InputOutcome::kUnknownFlags, {}},
  };
  for (const Case& c : cases) {
    injector_.calls.clear();
    EXPECT_EQ(Key(c.key, c.scan, c.flags), c.outcome) << c.what;
    EXPECT_EQ(injector_.calls, c.calls) << c.what;
  }
  // With the foreground refusing keys, even an A that was injected above sends nothing.
  injector_.foreground_refuses = true;
  injector_.calls.clear();
  EXPECT_EQ(Key(0x41, 0x1E, 0), InputOutcome::kFocusRefused);
  EXPECT_TRUE(injector_.calls.empty());
}

// Num Lock is not forwarded as a key. The down is held back as pending and the matching up sends
// one toggle. An up with no down before it stays pending, and a non-controller's pair is refused,
// so the log holds a single numlock.
TEST_F(HostInputTest, NumLockTogglesOncePerPairAndOnlyForTheController) {
  EXPECT_EQ(Key(kKeyNumLock, 0x45, kKeyExtended), InputOutcome::kNumLockPending);
  EXPECT_EQ(Key(kKeyNumLock, 0x45, kKeyExtended | kKeyUp), InputOutcome::kNumLockToggled);
  EXPECT_EQ(Key(kKeyNumLock, 0x45, kKeyExtended | kKeyUp), InputOutcome::kNumLockPending);  // no down before
  EXPECT_EQ(Key(kKeyNumLock, 0x45, kKeyExtended, 4), InputOutcome::kNoControl);
  EXPECT_EQ(Key(kKeyNumLock, 0x45, kKeyExtended | kKeyUp, 4), InputOutcome::kNoControl);
  EXPECT_EQ(injector_.calls, (std::vector<std::string>{"numlock"}));
}

TEST_F(HostInputTest, HeldKeysAndButtonsAreReleasedForExactlyTheirSender) {
  // Everybody may control, so senders 3 and 5 can both hold input.
  controller_ = kControlEverybody;
  Key(16, 0x2A, 0, 3);                              // Shift down by 3
  Key(17, 0x1D, kKeyExtended, 3);                   // right Ctrl down by 3
  Key(17, 0x1D, 0, 3);                              // left Ctrl down by 3
  Key(17, 0x1D, kKeyUp, 3);                         // left Ctrl up again
  Mouse(1, 1, kMouseMove | kMouseLeftDown, 3);      // left button down by 3
  Mouse(1, 1, kMouseRightDown | kMouseRightUp, 3);  // a whole right click
  Key(0x41, 0x1E, 0, 5);                            // A down by 5
  // Sender 3 holds Shift, right Ctrl and the left button. Left Ctrl went up again and the right
  // click carried its own up, even though both Ctrl keys share key 17 and differ only by the
  // extended bit.
  EXPECT_EQ(host_.HeldBy(3), 3u);
  EXPECT_EQ(host_.HeldBy(5), 1u);
  injector_.calls.clear();
  host_.ParticipantLeft(3);
  // Right Ctrl (flags 1 + 2 + 8 = 11) goes up before Shift, the reverse of pressing. Then the left
  // button goes up (4) at -99,1, where the click left the pointer.
  EXPECT_EQ(injector_.calls, (std::vector<std::string>{"key 17 29 11", "key 16 42 10", "buttons 4 0 at -99,1"}));
  EXPECT_EQ(host_.HeldBy(3), 0u);
  // Leaving resets the controller id only when the one leaving is the controller.
  EXPECT_EQ(controller_.load(), kControlEverybody);  // not the controller that left
  injector_.calls.clear();
  host_.ControllerChanged();
  // Sender 5's A is released as key 65, scan 30, flags 10 (up and scan code).
  EXPECT_EQ(injector_.calls, (std::vector<std::string>{"key 65 30 10"}));
  injector_.calls.clear();
  host_.ReleaseAll();
  // Everything was already released, so ReleaseAll has nothing to send.
  EXPECT_TRUE(injector_.calls.empty());
}

TEST_F(HostInputTest, TheControllerIdGoesBackToLockedWhenTheControllerLeavesOrShowingEnds) {
  host_.ParticipantLeft(4);
  EXPECT_EQ(controller_.load(), 3);
  host_.ParticipantLeft(3);
  EXPECT_EQ(controller_.load(), kControlNobody);
  controller_ = kControlEverybody;
  Key(16, 0x2A, 0, 9);
  injector_.calls.clear();
  host_.ShowingEnded();
  EXPECT_EQ(controller_.load(), kControlNobody);
  EXPECT_EQ(injector_.calls, (std::vector<std::string>{"key 16 42 10"}));
  // The controller is kControlNobody and capture_ still reports running, yet the outcome is
  // kNotCapturing. After ShowingEnded the host no longer counts as capturing, and that answer
  // comes before the control check.
  EXPECT_EQ(Key(0x41, 0x1E, 0, 9), InputOutcome::kNotCapturing);
}

TEST_F(HostInputTest, StoppingOrPausingCaptureReleasesEverything) {
  Key(16, 0x2A, 0);
  injector_.calls.clear();
  // Detaching the capture releases held input, so Shift goes up.
  host_.SetCapture(nullptr);
  EXPECT_EQ(injector_.calls, (std::vector<std::string>{"key 16 42 10"}));
}

TEST_F(HostInputTest, SpecialActionsActOnlyOnTheShowingSideForTheController) {
  struct Case {
    const char* what;
    std::int32_t role;
    CaptureState state;
    std::uint8_t sender;
    std::int32_t action, value;
    ActionOutcome outcome;
    std::vector<std::string> calls;
  } cases[] = {
      {"Alt+Tab by the controller", 1, CaptureState::kRunning, 3, 2, 1, ActionOutcome::kDone, {"press 1"}},
      {"Ctrl+Esc", 1, CaptureState::kRunning, 3, 2, 2, ActionOutcome::kDone, {"press 2"}},
      {"Ctrl+Alt+Del", 1, CaptureState::kRunning, 3, 2, 3, ActionOutcome::kDone, {"secure attention"}},
      {"task manager", 1, CaptureState::kRunning, 3, 3, 0, ActionOutcome::kDone, {"task manager"}},
      {"hide desktop", 1, CaptureState::kRunning, 3, 1, -1, ActionOutcome::kDone, {"desktop hidden"}},
      {"show desktop", 1, CaptureState::kRunning, 3, 1, 0, ActionOutcome::kDone, {"desktop shown"}},
      {"Alt+Tab by another participant", 1, CaptureState::kRunning, 4, 2, 1, ActionOutcome::kNoControl, {}},
      {"task manager on a viewer", 2, CaptureState::kRunning, 3, 3, 0, ActionOutcome::kNotShowing, {}},
      {"Alt+Tab before a role", 0, CaptureState::kRunning, 3, 2, 1, ActionOutcome::kNotShowing, {}},
      {"task manager while paused", 1, CaptureState::kPaused, 3, 3, 0, ActionOutcome::kNotShowing, {}},
      {"an unknown key set", 1, CaptureState::kRunning, 3, 2, 9, ActionOutcome::kUnknown, {}},
      {"an unknown action", 1, CaptureState::kRunning, 3, 7, 0, ActionOutcome::kUnknown, {}},
  };
  // An action is done only with role 1, a running capture and the controller as sender. A viewer,
  // no role or a paused capture give kNotShowing, and another sender gives kNoControl. Value 9 for
  // key presses and action 7 are unknown.
  for (const Case& c : cases) {
    role_ = c.role;
    capture_.state = c.state;
    injector_.calls.clear();
    EXPECT_EQ(Action(c.action, c.value, c.sender), c.outcome) << c.what;
    EXPECT_EQ(injector_.calls, c.calls) << c.what;
  }
  role_ = 1;
  capture_.state = CaptureState::kRunning;
  // Action 4 with value -1 switches the input lock on.
  EXPECT_EQ(Action(4, -1), ActionOutcome::kDone);
  EXPECT_TRUE(host_.InputLocked());
  // Nine bytes instead of eight.
  EXPECT_EQ(host_.OnSpecialAction(Bytes(9, 0), 3), ActionOutcome::kMalformed);
}

TEST_F(HostInputTest, ReleasingLocalModifiersLiftsAltThenCtrl) {
  // Alt (18, scan 56 from the fake) goes up before Ctrl (17, scan 29), each with flags 10.
  host_.ReleaseLocalModifiers();
  EXPECT_EQ(injector_.calls, (std::vector<std::string>{"key 18 56 10", "key 17 29 10"}));
}

}  // namespace
}  // namespace orv
