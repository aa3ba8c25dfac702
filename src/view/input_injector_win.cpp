/*
 * Puts the host's remote input onto the Windows desktop. WinInputInjector answers the host's
 * questions about the virtual screen, the cursor and the keyboard layout, and turns accepted
 * events into SendInput records built by KeyRecord and MouseRecord. Moves go as absolute events
 * normalised over the whole virtual screen, buttons and the wheel act at the current cursor, and
 * keys go by scan code. Special actions press key sequences, post the secure-attention hot key
 * from a short-lived thread, or start the task manager.
 */
#include "view/input_injector_win.h"

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "base/scoped_handle_win.h"
#include "base/trace.h"

namespace orv {

namespace {

// The secure-attention hot key's message parameter, as the logon desktop
// takes it.
constexpr LPARAM kSecureAttentionHotKey = 0x2F;

// Each field of the event is set by name: the record is never copied from
// the wire, whose 28-byte layout is that of the 32-bit system only.
INPUT KeyRecord(WORD key, WORD scan, DWORD flags) {
  INPUT input = {};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.wScan = scan;
  input.ki.dwFlags = flags;
  input.ki.time = 0;
  // The calling thread's current message extra information goes along with the synthetic event.
  input.ki.dwExtraInfo = GetMessageExtraInfo();
  return input;
}

INPUT MouseRecord(LONG dx, LONG dy, DWORD data, DWORD flags) {
  INPUT input = {};
  input.type = INPUT_MOUSE;
  input.mi.dx = dx;
  input.mi.dy = dy;
  input.mi.mouseData = data;
  input.mi.dwFlags = flags;
  input.mi.time = 0;
  input.mi.dwExtraInfo = GetMessageExtraInfo();
  return input;
}

void Send(INPUT* inputs, UINT count) {
  // SendInput returns how many events it inserted. Fewer than count means some were not inserted,
  // and they are not retried.
  if (SendInput(count, inputs, sizeof(INPUT)) != count) Trace("remote input: SendInput refused an event");
}

// The viewer's flags are the system's mouse-event flags for the same acts.
DWORD MouseFlags(std::uint32_t flags) {
  // Move and absolute have no counterpart here, so SendButtons never moves the cursor; moves go
  // through MovePointer.
  DWORD out = 0;
  if (flags & kMouseLeftDown) out |= MOUSEEVENTF_LEFTDOWN;
  if (flags & kMouseLeftUp) out |= MOUSEEVENTF_LEFTUP;
  if (flags & kMouseRightDown) out |= MOUSEEVENTF_RIGHTDOWN;
  if (flags & kMouseRightUp) out |= MOUSEEVENTF_RIGHTUP;
  if (flags & kMouseMiddleDown) out |= MOUSEEVENTF_MIDDLEDOWN;
  if (flags & kMouseMiddleUp) out |= MOUSEEVENTF_MIDDLEUP;
  if (flags & kMouseWheel) out |= MOUSEEVENTF_WHEEL;
  return out;
}

// Runs on a thread of its own: a thread that attaches to another desktop
// must own no window.
void PostSecureAttention() {
  const ScopedDesktop logon(OpenDesktopA("Winlogon", 0, FALSE, GENERIC_ALL));
  if (!logon || !SetThreadDesktop(logon.Get())) {
    Trace("special action: the logon desktop cannot be opened, Ctrl+Alt+Del not sent");
    return;
  }
  // WM_HOTKEY is broadcast to the top-level windows of the desktop just attached, with the
  // secure-attention value as lParam.
  PostMessageA(HWND_BROADCAST, WM_HOTKEY, 0, kSecureAttentionHotKey);
  Trace("special action: Ctrl+Alt+Del posted to the logon desktop");
}

class WinInputInjector final : public InputInjector {
 public:
  explicit WinInputInjector(NameTagMove name_tag) : name_tag_(std::move(name_tag)) {}

