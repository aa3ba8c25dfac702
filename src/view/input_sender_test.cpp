/*
 * Tests the mouse and key event builders against tables of expected fields. It then drives
 * ViewInput through a fixture whose send callbacks decode each record and collect it under a
 * mutex. The routing test runs every kind of send against several targets. The move test starts
 * the pointer thread and polls until its send arrives. The release tests check which ups go out on
 * focus loss and in the stuck-key repair, and that each goes out once.
 */
#include "view/input_sender.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace orv {
namespace {

// Pairs each button and action with the flags it must produce on top of the absolute move flags.
TEST(InputSenderTest, ButtonsCarryTheMoveAndTheirOwnFlagsADoubleClickBoth) {
  const std::uint32_t base = kMouseAbsolute | kMouseMove;
  const struct {
    PointerButton button;
    ButtonAction action;
    std::uint32_t flags;
  } cases[] = {
      {PointerButton::kLeft, ButtonAction::kDown, base | kMouseLeftDown},
      {PointerButton::kLeft, ButtonAction::kUp, base | kMouseLeftUp},
      {PointerButton::kLeft, ButtonAction::kDoubleClick, base | kMouseLeftDown | kMouseLeftUp},
      {PointerButton::kRight, ButtonAction::kDown, base | kMouseRightDown},
      {PointerButton::kRight, ButtonAction::kUp, base | kMouseRightUp},
      {PointerButton::kRight, ButtonAction::kDoubleClick, base | kMouseRightDown | kMouseRightUp},
      {PointerButton::kMiddle, ButtonAction::kDown, base | kMouseMiddleDown},
      {PointerButton::kMiddle, ButtonAction::kUp, base | kMouseMiddleUp},
      {PointerButton::kMiddle, ButtonAction::kDoubleClick, base | kMouseMiddleDown | kMouseMiddleUp},
  };
  // Every case uses the same point, so only the flags vary.
  for (const auto& c : cases) {
    EXPECT_EQ(ButtonEvent({12, 34}, c.button, c.action), (MouseInput{12, 34, 0, c.flags}));
  }
  EXPECT_EQ(MoveEvent({5, 6}), (MouseInput{5, 6, 0, base}));
  EXPECT_EQ(WheelEvent({7, 8}, -120), (MouseInput{7, 8, -120, kMouseWheel}));
}

// High bits of the data other than bit 24 are ignored. 0xC01E0001 yields scan 0x1E without the
// extended flag, while 0x01530001 has bit 24 set and yields scan 0x53 with it.
TEST(InputSenderTest, KeysTakeScanCodeAndExtendedBitFromTheMessageData) {
  const struct {
    std::uint16_t key;
    std::uint32_t data;
    bool up;
    std::optional<KeyInput> event;
  } cases[] = {
      {0x41, 0x001E0001, false, KeyInput{0x41, 0x1E, 0}},
      {0x41, 0xC01E0001, true, KeyInput{0x41, 0x1E, kKeyUp}},
      {0x2E, 0x01530001, false, KeyInput{0x2E, 0x53, kKeyExtended}},
      {0x2E, 0xC1530001, true, KeyInput{0x2E, 0x53, kKeyUp | kKeyExtended}},
      {kKeyControl, 0x011D0001, false, KeyInput{kKeyControl, 0x1D, kKeyExtended}},
      {kKeyByScanCode, 0x00730001, false, KeyInput{kKeyByScanCode, 0x73, kKeyScanCode}},
      {kKeyByScanCode, 0xC0730001, true, KeyInput{kKeyByScanCode, 0x73, kKeyUp | kKeyScanCode}},
      {kKeyLeftWindows, 0x015B0001, false, std::nullopt},
      {kKeyRightWindows, 0x015C0001, false, std::nullopt},
      {kKeyApplications, 0x015D0001, false, std::nullopt},
      {kKeyLeftWindows, 0xC15B0001, true, KeyInput{kKeyLeftWindows, 0x5B, kKeyUp | kKeyExtended}},
      {kKeyApplications, 0xC15D0001, true, KeyInput{kKeyApplications, 0x5D, kKeyUp | kKeyExtended}},
  };
  // Downs of the Windows and application keys give no event, while their ups pass with the
  // extended flag taken from bit 24.
  for (const auto& c : cases) {
    EXPECT_EQ(KeyEventFor(c.key, c.data, c.up), c.event) << "key " << c.key << " up " << c.up;
  }
  EXPECT_EQ(F12DownEvent(), (KeyInput{kKeyF12, 0, 0}));
}

// A view's input with a target the test sets and the sends it made.
struct Sent {
  InputEvent event;
  std::uint8_t participant;
};

// The mutex guards the collected sends because moves come from the pointer thread while the test
// reads on its own thread.
class ViewInputFixture {
 public:
  // Decoding inside the callbacks checks every record that is sent. The throttle is null, so the
  // pointer thread sends without pacing.
  ViewInputFixture()
      : input_(clock_, {[this] { return target_; },
                        [this](ByteView data, std::uint8_t participant) {
                          Sent sent{{}, participant};
                          EXPECT_TRUE(DecodeInputEvent(data, sent.event));
                          std::lock_guard<std::mutex> hold(lock_);
                          sent_.push_back(sent);
                        },
                        [this](ByteView data) {
                          SpecialAction action;
                          EXPECT_TRUE(DecodeSpecialAction(data, action));
                          std::lock_guard<std::mutex> hold(lock_);
                          actions_.push_back(action);
                        },
                        nullptr}) {}

