// winauto: finds, reads and presses the windows of other programs, so that tests
// under Wine can drive dialogs the way a user would.
//
//   winauto list        (top-level windows with their screen rectangles, and
//                        their children)
//   winauto wait  --caption TEXT [--timeout MS]
//   winauto gone  --caption TEXT [--timeout MS]
//   winauto hidden --caption TEXT [--timeout MS]
//   winauto press (--button TEXT | --control ID) [--caption TEXT] [--timeout MS]
//   winauto text  --caption TEXT [--timeout MS]
//   winauto read  --caption TEXT --control ID [--timeout MS]
//   winauto focus --caption TEXT [--timeout MS]
//   winauto rect  --caption TEXT [--control ID] [--timeout MS]
//   winauto type  --control ID --text TEXT --caption TEXT [--timeout MS]
//   winauto click --caption TEXT (--control ID | --at X,Y) [--clicks N] [--timeout MS]
//   winauto keys  --caption TEXT [--control ID] (--keys CHORDS | --text TEXT) [--timeout MS]
//   winauto clip  (--text TEXT | --file PATH)
//   winauto clipboard [--timeout MS]
//   winauto shift --hold MS
//   winauto point X Y   (moves the pointer to that screen point)
//   winauto glide X0 Y0 X1 Y1 STEPS MS
//                       (moves the pointer in STEPS even steps from the first
//                        screen point to the second, the steps spread evenly
//                        over MS milliseconds, as a user's hand would)
//   winauto drag X0 Y0 X1 Y1 STEPS MS
//                       (the same with the left button held from the first
//                        point to the second: a drag)
//   winauto wheel DELTA (turns the wheel where the pointer is; 120 a notch away)
//
// A caption names a top-level window by its whole caption; --caption-part
// TEXT instead matches any caption that contains TEXT. `press` posts the
// command a click would give (no pointer needed); `click` and `keys` are
// real input through SendInput: the pointer moves to the control's centre
// (or to X,Y from the window's top-left corner) and clicks N times (2: a
// double click); keys go to the window that has the focus, after a click
// on the control when one is named. CHORDS is a comma-separated list of keys,
// each optionally with modifiers: "ctrl+v,enter", "tab", "shift+tab", "a".
// `hidden` waits for a top-level window that exists but is not visible.
// `read` prints a control's text (an edit's too) quoted on one line; `focus`
// the id of the control that has the keyboard focus in that window's thread;
// `rect` "rect X Y WIDTH HEIGHT" in screen pixels and, for a window, "client
// WIDTH HEIGHT"; `clip` puts TEXT on the clipboard, or a file's bytes as
// single-byte text; `clipboard` prints the clipboard's single-byte text as
// "clipboard N bytes, crc32 HEX" and, for up to 1000 bytes, "clipboard text
// "TEXT"" (or "clipboard none").
//
// Exit codes: 0 done, 1 timed out, 2 bad arguments. Output is UTF-8 with LF
// line ends, one fact per line, so that shell tests can grep it.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "base/scoped_handle_win.h"
#include "settings/customisation.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitTimedOut = 1;
constexpr int kExitUsage = 2;
constexpr DWORD kDefaultTimeoutMs = 15000;
constexpr DWORD kPollIntervalMs = 100;
// Every message to another process is bounded, so a hung target cannot hang
// the test that runs us.
constexpr UINT kMessageTimeoutMs = 2000;
constexpr DWORD_PTR kMaxTextChars = 65536;
constexpr DWORD kMaxClicks = 3;

constexpr char kUsage[] =
    "usage: winauto list\n"
    "       winauto wait --caption TEXT [--timeout MS]\n"
    "       winauto gone --caption TEXT [--timeout MS]\n"
    "       winauto hidden --caption TEXT [--timeout MS]\n"
    "       winauto press (--button TEXT | --control ID) [--caption TEXT] [--timeout MS]\n"
    "       winauto text --caption TEXT [--timeout MS]\n"
    "       winauto read --caption TEXT --control ID [--timeout MS]\n"
    "       winauto focus --caption TEXT [--timeout MS]\n"
    "       winauto rect --caption TEXT [--control ID] [--timeout MS]\n"
    "       winauto type --control ID --text TEXT --caption TEXT [--timeout MS]\n"
    "       winauto click --caption TEXT (--control ID | --at X,Y) [--clicks N] [--timeout MS]\n"
    "       winauto keys --caption TEXT [--control ID] (--keys CHORDS | --text TEXT) [--timeout MS]\n"
    "       winauto clip (--text TEXT | --file PATH)\n"
    "       winauto clipboard [--timeout MS]\n"
    "       winauto shift --hold MS\n"
    "       winauto launch COMMAND-LINE\n"
    "       winauto point X Y\n"
    "       winauto glide X0 Y0 X1 Y1 STEPS MS\n"
    "       winauto drag X0 Y0 X1 Y1 STEPS MS\n"
    "       winauto wheel DELTA\n"
    "       winauto display-change\n"
    "  (--caption-part TEXT may stand for --caption TEXT: a part of the caption)\n";

enum class Command {
  kList,
  kWait,
  kGone,
  kHidden,
  kPress,
  kText,
  kRead,
  kFocus,
  kRect,
  kType,
  kClick,
  kKeys,
  kClip,
  kClipboard,
  kShift
};