  VirtualScreen Screen() override {
    return {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
            GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  }

  ScreenPoint PointerPosition() override {
    POINT point = {};
    GetCursorPos(&point);
    return {point.x, point.y};
  }

  std::uint16_t KeyOfScanCode(std::uint16_t scan_code, bool extended) override {
    // An extended scan code gets the 0xE0 prefix in its high byte for MAPVK_VSC_TO_VK_EX, which
    // tells left keys from right ones: extended 0x1D becomes 0xE01D, right Ctrl. The result is 0
    // when the layout has no key for the code.
    const UINT code = extended ? (0xE000u | scan_code) : scan_code;
    return static_cast<std::uint16_t>(MapVirtualKeyA(code, extended ? MAPVK_VSC_TO_VK_EX : MAPVK_VSC_TO_VK));
  }

  std::uint16_t ScanCodeOfKey(std::uint16_t virtual_key) override {
    // The result is 0 when the layout has no scan code for the key.
    return static_cast<std::uint16_t>(MapVirtualKeyA(virtual_key, MAPVK_VK_TO_VSC));
  }

  bool PointHidden(ScreenPoint) override {
    // No point is ever reported hidden; the absent filter is traced on the first call of either
    // check.
    NoteFilterMissing();
    return false;
  }

  bool ForegroundRefusesKeys() override {
    HWND foreground = GetForegroundWindow();
    DWORD process = 0;
    if (foreground) GetWindowThreadProcessId(foreground, &process);
    // Keys are refused when the foreground window belongs to this process. With no foreground
    // window the process stays 0 and nothing is refused.
    if (process != 0 && process == GetCurrentProcessId()) return true;
    NoteFilterMissing();
    return false;
  }

  void MovePointer(ScreenPoint point) override {
    // SetCursorPos places the cursor at once. The absolute event then reports the same spot in the
    // 0..65535 range over the whole virtual desk, which MOUSEEVENTF_VIRTUALDESK selects.
    SetCursorPos(point.x, point.y);
    const ScreenPoint at = NormalisedPoint(point, Screen());
    INPUT move = MouseRecord(at.x, at.y, 0, MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK);
    Send(&move, 1);
  }

  void SendButtons(std::uint32_t flags, std::int32_t wheel) override {
    // With zero dx, dy and no move flag, the event acts at the cursor's position. A wheel of -120
    // becomes the DWORD 0xFFFFFF88, which the system reads back as signed.
    INPUT buttons = MouseRecord(0, 0, static_cast<DWORD>(wheel), MouseFlags(flags));
    Send(&buttons, 1);
  }

  void SendKey(const KeyInput& key) override {
    // KEYEVENTF_SCANCODE makes the system take wScan and ignore wVk, so this side's layout decides
    // the character.
    DWORD flags = KEYEVENTF_SCANCODE;
    if (key.flags & kKeyExtended) flags |= KEYEVENTF_EXTENDEDKEY;
    if (key.flags & kKeyUp) flags |= KEYEVENTF_KEYUP;
    INPUT input = KeyRecord(key.virtual_key, key.scan_code, flags);
    Send(&input, 1);
  }

  void ToggleNumLock() override {
    const WORD scan = static_cast<WORD>(MapVirtualKeyA(VK_NUMLOCK, MAPVK_VK_TO_VSC));
    // Down and up go in one SendInput call, so no other input lands between them. Num Lock is sent
    // as an extended key.
    INPUT inputs[2] = {KeyRecord(VK_NUMLOCK, scan, KEYEVENTF_EXTENDEDKEY),
                       KeyRecord(VK_NUMLOCK, scan, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP)};
    Send(inputs, 2);
  }

  void PauseAfterEvent() override { Sleep(1); }

  void MoveNameTag(std::uint8_t sender, ScreenPoint point, bool left) override {
    // An empty callback makes name-tag moves do nothing.
    if (name_tag_) name_tag_(sender, point, left);
  }

  void PressKeys(std::int32_t which) override {
    // Any value other than kPressAltTab gives Ctrl+Esc. With scan code 0 and no scan-code flag,
    // these events go by virtual key.
    const WORD modifier = which == kPressAltTab ? VK_MENU : VK_CONTROL;
    const WORD key = which == kPressAltTab ? VK_TAB : VK_ESCAPE;
    INPUT inputs[4] = {KeyRecord(modifier, 0, 0), KeyRecord(key, 0, 0), KeyRecord(modifier, 0, KEYEVENTF_KEYUP),
                       KeyRecord(key, 0, KEYEVENTF_KEYUP)};
    Send(inputs, 4);
    Trace(which == kPressAltTab ? "special action: Alt+Tab" : "special action: Ctrl+Esc");
  }

  void SecureAttention() override {
    // join blocks the caller until the hot key is posted or given up.
    std::thread poster(PostSecureAttention);
    poster.join();
  }

  // By the system directory's full path: a bare name would be looked for in
  // the current directory and the path first.
  void StartTaskManager() override {
    char directory[MAX_PATH];
    // GetSystemDirectoryA returns the length without the terminator, or the size it needs when the
    // buffer is too small. So 0, or MAX_PATH and above, means there is no usable path.
    const UINT length = GetSystemDirectoryA(directory, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
      Trace("special action: no system directory, task manager not started");
      return;
    }
    const std::string program = std::string(directory, length) + "\\taskmgr.exe";
    // CreateProcessA may write into its command line, so the line is a mutable string. The quotes
    // keep a path with spaces as one argument.
    std::string line = "\"" + program + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process = {};
    // The program starts in the system directory, nothing waits for it, and its handles go
    // straight to ScopedProcess.
    if (CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, directory, &startup,
                       &process)) {
      const ScopedProcess started(process);
      Trace("special action: task manager started from " + program);
    } else {
      Trace("special action: task manager could not be started from " + program);
    }
  }

  void ShowDesktop(bool shown) override {
    // Only records the choice and traces it; nothing is hidden here.
    desktop_shown_ = shown;
    Trace(shown ? "special action: desktop shown" : "special action: desktop hidden");
    TraceStub("application filter (hidden desktop)");
  }

 private:
  void NoteFilterMissing() {
    // exchange returns the old value, so only the first call on any thread writes the stub trace.
    if (!filter_noted_.exchange(true)) TraceStub("application filter (hidden areas and applications)");
  }

  NameTagMove name_tag_;
  std::atomic<bool> filter_noted_{false};
  std::atomic<bool> desktop_shown_{true};
};

}  // namespace

std::unique_ptr<InputInjector> MakeInputInjector(NameTagMove name_tag) {
  return std::make_unique<WinInputInjector>(std::move(name_tag));
}

}  // namespace orv
