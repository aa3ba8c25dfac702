#pragma once
// The showing side's remote input: what happens to one input event or
// special action that a participant sent. The decision is portable; the
// desktop it acts on (injection, pointer, keyboard layout, foreground window,
// name tags, special actions) is an InputInjector, whose Windows body lives
// in input_injector_win.cpp.
//
// Order of the checks for an input event: exact length and a known kind;
// the capture running; the sender may control (controller id == sender or
// -1; 0 is locked: nobody). Mouse: unknown flag bits are dropped; the point
// where a click lands is the event's point only with the move flag, else
// the real pointer; a point outside the virtual screen is dropped; a button
// or wheel in an area the application filter hides is dropped. A move of a
// participant without control becomes that participant's name tag. Keys:
// F11 (the host's lock key) never passes, whether named by the virtual key
// or by the scan code; Num Lock toggles once per down and up pair; nothing
// is injected while this program or a hidden application has the focus.
//
// Every key and button injected down is remembered per sender, so that the
// host releases exactly those when the controller changes, the sender
// leaves, or showing pauses or ends.
//
// Threads: OnInput and OnSpecialAction run on the receive thread; the rest
// from the session loop, the bar or participant handling. One lock guards
// the state and the injector calls; the injector never waits for a window.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/byte_io.h"
#include "screen/screen_capture.h"
#include "view/input_messages.h"

namespace orv {

inline constexpr std::int32_t kControlNobody = 0;
inline constexpr std::int32_t kControlEverybody = -1;

struct ScreenPoint {
  int x = 0;
  int y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

// The virtual screen in screen coordinates.
struct VirtualScreen {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool Contains(ScreenPoint p) const { return p.x >= left && p.y >= top && p.x - left < width && p.y - top < height; }
};

// The 0..65535 coordinates of an absolute pointer event over the whole
// virtual screen for a screen point inside it.
ScreenPoint NormalisedPoint(ScreenPoint point, const VirtualScreen& screen);

// The platform's desktop. Called with HostInput's lock held, from the
// threads HostInput names; no method waits for a window. The Windows one is
// made by MakeInputInjector (input_injector_win.h).
class InputInjector {
 public:
  virtual ~InputInjector() = default;

  virtual VirtualScreen Screen() = 0;
  virtual ScreenPoint PointerPosition() = 0;
  // The virtual key a scan code gives on this keyboard (0: none).
  virtual std::uint16_t KeyOfScanCode(std::uint16_t scan_code, bool extended) = 0;
  virtual std::uint16_t ScanCodeOfKey(std::uint16_t virtual_key) = 0;
  // The application filter's answers.
  virtual bool PointHidden(ScreenPoint point) = 0;
  // The foreground window belongs to this program or to a hidden application.
  virtual bool ForegroundRefusesKeys() = 0;

  // Puts the pointer there and sends the move.
  virtual void MovePointer(ScreenPoint point) = 0;
  // Buttons and wheel (flags without move and absolute) at the pointer.
  virtual void SendButtons(std::uint32_t flags, std::int32_t wheel) = 0;
  // A key by scan code (the flags carry the scan-code bit).
  virtual void SendKey(const KeyInput& key) = 0;
  // Num Lock down and up with the extended flag.
  virtual void ToggleNumLock() = 0;
  // The short pause after every injected event.
  virtual void PauseAfterEvent() = 0;

  // A participant without control pointed there (left: with the left button).
  virtual void MoveNameTag(std::uint8_t sender, ScreenPoint point, bool left) = 0;

  virtual void PressKeys(std::int32_t which) = 0;  // kPressAltTab, kPressCtrlEsc
  virtual void SecureAttention() = 0;
  virtual void StartTaskManager() = 0;
  virtual void ShowDesktop(bool shown) = 0;  // the hide-desktop action
};

enum class InputOutcome {
  kInjected,
  kMalformed,       // wrong length or kind
  kNotCapturing,    // capture not running
  kNoControl,       // the sender may not control
  kNameTag,         // a move without control moved the sender's name tag
  kUnknownFlags,    // flag bits no viewer sends
  kOffScreen,       // landing point outside the virtual screen
  kHidden,          // button or wheel over a hidden area
  kLockKey,         // F11
  kFocusRefused,    // own or hidden application in the foreground
  kNumLockPending,  // the down half of Num Lock
  kNumLockToggled,
};

enum class ActionOutcome { kDone, kMalformed, kNotShowing, kNoControl, kUnknown };

const char* OutcomeName(InputOutcome outcome);

struct HostInputSetup {
  std::atomic<std::int32_t>* controller = nullptr;  // process-wide controller id
  // The host's input lock, which special action 4 and the lock commands
  // set; only stored. Null: the object's own flag.
  std::atomic<bool>* input_lock = nullptr;
  std::function<std::int32_t()> role;  // 1 while showing
  // disableshowcursor, clickshowcursor
  bool name_tags_off = false;
  bool name_tags_on_clicks_only = false;
};

class HostInput {
 public:
  // `injector` outlives this; the setup's controller too.
  HostInput(InputInjector& injector, HostInputSetup setup);

  // The showing loop's capture while it runs, null when it stops. Setting
  // null releases every held key and button (showing ends or pauses).
  void SetCapture(ScreenCapture* capture);

  InputOutcome OnInput(ByteView data, std::uint8_t sender);
  ActionOutcome OnSpecialAction(ByteView data, std::uint8_t sender);

  // The controller id changed: every sender's held keys are released.
  void ControllerChanged();
  // Capture paused: the same.
  void ReleaseAll();
  // A participant left: its held keys go up, and a controller that left
  // makes the controller id 0 (ids are reused).
  void ParticipantLeft(std::int32_t id);
  // Showing ended: held keys up, controller id 0.
  void ShowingEnded();
  // Alt, then Ctrl up on the local machine.
  void ReleaseLocalModifiers();

  bool InputLocked() const { return setup_.input_lock->load(); }
  // Keys and buttons of `sender` injected down and not yet up.
  std::size_t HeldBy(std::uint8_t sender) const;

 private:
  struct Held {
    std::vector<KeyInput> keys;  // as sent down
    std::uint32_t buttons = 0;   // down flags
    bool num_lock_down = false;
  };

  bool MayControl(std::uint8_t sender) const;
  InputOutcome OnMouse(MouseInput mouse, std::uint8_t sender);
  InputOutcome OnKey(KeyInput key, std::uint8_t sender);
  void ReleaseLocked(Held& held);
  void ReleaseAllLocked();
  bool CaptureRunning() const;

  InputInjector& injector_;
  HostInputSetup setup_;
  std::atomic<bool> own_input_lock_{false};
  mutable std::mutex lock_;
  ScreenCapture* capture_ = nullptr;
  std::map<std::uint8_t, Held> held_;
  ScreenPoint last_injected_;
};

}  // namespace orv