struct Options {
  Command command = Command::kList;
  std::wstring caption;  // the whole top-level caption (or a part of it); empty matches any
  bool caption_part = false;
  std::wstring button;  // the button's text without '&' mnemonic markers
  std::wstring text;    // what `type` puts into the edit control, `keys` types, `clip` copies
  std::wstring keys;    // `keys`: the key list
  std::wstring file;    // `clip`: the file whose bytes go on the clipboard
  int control = 0;      // a control's id
  DWORD hold_ms = 0;    // how long `shift` holds the key
  DWORD clicks = 1;
  int at_x = 0, at_y = 0;
  bool has_caption = false;
  bool has_button = false;
  bool has_control = false;
  bool has_text = false;
  bool has_keys = false;
  bool has_file = false;
  bool has_at = false;
  bool has_hold = false;
  DWORD timeout_ms = kDefaultTimeoutMs;
};

// ---- arguments -------------------------------------------------------------

bool ParseCommand(const wchar_t* word, Command* command) {
  static constexpr struct {
    const wchar_t* name;
    Command command;
  } kCommands[] = {{L"list", Command::kList},     {L"wait", Command::kWait},           {L"gone", Command::kGone},
                   {L"hidden", Command::kHidden}, {L"press", Command::kPress},         {L"text", Command::kText},
                   {L"read", Command::kRead},     {L"focus", Command::kFocus},         {L"rect", Command::kRect},
                   {L"type", Command::kType},     {L"click", Command::kClick},         {L"keys", Command::kKeys},
                   {L"clip", Command::kClip},     {L"clipboard", Command::kClipboard}, {L"shift", Command::kShift}};
  for (const auto& entry : kCommands) {
    if (std::wstring_view(word) == entry.name) {
      *command = entry.command;
      return true;
    }
  }
  return false;
}

// A time-out in ms or a control id: decimal digits, at most an hour's worth.
bool ParseNumber(const wchar_t* text, DWORD* number) {
  if (*text < L'0' || *text > L'9') return false;
  wchar_t* end = nullptr;
  const unsigned long value = std::wcstoul(text, &end, 10);
  if (*end != L'\0' || value > 3600000UL) return false;
  *number = static_cast<DWORD>(value);
  return true;
}

// "X,Y": two numbers of at most five digits each.
bool ParsePoint(const wchar_t* text, int* x, int* y) {
  const std::wstring_view all(text);
  const size_t comma = all.find(L',');
  if (comma == std::wstring_view::npos) return false;
  const std::wstring first(all.substr(0, comma));
  const std::wstring second(all.substr(comma + 1));
  DWORD a = 0, b = 0;
  if (!ParseNumber(first.c_str(), &a) || !ParseNumber(second.c_str(), &b) || a > 99999 || b > 99999) return false;
  *x = static_cast<int>(a);
  *y = static_cast<int>(b);
  return true;
}

bool TakesControl(Command command) {
  return command == Command::kPress || command == Command::kType || command == Command::kRead ||
         command == Command::kRect || command == Command::kClick || command == Command::kKeys;
}

bool TakesText(Command command) {
  return command == Command::kType || command == Command::kKeys || command == Command::kClip;
}

bool ParseOption(std::wstring_view name, const wchar_t* value, Options* options) {
  const Command command = options->command;
  if (name == L"--caption" || name == L"--caption-part") {
    options->caption = value;
    options->caption_part = name == L"--caption-part";
    return options->has_caption = true;
  }
  if (name == L"--button" && command == Command::kPress) {
    options->button = value;
    return options->has_button = true;
  }
  if (name == L"--control" && TakesControl(command)) {
    DWORD id = 0;
    if (!ParseNumber(value, &id) || id > 0xFFFF) return false;
    options->control = static_cast<int>(id);
    return options->has_control = true;
  }
  if (name == L"--text" && TakesText(command)) {
    options->text = value;
    return options->has_text = true;
  }
  if (name == L"--file" && command == Command::kClip) {
    options->file = value;
    return options->has_file = true;
  }
  if (name == L"--keys" && command == Command::kKeys) {
    options->keys = value;
    return options->has_keys = true;
  }
  if (name == L"--at" && command == Command::kClick) {
    return options->has_at = ParsePoint(value, &options->at_x, &options->at_y);
  }
  if (name == L"--clicks" && command == Command::kClick) {
    return ParseNumber(value, &options->clicks) && options->clicks >= 1 && options->clicks <= kMaxClicks;
  }
  if (name == L"--hold" && command == Command::kShift) {
    return options->has_hold = ParseNumber(value, &options->hold_ms);
  }
  if (name == L"--timeout") return ParseNumber(value, &options->timeout_ms);
  return false;
}