  // Hands over everything collected so far and leaves the list empty, so each call sees only new
  // sends.
  std::vector<Sent> TakeSent() {
    std::lock_guard<std::mutex> hold(lock_);
    return std::exchange(sent_, {});
  }
  std::vector<SpecialAction> TakeActions() {
    std::lock_guard<std::mutex> hold(lock_);
    return std::exchange(actions_, {});
  }
  // Everything the view can send, once: a click, a wheel turn, a key, an
  // action.
  void DoEverything() {
    input_.Button({10, 20}, PointerButton::kLeft, ButtonAction::kDown);
    input_.Wheel({10, 20}, 120);
    input_.Key(0x41, 0x001E0001, false);
    input_.SendKey(F12DownEvent());
    input_.SendAction({kActionPressKeys, kPressAltTab});
  }

  // clock_ and target_ come before input_, so both exist when input_ is built and its callbacks
  // can read target_.
  ManualClock clock_;
  InputTarget target_;
  ViewInput input_;

 private:
  std::mutex lock_;
  std::vector<Sent> sent_;
  std::vector<SpecialAction> actions_;
};

// A shown id of 256 does not fit in a byte. Like no screen, playback or view only, it blocks every
// record and the action.
TEST(InputSenderTest, InputGoesOnlyToTheShownParticipantAndNeverWithoutAScreenOrInPlayback) {
  const struct {
    InputTarget target;
    std::size_t events;
    std::size_t actions;
  } cases[] = {
      {{3, false, false}, 4, 1},   {{-1, false, false}, 0, 0},
      {{3, true, false}, 0, 0},    {{3, false, true}, 0, 0},  // view only: moves only
      {{256, false, false}, 0, 0},
  };
  for (const auto& c : cases) {
    ViewInputFixture f;
    f.target_ = c.target;
    f.DoEverything();
    const std::vector<Sent> sent = f.TakeSent();
    EXPECT_EQ(sent.size(), c.events) << "shown " << c.target.shown;
    for (const Sent& s : sent) EXPECT_EQ(s.participant, c.target.shown);
    EXPECT_EQ(f.TakeActions().size(), c.actions) << "shown " << c.target.shown;
  }
}

TEST(InputSenderTest, AViewOnlyParticipantStillSendsMoves) {
  ViewInputFixture f;
  f.target_ = {5, false, true};
  f.input_.Start();
  // Requires the clock to report one waiter before any move is recorded, so the pointer thread is
  // running.
  ASSERT_TRUE(f.clock_.AwaitWaiters(1));
  f.input_.Move({-1, -1});  // off the remote screen
  f.input_.Move({40, 50});
  std::vector<Sent> sent;
  // Polls up to 1000 times with 5 ms sleeps, about five seconds, for the pointer thread's send.
  for (int i = 0; i < 1000 && sent.empty(); ++i) {
    sent = f.TakeSent();
    if (sent.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Only the valid point produces a send, because the first one was never recorded.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].participant, 5);
  EXPECT_EQ(sent[0].event.mouse, MoveEvent({40, 50}));
  f.input_.Stop();
}

TEST(InputSenderTest, LosingTheFocusSendsTheUpOfEveryKeyItSentDown) {
  ViewInputFixture f;
  f.target_ = {2, false, false};
  // Scan 0x2A is not 0x36, so this Shift is kept as left Shift. Alt's data 0x20380001 has bit 24
  // clear, so it is kept as left Alt.
  f.input_.Key(kKeyShift, 0x002A0001, false);
  f.input_.Key(kKeyAlt, 0x20380001, false);
  f.input_.Key(kKeyLeftWindows, 0x015B0001, false);  // not sent, so not released
  f.input_.Key(0x43, 0x002E0001, false);
  f.input_.Key(0x43, 0xC02E0001, true);
  // Four records went out: Shift, Alt, and the C down and up.
  EXPECT_EQ(f.TakeSent().size(), 4u);
  f.input_.ReleaseAll();
  std::vector<KeyInput> ups;
  for (const Sent& s : f.TakeSent()) ups.push_back(s.event.key);
  // C is absent because its up already forgot it. The ups come in side-code order.
  EXPECT_EQ(ups, (std::vector<KeyInput>{{kKeyLeftShift, 0x2A, kKeyUp}, {kKeyLeftAlt, 0x38, kKeyUp}}));
  // The first release forgot every key, so the second one sends nothing.
  f.input_.ReleaseAll();
  EXPECT_TRUE(f.TakeSent().empty());
}

TEST(InputSenderTest, TheRepairSendsTheUpOfAModifierFoundReleasedAndOnlyOnce) {
  ViewInputFixture f;
  f.target_ = {2, false, false};
  // Bit 24 in 0x011D0001 makes this right Ctrl, and scan 0x36 makes the next key right Shift.
  f.input_.Key(kKeyControl, 0x011D0001, false);
  f.input_.Key(kKeyShift, 0x00360001, false);
  f.TakeSent();
  const auto only_shift_held = [](std::uint16_t side) { return side == kKeyRightShift; };
  f.input_.ReleaseReleased(only_shift_held);
  // The second repair finds Ctrl already forgotten and sends nothing more.
  f.input_.ReleaseReleased(only_shift_held);
  const std::vector<Sent> sent = f.TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].event.key, (KeyInput{kKeyRightControl, 0x1D, kKeyUp | kKeyExtended}));
  // Right Shift stays remembered because the predicate reports it held.
  EXPECT_TRUE(f.input_.Keys().Down(kKeyRightShift));
}

}  // namespace
}  // namespace orv
