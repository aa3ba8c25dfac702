#include "view/host_input.h"

#include <algorithm>
#include <bit>

#include "base/trace.h"

namespace orv {

namespace {

constexpr std::uint32_t kDownFlags = kMouseLeftDown | kMouseRightDown | kMouseMiddleDown;

// The up flag of each button's down flag.
constexpr std::uint32_t UpOf(std::uint32_t down) { return down << 1; }

bool SameKey(const KeyInput& a, const KeyInput& b) {
  return a.scan_code == b.scan_code && (a.flags & kKeyExtended) == (b.flags & kKeyExtended);
}

}  // namespace

ScreenPoint NormalisedPoint(ScreenPoint point, const VirtualScreen& screen) {
  const auto scale = [](int offset, int size) {
    if (size <= 1) return 0;
    return static_cast<int>((static_cast<std::int64_t>(offset) * 65535 + (size - 1) / 2) / (size - 1));
  };
  return {scale(point.x - screen.left, screen.width), scale(point.y - screen.top, screen.height)};
}

const char* OutcomeName(InputOutcome outcome) {
  switch (outcome) {
    case InputOutcome::kInjected:
      return "injected";
    case InputOutcome::kMalformed:
      return "malformed";
    case InputOutcome::kNotCapturing:
      return "not capturing";
    case InputOutcome::kNoControl:
      return "no control";
    case InputOutcome::kNameTag:
      return "name tag";
    case InputOutcome::kUnknownFlags:
      return "unknown flags";
    case InputOutcome::kOffScreen:
      return "off screen";
    case InputOutcome::kHidden:
      return "hidden area";
    case InputOutcome::kLockKey:
      return "lock key";
    case InputOutcome::kFocusRefused:
      return "focus refused";
    case InputOutcome::kNumLockPending:
      return "num lock down";
    case InputOutcome::kNumLockToggled:
      return "num lock toggled";
  }
  return "?";
}

HostInput::HostInput(InputInjector& injector, HostInputSetup setup) : injector_(injector), setup_(std::move(setup)) {
  if (!setup_.input_lock) setup_.input_lock = &own_input_lock_;
}

void HostInput::SetCapture(ScreenCapture* capture) {
  std::lock_guard<std::mutex> lock(lock_);
  capture_ = capture;
  if (!capture) ReleaseAllLocked();
}

bool HostInput::CaptureRunning() const { return capture_ && capture_->State() == CaptureState::kRunning; }

bool HostInput::MayControl(std::uint8_t sender) const {
  if (!setup_.controller) return false;
  const std::int32_t controller = setup_.controller->load();
  return controller == kControlEverybody || (controller > 0 && controller == sender);
}

InputOutcome HostInput::OnInput(ByteView data, std::uint8_t sender) {
  InputEvent event;
  if (!DecodeInputEvent(data, event)) return InputOutcome::kMalformed;
  std::lock_guard<std::mutex> lock(lock_);
  if (!CaptureRunning()) return InputOutcome::kNotCapturing;
  return event.kind == InputKind::kMouse ? OnMouse(event.mouse, sender) : OnKey(event.key, sender);
}

InputOutcome HostInput::OnMouse(MouseInput mouse, std::uint8_t sender) {
  if ((mouse.flags & ~kMouseKnownFlags) != 0) return InputOutcome::kUnknownFlags;
  const VirtualScreen screen = injector_.Screen();
  const bool moves = (mouse.flags & kMouseMove) != 0;
  const ScreenPoint event_point{screen.left + mouse.x, screen.top + mouse.y};
  if (!MayControl(sender)) {
    // Only a move says where the participant points; it is shown, never injected.
    if (!moves || !screen.Contains(event_point)) return InputOutcome::kNoControl;
    const bool left = (mouse.flags & kMouseLeftDown) != 0;
    if (setup_.name_tags_off || (setup_.name_tags_on_clicks_only && !left)) return InputOutcome::kNoControl;
    injector_.MoveNameTag(sender, event_point, left);
    return InputOutcome::kNameTag;
  }
  const ScreenPoint landing = moves ? event_point : injector_.PointerPosition();
  if (!screen.Contains(landing)) return InputOutcome::kOffScreen;
  const std::uint32_t acts = mouse.flags & (kMouseButtonFlags | kMouseWheel);
  if (acts != 0 && injector_.PointHidden(landing)) return InputOutcome::kHidden;
  if (moves) {
    injector_.MovePointer(landing);
    last_injected_ = landing;
  }
  if (acts != 0) {
    injector_.SendButtons(acts, (acts & kMouseWheel) ? mouse.wheel : 0);
    Held& held = held_[sender];
    held.buttons |= acts & kDownFlags;
    held.buttons &= ~((acts >> 1) & kDownFlags);  // each up flag clears its down flag
  }
  injector_.PauseAfterEvent();
  if (acts != 0 || capture_->IsPixelChanged(landing.x, landing.y)) {
    capture_->InvalidateWindowAt(landing.x, landing.y);
    capture_->SignalScreenChanges();
  }
  return InputOutcome::kInjected;
}

InputOutcome HostInput::OnKey(KeyInput key, std::uint8_t sender) {
  if (!MayControl(sender)) return InputOutcome::kNoControl;
  if ((key.flags & ~kKeyKnownFlags) != 0) return InputOutcome::kUnknownFlags;
  const bool extended = (key.flags & kKeyExtended) != 0;
  if (key.virtual_key == kKeyF11 ||
      (key.scan_code != 0 && injector_.KeyOfScanCode(key.scan_code, extended) == kKeyF11)) {
    return InputOutcome::kLockKey;
  }
  const bool up = (key.flags & kKeyUp) != 0;
  if (key.virtual_key == kKeyNumLock) {
    Held& held = held_[sender];
    if (!up) {
      held.num_lock_down = true;
      return InputOutcome::kNumLockPending;
    }
    if (!held.num_lock_down) return InputOutcome::kNumLockPending;
    held.num_lock_down = false;
    injector_.ToggleNumLock();
    return InputOutcome::kNumLockToggled;
  }
  if (injector_.ForegroundRefusesKeys()) return InputOutcome::kFocusRefused;
  if (key.scan_code == 0) key.scan_code = injector_.ScanCodeOfKey(key.virtual_key);
  key.flags |= kKeyScanCode;
  injector_.SendKey(key);
  std::vector<KeyInput>& keys = held_[sender].keys;
  std::erase_if(keys, [&](const KeyInput& k) { return SameKey(k, key); });
  if (!up) keys.push_back(key);
  injector_.PauseAfterEvent();
  capture_->InvalidateFocusArea();
  return InputOutcome::kInjected;
}

ActionOutcome HostInput::OnSpecialAction(ByteView data, std::uint8_t sender) {
  SpecialAction action;
  if (!DecodeSpecialAction(data, action)) return ActionOutcome::kMalformed;
  std::lock_guard<std::mutex> lock(lock_);
  // A broadcast action reaches every participant: only the one that shows
  // its screen, while it captures, acts on it.
  if (!setup_.role || setup_.role() != 1 || !CaptureRunning()) return ActionOutcome::kNotShowing;
  if (!MayControl(sender)) return ActionOutcome::kNoControl;
  switch (action.action) {
    case kActionHideDesktop:
      injector_.ShowDesktop(action.value == 0);
      capture_->RefreshAllScreens();
      capture_->SignalScreenChanges();
      return ActionOutcome::kDone;
    case kActionPressKeys:
      if (action.value == kPressAltTab || action.value == kPressCtrlEsc) {
        injector_.PressKeys(action.value);
      } else if (action.value == kPressSecureAttention) {
        injector_.SecureAttention();
      } else {
        return ActionOutcome::kUnknown;
      }
      capture_->InvalidateFocusArea();
      return ActionOutcome::kDone;
    case kActionTaskManager:
      injector_.StartTaskManager();
      return ActionOutcome::kDone;
    case kActionInputLock:
      *setup_.input_lock = action.value != 0;
      return ActionOutcome::kDone;
    default:
      return ActionOutcome::kUnknown;
  }
}

void HostInput::ReleaseLocked(Held& held) {
  for (auto it = held.keys.rbegin(); it != held.keys.rend(); ++it) {
    KeyInput up = *it;
    up.flags |= kKeyUp;
    injector_.SendKey(up);
  }
  held.keys.clear();
  const std::uint32_t ups = UpOf(held.buttons & kMouseLeftDown) | UpOf(held.buttons & kMouseRightDown) |
                            UpOf(held.buttons & kMouseMiddleDown);
  if (ups != 0) injector_.SendButtons(ups, 0);
  held.buttons = 0;
  held.num_lock_down = false;
}

void HostInput::ReleaseAllLocked() {
  for (auto& [sender, held] : held_) ReleaseLocked(held);
  held_.clear();
}

void HostInput::ControllerChanged() { ReleaseAll(); }

void HostInput::ReleaseAll() {
  std::lock_guard<std::mutex> lock(lock_);
  ReleaseAllLocked();
}

void HostInput::ParticipantLeft(std::int32_t id) {
  std::lock_guard<std::mutex> lock(lock_);
  if (id > 0 && id < 256) {
    const auto it = held_.find(static_cast<std::uint8_t>(id));
    if (it != held_.end()) {
      ReleaseLocked(it->second);
      held_.erase(it);
    }
  }
  if (setup_.controller && id > 0) {
    std::int32_t expected = id;
    if (setup_.controller->compare_exchange_strong(expected, kControlNobody)) {
      Trace("remote input: the controller " + std::to_string(id) + " left, control locked");
    }
  }
}

void HostInput::ShowingEnded() {
  std::lock_guard<std::mutex> lock(lock_);
  ReleaseAllLocked();
  capture_ = nullptr;
  if (setup_.controller) setup_.controller->store(kControlNobody);
}

void HostInput::ReleaseLocalModifiers() {
  std::lock_guard<std::mutex> lock(lock_);
  for (const std::uint16_t key : {kKeyAlt, kKeyControl}) {
    injector_.SendKey({key, injector_.ScanCodeOfKey(key), kKeyUp | kKeyScanCode});
  }
}

std::size_t HostInput::HeldBy(std::uint8_t sender) const {
  std::lock_guard<std::mutex> lock(lock_);
  const auto it = held_.find(sender);
  if (it == held_.end()) return 0;
  return it->second.keys.size() + static_cast<std::size_t>(std::popcount(it->second.buttons));
}

}  // namespace orv