bool ParseArguments(int argc, wchar_t** argv, Options* options) {
  if (argc < 2 || !ParseCommand(argv[1], &options->command)) return false;
  if (options->command == Command::kList) return argc == 2;
  for (int i = 2; i < argc; i += 2) {
    if (i + 1 >= argc || !ParseOption(argv[i], argv[i + 1], options)) return false;
  }
  switch (options->command) {
    case Command::kPress:
      return options->has_button != options->has_control;
    case Command::kShift:
      return options->has_hold;
    case Command::kClip:
      return options->has_text != options->has_file;
    case Command::kClipboard:
      return true;
    case Command::kType:
      return options->has_caption && options->has_control && options->has_text;
    case Command::kRead:
      return options->has_caption && options->has_control;
    case Command::kClick:
      return options->has_caption && options->has_control != options->has_at;
    case Command::kKeys:
      return options->has_caption && options->has_keys != options->has_text;
    default:
      return options->has_caption;
  }
}

// ---- output ----------------------------------------------------------------

std::string Utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), bytes, nullptr, nullptr);
  return out;
}

// A double-quoted field that stays on one line whatever the text holds.
std::string Quoted(std::wstring_view text) {
  std::string out = "\"";
  for (const char c : Utf8(text)) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7f) {
      constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string Hex(HWND window) {
  char digits[2 * sizeof(uintptr_t) + 1] = {};
  const auto value = reinterpret_cast<uintptr_t>(window);
  const auto result = std::to_chars(digits, digits + sizeof(digits) - 1, value, 16);
  return "0x" + std::string(digits, result.ptr);
}

void PrintLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// ---- windows ---------------------------------------------------------------

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  const int length = GetClassNameW(window, name, 256);
  return std::wstring(name, length > 0 ? static_cast<size_t>(length) : 0);
}

// A top-level caption is read without a message (GetWindowText does not ask
// another process), so a busy target still lists.
std::wstring CaptionOf(HWND window) {
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(window, text.data(), length + 1);
  text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
  return text;
}

// A control's text lives in its owning process: only WM_GETTEXT fetches it.
std::wstring ControlTextOf(HWND control) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &length) ||
      length == 0) {
    return {};
  }
  if (length > kMaxTextChars) length = kMaxTextChars;
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                           kMessageTimeoutMs, &copied)) {
    return {};
  }
  text.resize(copied < length ? copied : length);
  return text;
}

BOOL CALLBACK CollectVisible(HWND window, LPARAM list) {
  if (IsWindowVisible(window)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

BOOL CALLBACK CollectAll(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

std::vector<HWND> VisibleTopLevelWindows() {
  std::vector<HWND> windows;
  EnumWindows(CollectVisible, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

// All descendants, depth first, in z-order.
std::vector<HWND> ChildrenOf(HWND parent) {
  std::vector<HWND> children;
  EnumChildWindows(parent, CollectAll, reinterpret_cast<LPARAM>(&children));
  return children;
}

// Without --caption any window matches.
bool CaptionMatches(HWND window, const Options& options) {
  if (!options.has_caption) return true;
  const std::wstring caption = CaptionOf(window);
  return options.caption_part ? caption.find(options.caption) != std::wstring::npos : caption == options.caption;
}

HWND FirstMatchingWindow(const Options& options) {
  for (HWND window : VisibleTopLevelWindows()) {
    if (CaptionMatches(window, options)) return window;
  }
  return nullptr;
}

bool ClassIs(HWND window, const wchar_t* name) { return lstrcmpiW(ClassOf(window).c_str(), name) == 0; }

// "&Yes" is shown as "Yes"; "&&" is a literal ampersand.
std::wstring WithoutMnemonics(std::wstring_view text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'&') {
      out += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == L'&') {
      out += L'&';
      ++i;
    }
  }
  return out;
}

LONG ButtonType(HWND button) { return GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK; }

// Check boxes and radio buttons change their own state when clicked; push
// buttons only tell their parent.
bool ChangesOwnState(LONG type) {
  switch (type) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_RADIOBUTTON:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_AUTORADIOBUTTON:
      return true;
    default:
      return false;
  }
}

// A user can press only a visible, enabled button; a disabled one is waited
// for. By id any kind of control counts (owner-drawn and icon-only buttons,
// round buttons), by text a push button or the program's round button.
bool IsPressable(HWND control, const Options& options) {
  if (!IsWindowVisible(control) || !IsWindowEnabled(control)) return false;
  if (options.has_control) return GetDlgCtrlID(control) == options.control;
  if (!ClassIs(control, L"Button") && !ClassIs(control, L"RRBUTTON")) return false;
  if (ButtonType(control) == BS_GROUPBOX) return false;
  return WithoutMnemonics(ControlTextOf(control)) == options.button;
}

struct Target {
  HWND window = nullptr;
  HWND button = nullptr;
};

Target FindButton(const Options& options) {
  for (HWND window : VisibleTopLevelWindows()) {
    if (!CaptionMatches(window, options)) continue;
    for (HWND child : ChildrenOf(window)) {
      if (IsPressable(child, options)) return {window, child};
    }
  }
  return {};
}

// Posted, never sent: the target may sit in a modal loop (a message box does)
// and a sent message would wait on it. A push button is pressed by giving its
// parent the WM_COMMAND a real click would produce: BM_CLICK goes through
// mouse capture, which fails when the dialog belongs to an inactive process.
void PostClick(HWND button) {
  if (ChangesOwnState(ButtonType(button))) {
    PostMessageW(button, BM_CLICK, 0, 0);
    return;
  }
  const int id = GetDlgCtrlID(button);
  PostMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

// Polls until found() returns true or the time-out passes; one last look at
// the deadline, so a time-out of 0 still checks once.
template <typename Found>
bool PollUntil(DWORD timeout_ms, Found found) {
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  for (;;) {
    if (found()) return true;
    if (GetTickCount64() >= deadline) return false;
    Sleep(kPollIntervalMs);
  }
}

std::string WindowLine(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  RECT place = {};
  GetWindowRect(window, &place);
  return "window " + Hex(window) + " pid=" + std::to_string(pid) + " class=" + Quoted(ClassOf(window)) +
         " caption=" + Quoted(CaptionOf(window)) + " rect=" + std::to_string(place.left) + "," +
         std::to_string(place.top) + "," + std::to_string(place.right) + "," + std::to_string(place.bottom);
}

std::string ChildLine(HWND child) {
  std::string line = "  child " + std::to_string(GetDlgCtrlID(child)) + " class=" + Quoted(ClassOf(child)) +
                     " text=" + Quoted(ControlTextOf(child));
  if (!IsWindowVisible(child)) line += " hidden";
  return line;
}

// ---- commands --------------------------------------------------------------

int List() {
  for (HWND window : VisibleTopLevelWindows()) {
    PrintLine(WindowLine(window));
    for (HWND child : ChildrenOf(window)) PrintLine(ChildLine(child));
  }
  return kExitOk;
}

int Wait(const Options& options) {
  HWND found = nullptr;
  if (!PollUntil(options.timeout_ms, [&] { return (found = FirstMatchingWindow(options)) != nullptr; })) {
    std::fprintf(stderr, "winauto: no window with caption %s\n", Quoted(options.caption).c_str());
    return kExitTimedOut;
  }
  PrintLine(WindowLine(found));
  return kExitOk;
}

int Press(const Options& options) {
  Target target;
  if (!PollUntil(options.timeout_ms, [&] { return (target = FindButton(options)).button != nullptr; })) {
    const std::string which = options.has_control ? std::to_string(options.control) : Quoted(options.button);
    std::fprintf(stderr, "winauto: no enabled button %s in a window with caption %s\n", which.c_str(),
                 Quoted(options.caption).c_str());
    return kExitTimedOut;
  }
  const std::string pressed = "pressed " + std::to_string(GetDlgCtrlID(target.button)) +
                              " text=" + Quoted(ControlTextOf(target.button)) + " in " + WindowLine(target.window);
  PostClick(target.button);
  PrintLine(pressed);
  return kExitOk;
}

// Each static text as it reads, CR LF turned into LF; statics without text
// (a message box's icon) are left out.
int Text(const Options& options) {
  HWND window = nullptr;
  if (!PollUntil(options.timeout_ms, [&] { return (window = FirstMatchingWindow(options)) != nullptr; })) {
    std::fprintf(stderr, "winauto: no window with caption %s\n", Quoted(options.caption).c_str());
    return kExitTimedOut;
  }
  for (HWND child : ChildrenOf(window)) {
    if (!ClassIs(child, L"Static")) continue;
    std::wstring text = ControlTextOf(child);
    if (text.empty()) continue;
    std::wstring lines;
    for (const wchar_t c : text) {
      if (c != L'\r') lines += c;
    }
    PrintLine(Utf8(lines));
  }
  return kExitOk;
}

// Sets an edit control's text the way a user's typing ends up (the dialog
// reads it when a button is pressed). Sent with a time-out: the text has to
// be in place before the test presses anything.
int Type(const Options& options) {
  HWND edit = nullptr;
  const auto find = [&] {
    for (HWND window : VisibleTopLevelWindows()) {
      if (!CaptionMatches(window, options)) continue;
      for (HWND child : ChildrenOf(window)) {
        if (GetDlgCtrlID(child) == options.control && ClassIs(child, L"Edit")) return (edit = child) != nullptr;
      }
    }
    return false;
  };
  if (!PollUntil(options.timeout_ms, find)) {
    std::fprintf(stderr, "winauto: no edit control %d in a window with caption %s\n", options.control,
                 Quoted(options.caption).c_str());
    return kExitTimedOut;
  }
  DWORD_PTR done = 0;
  if (!SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(options.text.c_str()), SMTO_ABORTIFHUNG,
                           kMessageTimeoutMs, &done)) {
    std::fprintf(stderr, "winauto: edit control %d did not take the text\n", options.control);
    return kExitTimedOut;
  }
  PrintLine("typed into " + std::to_string(options.control));
  return kExitOk;
}

// A window with the caption and, when one is asked for, its control of
// that id (visible only when `visible_control`).
struct Found {
  HWND window = nullptr;
  HWND control = nullptr;
};

bool FindWindowAndControl(const Options& options, bool visible_control, Found* found) {
  for (HWND window : VisibleTopLevelWindows()) {
    if (!CaptionMatches(window, options)) continue;
    if (!options.has_control) {
      *found = {window, nullptr};
      return true;
    }
    for (HWND child : ChildrenOf(window)) {
      if (GetDlgCtrlID(child) != options.control) continue;
      if (visible_control && !IsWindowVisible(child)) continue;
      *found = {window, child};
      return true;
    }
  }
  return false;
}

int NotFound(const Options& options) {
  if (options.has_control) {
    std::fprintf(stderr, "winauto: no control %d in a window with caption %s\n", options.control,
                 Quoted(options.caption).c_str());
  } else {
    std::fprintf(stderr, "winauto: no window with caption %s\n", Quoted(options.caption).c_str());
  }
  return kExitTimedOut;
}

int Gone(const Options& options) {
  if (!PollUntil(options.timeout_ms, [&] { return FirstMatchingWindow(options) == nullptr; })) {
    std::fprintf(stderr, "winauto: the window with caption %s is still there\n", Quoted(options.caption).c_str());
    return kExitTimedOut;
  }
  PrintLine("gone");
  return kExitOk;
}

// A window made hidden (or hidden again) still exists: found among all
// top-level windows, visible or not.
int Hidden(const Options& options) {
  HWND found = nullptr;
  const auto hidden_window = [&] {
    std::vector<HWND> windows;
    EnumWindows(CollectAll, reinterpret_cast<LPARAM>(&windows));
    for (HWND window : windows) {
      if (!IsWindowVisible(window) && CaptionMatches(window, options)) return (found = window) != nullptr;
    }
    return false;
  };
  if (!PollUntil(options.timeout_ms, hidden_window)) {
    std::fprintf(stderr, "winauto: no hidden window with caption %s\n", Quoted(options.caption).c_str());
    return kExitTimedOut;
  }
  PrintLine("hidden " + WindowLine(found));
  return kExitOk;
}

int Read(const Options& options) {
  Found found;
  if (!PollUntil(options.timeout_ms, [&] { return FindWindowAndControl(options, false, &found); })) {
    return NotFound(options);
  }
  PrintLine(Quoted(ControlTextOf(found.control)));
  return kExitOk;
}

// The keyboard focus of the window's thread, read without a message.
int Focus(const Options& options) {
  Found found;
  if (!PollUntil(options.timeout_ms, [&] { return FindWindowAndControl(options, false, &found); })) {
    return NotFound(options);
  }
  GUITHREADINFO info = {};
  info.cbSize = sizeof(info);
  const DWORD thread = GetWindowThreadProcessId(found.window, nullptr);
  if (!GetGUIThreadInfo(thread, &info) || info.hwndFocus == nullptr) {
    PrintLine("focus none");
    return kExitOk;
  }
  PrintLine("focus " + std::to_string(GetDlgCtrlID(info.hwndFocus)) + " class=" + Quoted(ClassOf(info.hwndFocus)));
  return kExitOk;
}

int Rect(const Options& options) {
  Found found;
  if (!PollUntil(options.timeout_ms, [&] { return FindWindowAndControl(options, false, &found); })) {
    return NotFound(options);
  }
  HWND window = found.control != nullptr ? found.control : found.window;
  RECT rect = {};
  GetWindowRect(window, &rect);
  PrintLine("rect " + std::to_string(rect.left) + " " + std::to_string(rect.top) + " " +
            std::to_string(rect.right - rect.left) + " " + std::to_string(rect.bottom - rect.top));
  if (found.control == nullptr) {
    RECT client = {};
    GetClientRect(window, &client);
    PrintLine("client " + std::to_string(client.right) + " " + std::to_string(client.bottom));
  }
  return kExitOk;
}

INPUT MouseInput(DWORD flags, LONG dx = 0, LONG dy = 0) {
  INPUT input = {};
  input.type = INPUT_MOUSE;
  input.mi.dx = dx;
  input.mi.dy = dy;
  input.mi.dwFlags = flags;
  return input;
}

// An absolute move to (x, y) of the virtual screen; false when the screen
// has no size.
bool AbsoluteMove(int x, int y, INPUT* move) {
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  if (width <= 1 || height <= 1) return false;
  const LONG dx = static_cast<LONG>((static_cast<long long>(x - left) * 65535) / (width - 1));
  const LONG dy = static_cast<LONG>((static_cast<long long>(y - top) * 65535) / (height - 1));
  *move = MouseInput(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK, dx, dy);
  return true;
}

// Moves the pointer to (x, y) of the virtual screen and clicks `clicks`
// times there, all in one batch so that a double click counts as one.
bool ClickAt(int x, int y, DWORD clicks) {
  INPUT move = {};
  if (!AbsoluteMove(x, y, &move)) return false;
  std::vector<INPUT> inputs = {move};
  for (DWORD i = 0; i < clicks; ++i) {
    inputs.push_back(MouseInput(MOUSEEVENTF_LEFTDOWN));
    inputs.push_back(MouseInput(MOUSEEVENTF_LEFTUP));
  }
  return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}

POINT ClickPoint(const Found& found, const Options& options) {
  RECT rect = {};
  if (found.control != nullptr) {
    GetWindowRect(found.control, &rect);
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  }
  GetWindowRect(found.window, &rect);
  return {rect.left + options.at_x, rect.top + options.at_y};
}

int Click(const Options& options) {
  Found found;
  if (!PollUntil(options.timeout_ms, [&] { return FindWindowAndControl(options, true, &found); })) {
    return NotFound(options);
  }
  const POINT point = ClickPoint(found, options);
  if (!ClickAt(point.x, point.y, options.clicks)) {
    std::fputs("winauto: the click could not be sent\n", stderr);
    return kExitUsage;
  }
  PrintLine("clicked " + std::to_string(options.clicks) + "x at " + std::to_string(point.x) + "," +
            std::to_string(point.y));
  return kExitOk;
}

// The keys a real keyboard marks as extended (the grey block, the Windows
// and application keys).
bool IsExtendedKey(WORD key) {
  switch (key) {
    case VK_DELETE:
    case VK_INSERT:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS:
      return true;
    default:
      return false;
  }
}

INPUT KeyInput(WORD key, bool up, bool unicode = false) {
  INPUT input = {};
  input.type = INPUT_KEYBOARD;
  if (unicode) {
    input.ki.wScan = key;
    input.ki.dwFlags = KEYEVENTF_UNICODE;
  } else {
    // With its scan code and extended bit, as a keyboard sends it.
    input.ki.wVk = key;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    if (IsExtendedKey(key)) input.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
  }
  if (up) input.ki.dwFlags |= KEYEVENTF_KEYUP;
  return input;
}

// One key name: a letter or digit, or a named key.
WORD VirtualKeyOf(std::wstring_view name) {
  if (name.size() == 1) {
    const wchar_t c = name[0];
    if (c >= L'a' && c <= L'z') return static_cast<WORD>(c - L'a' + 'A');
    if ((c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9')) return static_cast<WORD>(c);
    return 0;
  }
  static constexpr struct {
    const wchar_t* name;
    WORD key;
  } kNamed[] = {{L"enter", VK_RETURN}, {L"tab", VK_TAB},       {L"esc", VK_ESCAPE}, {L"space", VK_SPACE},
                {L"back", VK_BACK},    {L"delete", VK_DELETE}, {L"home", VK_HOME},  {L"end", VK_END},
                {L"left", VK_LEFT},    {L"right", VK_RIGHT},   {L"up", VK_UP},      {L"down", VK_DOWN},
                {L"f4", VK_F4},        {L"f12", VK_F12},       {L"lwin", VK_LWIN},  {L"apps", VK_APPS}};
  for (const auto& entry : kNamed) {
    if (name == entry.name) return entry.key;
  }
  return 0;
}

// "ctrl+v,enter": each chord presses its modifiers, the key, and lets go in
// reverse order. False for an unknown name.
bool KeyInputs(std::wstring_view chords, std::vector<INPUT>* inputs) {
  while (!chords.empty()) {
    const size_t comma = chords.find(L',');
    std::wstring_view chord = chords.substr(0, comma);
    chords = comma == std::wstring_view::npos ? std::wstring_view() : chords.substr(comma + 1);
    std::vector<WORD> keys;
    while (!chord.empty()) {
      const size_t plus = chord.find(L'+');
      const std::wstring_view name = chord.substr(0, plus);
      chord = plus == std::wstring_view::npos ? std::wstring_view() : chord.substr(plus + 1);
      WORD key = name == L"ctrl" ? VK_CONTROL : name == L"shift" ? VK_SHIFT : name == L"alt" ? VK_MENU : 0;
      if (key == 0) key = VirtualKeyOf(name);
      if (key == 0) return false;
      keys.push_back(key);
    }
    if (keys.empty()) return false;
    for (const WORD key : keys) inputs->push_back(KeyInput(key, false));
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) inputs->push_back(KeyInput(*key, true));
  }
  return true;
}

int Keys(const Options& options) {
  std::vector<INPUT> inputs;
  if (options.has_keys && !KeyInputs(options.keys, &inputs)) {
    std::fprintf(stderr, "winauto: unknown key in %s\n", Quoted(options.keys).c_str());
    return kExitUsage;
  }
  for (const wchar_t c : options.text) {
    inputs.push_back(KeyInput(static_cast<WORD>(c), false, true));
    inputs.push_back(KeyInput(static_cast<WORD>(c), true, true));
  }
  Found found;
  if (!PollUntil(options.timeout_ms, [&] { return FindWindowAndControl(options, true, &found); })) {
    return NotFound(options);
  }
  if (found.control != nullptr) {
    const POINT point = ClickPoint(found, options);
    if (!ClickAt(point.x, point.y, 1)) return kExitUsage;
  } else {
    SetForegroundWindow(found.window);
  }
  if (SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) != inputs.size()) {
    std::fputs("winauto: the keys could not be sent\n", stderr);
    return kExitUsage;
  }
  PrintLine("keys sent: " + std::to_string(inputs.size() / 2));
  return kExitOk;
}

// The clipboard is free again once its last user closed it.
bool OpenClipboardWithin(DWORD timeout_ms) {
  if (PollUntil(timeout_ms, [] { return OpenClipboard(nullptr) != 0; })) return true;
  std::fputs("winauto: the clipboard stayed busy\n", stderr);
  return false;
}

// Enough for every text a test shares, with room above what one message carries.
constexpr long kMostFileBytes = 64L * 1024 * 1024;

bool ReadWholeFile(const std::wstring& path, std::string* bytes) {
  std::FILE* file = _wfopen(path.c_str(), L"rb");
  if (file == nullptr) return false;
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(file) : -1;
  ok = ok && size >= 0 && size <= kMostFileBytes && std::fseek(file, 0, SEEK_SET) == 0;
  if (ok) {
    bytes->resize(static_cast<size_t>(size));
    ok = std::fread(bytes->data(), 1, bytes->size(), file) == bytes->size();
  }
  std::fclose(file);
  return ok;
}

// TEXT as wide text, or a file's bytes as single-byte text.
int Clip(const Options& options) {
  std::string file_bytes;
  if (options.has_file && !ReadWholeFile(options.file, &file_bytes)) {
    std::fputs("winauto: the file could not be read (or is above 64 MB)\n", stderr);
    return kExitUsage;
  }
  const bool wide = !options.has_file;
  const void* source = wide ? static_cast<const void*>(options.text.c_str()) : file_bytes.c_str();
  const size_t bytes = wide ? (options.text.size() + 1) * sizeof(wchar_t) : file_bytes.size() + 1;
  if (!OpenClipboardWithin(options.timeout_ms)) return kExitTimedOut;
  EmptyClipboard();
  orv::ScopedGlobalMemory memory(GlobalAlloc(GMEM_MOVEABLE, bytes));
  bool set = false;
  if (void* data = memory ? GlobalLock(memory.Get()) : nullptr) {
    std::memcpy(data, source, bytes);
    GlobalUnlock(memory.Get());
    // The clipboard owns the memory once it took it.
    set = SetClipboardData(wide ? CF_UNICODETEXT : CF_TEXT, memory.Get()) != nullptr;
    if (set) memory.Release();
  }
  CloseClipboard();
  if (!set) {
    std::fputs("winauto: the clipboard did not take the text\n", stderr);
    return kExitUsage;
  }
  PrintLine("clipboard set");
  return kExitOk;
}

// The single-byte text, read no further than its memory block reaches.
int ShowClipboard(const Options& options) {
  if (!OpenClipboardWithin(options.timeout_ms)) return kExitTimedOut;
  std::string text;
  bool found = false;
  if (HANDLE data = GetClipboardData(CF_TEXT)) {
    const SIZE_T block = GlobalSize(data);
    if (const char* bytes = static_cast<const char*>(GlobalLock(data))) {
      text.assign(bytes, strnlen(bytes, block));
      found = true;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  if (!found) {
    PrintLine("clipboard none");
    return kExitOk;
  }
  PrintLine("clipboard " +
            orv::DescribeBytes(orv::ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
  constexpr size_t kMostShownBytes = 1000;
  if (text.size() <= kMostShownBytes) {
    std::wstring wide(text.size(), L'\0');
    if (!text.empty()) {
      const int size = static_cast<int>(text.size());
      MultiByteToWideChar(1252, 0, text.data(), size, wide.data(), size);
    }
    PrintLine("clipboard text \"" + Utf8(wide) + "\"");
  }
  return kExitOk;
}

bool SendShift(bool down) {
  INPUT input = {};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = VK_SHIFT;
  input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  return SendInput(1, &input, sizeof(input)) == 1;
}

// Holds the Shift key for a while, as a user's finger on it: programs that
// start meanwhile see it down. The key state lives with the desktop, which
// lasts only while a program of the prefix runs, so this one stays for the
// whole time.
int Shift(const Options& options) {
  if (!SendShift(true)) {
    std::fputs("winauto: the Shift key could not be sent\n", stderr);
    return kExitUsage;
  }
  PrintLine("shift down");
  Sleep(options.hold_ms);
  SendShift(false);
  PrintLine("shift up");
  return kExitOk;
}

// Starts a program with exactly this command line (quotes and all, which a
// Unix argument list cannot carry through to Windows), waits for it, and
// exits with its exit code.
int Launch(const wchar_t* command_line) {
  std::wstring line(command_line);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "winauto: could not start %s\n", Quoted(line).c_str());
    return kExitUsage;
  }
  orv::ScopedProcess started(process);
  started.thread.Reset();
  WaitForSingleObject(started.process.Get(), INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(started.process.Get(), &code);
  return static_cast<int>(code);
}

// Moves the pointer to a screen point, as a user's mouse would.
int Point(const wchar_t* x, const wchar_t* y) {
  wchar_t* x_end = nullptr;
  wchar_t* y_end = nullptr;
  const long px = std::wcstol(x, &x_end, 10);
  const long py = std::wcstol(y, &y_end, 10);
  if (x_end == x || *x_end != 0 || y_end == y || *y_end != 0) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  return SetCursorPos(static_cast<int>(px), static_cast<int>(py)) ? kExitOk : kExitTimedOut;
}

// Moves the pointer from one screen point to another in `steps` steps at
// even times over `ms` milliseconds (each step at its own moment on the
// performance counter, so that slow steps do not stretch the whole).
int Glide(wchar_t** args) {
  long values[6] = {};
  for (int i = 0; i < 6; ++i) {
    wchar_t* end = nullptr;
    values[i] = std::wcstol(args[i], &end, 10);
    if (end == args[i] || *end != 0) {
      std::fputs(kUsage, stderr);
      return kExitUsage;
    }
  }
  const long steps = values[4];
  const long ms = values[5];
  if (steps < 1 || steps > 10000 || ms < 0 || ms > 600000) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  LARGE_INTEGER frequency{}, start{}, now{};
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  for (long i = 1; i <= steps; ++i) {
    const long x = values[0] + (values[2] - values[0]) * i / steps;
    const long y = values[1] + (values[3] - values[1]) * i / steps;
    const long long due_ms = steps > 1 ? static_cast<long long>(ms) * (i - 1) / (steps - 1) : 0;
    for (;;) {
      QueryPerformanceCounter(&now);
      const long long passed_ms = (now.QuadPart - start.QuadPart) * 1000 / frequency.QuadPart;
      if (passed_ms >= due_ms) break;
      Sleep(static_cast<DWORD>(due_ms - passed_ms > 1 ? 1 : 0));
    }
    INPUT move = {};
    if (!AbsoluteMove(static_cast<int>(x), static_cast<int>(y), &move) || SendInput(1, &move, sizeof(move)) != 1) {
      std::fputs("winauto: the move could not be sent\n", stderr);
      return kExitUsage;
    }
  }
  QueryPerformanceCounter(&now);
  PrintLine("glided " + std::to_string(steps) + " steps in " +
            std::to_string((now.QuadPart - start.QuadPart) * 1000 / frequency.QuadPart) + " ms");
  return kExitOk;
}

// A glide with the left button held: down at the first point, up at the
// second.
int Drag(wchar_t** args) {
  wchar_t* x_end = nullptr;
  wchar_t* y_end = nullptr;
  const long x = std::wcstol(args[0], &x_end, 10);
  const long y = std::wcstol(args[1], &y_end, 10);
  INPUT step[2] = {{}, MouseInput(MOUSEEVENTF_LEFTDOWN)};
  if (x_end == args[0] || *x_end != 0 || y_end == args[1] || *y_end != 0 ||
      !AbsoluteMove(static_cast<int>(x), static_cast<int>(y), &step[0])) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  if (SendInput(2, step, sizeof(INPUT)) != 2) {
    std::fputs("winauto: the button could not be pressed\n", stderr);
    return kExitUsage;
  }
  Sleep(100);  // the press is taken before the first move
  const int result = Glide(args);
  INPUT up = MouseInput(MOUSEEVENTF_LEFTUP);
  if (SendInput(1, &up, sizeof(up)) != 1) {
    std::fputs("winauto: the button could not be released\n", stderr);
    return kExitUsage;
  }
  if (result == kExitOk) PrintLine("dragged");
  return result;
}

// Turns the wheel by `delta` (a notch is 120) where the pointer is.
int Wheel(const wchar_t* text) {
  wchar_t* end = nullptr;
  const long delta = std::wcstol(text, &end, 10);
  if (end == text || *end != 0 || delta < -32768 || delta > 32767) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  INPUT wheel = MouseInput(MOUSEEVENTF_WHEEL);
  wheel.mi.mouseData = static_cast<DWORD>(delta);
  if (SendInput(1, &wheel, sizeof(wheel)) != 1) {
    std::fputs("winauto: the wheel could not be turned\n", stderr);
    return kExitUsage;
  }
  PrintLine("wheel " + std::to_string(delta));
  return kExitOk;
}

// Tells every top-level window that the display changed, as the system
// does after a change of resolution (which Xvfb cannot make), with the
// display's present depth and size.
int DisplayChange() {
  HDC screen = GetDC(nullptr);
  const int bits = screen ? GetDeviceCaps(screen, BITSPIXEL) : 32;
  if (screen) ReleaseDC(nullptr, screen);
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  DWORD_PTR result = 0;
  SendMessageTimeoutW(HWND_BROADCAST, WM_DISPLAYCHANGE, static_cast<WPARAM>(bits), MAKELPARAM(width, height),
                      SMTO_ABORTIFHUNG, 5000, &result);
  PrintLine("display-change " + std::to_string(width) + "x" + std::to_string(height));
  return kExitOk;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Binary mode: the C runtime would otherwise write CR LF into the pipe.
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc == 3 && std::wstring_view(argv[1]) == L"launch") return Launch(argv[2]);
  if (argc == 4 && std::wstring_view(argv[1]) == L"point") return Point(argv[2], argv[3]);
  if (argc == 8 && std::wstring_view(argv[1]) == L"glide") return Glide(argv + 2);
  if (argc == 8 && std::wstring_view(argv[1]) == L"drag") return Drag(argv + 2);
  if (argc == 3 && std::wstring_view(argv[1]) == L"wheel") return Wheel(argv[2]);
  if (argc == 2 && std::wstring_view(argv[1]) == L"display-change") return DisplayChange();
  Options options;
  if (!ParseArguments(argc, argv, &options)) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  switch (options.command) {
    case Command::kList:
      return List();
    case Command::kWait:
      return Wait(options);
    case Command::kGone:
      return Gone(options);
    case Command::kHidden:
      return Hidden(options);
    case Command::kRead:
      return Read(options);
    case Command::kFocus:
      return Focus(options);
    case Command::kRect:
      return Rect(options);
    case Command::kClick:
      return Click(options);
    case Command::kKeys:
      return Keys(options);
    case Command::kClip:
      return Clip(options);
    case Command::kClipboard:
      return ShowClipboard(options);
    case Command::kPress:
      return Press(options);
    case Command::kText:
      return Text(options);
    case Command::kType:
      return Type(options);
    case Command::kShift:
      return Shift(options);
  }
  return kExitUsage;
}
