// winauto: finds, reads and presses the windows of other programs, so that tests
// under Wine can drive dialogs the way a user would.
//
//   winauto list        (top-level windows with their screen rectangles, and
//                        their children)
//   winauto wait  --caption TEXT [--timeout MS]
//   winauto press --button TEXT [--caption TEXT] [--timeout MS]
//   winauto text  --caption TEXT [--timeout MS]
//   winauto type  --control ID --text TEXT --caption TEXT [--timeout MS]
//   winauto shift --hold MS
//   winauto point X Y   (moves the pointer to that screen point)
//
// Exit codes: 0 done, 1 timed out, 2 bad arguments. Output is UTF-8 with LF
// line ends, one fact per line, so that shell tests can grep it.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "base/scoped_handle_win.h"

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

constexpr char kUsage[] =
    "usage: winauto list\n"
    "       winauto wait --caption TEXT [--timeout MS]\n"
    "       winauto press --button TEXT [--caption TEXT] [--timeout MS]\n"
    "       winauto text --caption TEXT [--timeout MS]\n"
    "       winauto type --control ID --text TEXT --caption TEXT [--timeout MS]\n"
    "       winauto shift --hold MS\n"
    "       winauto launch COMMAND-LINE\n"
    "       winauto point X Y\n";

enum class Command { kList, kWait, kPress, kText, kType, kShift };

struct Options {
  Command command = Command::kList;
  std::wstring caption;  // substring of a top-level caption; empty matches any
  std::wstring button;   // the button's text without '&' mnemonic markers
  std::wstring text;     // what `type` puts into the edit control
  int control = 0;       // the edit control's id
  DWORD hold_ms = 0;     // how long `shift` holds the key
  bool has_caption = false;
  bool has_button = false;
  bool has_control = false;
  bool has_text = false;
  bool has_hold = false;
  DWORD timeout_ms = kDefaultTimeoutMs;
};

// ---- arguments -------------------------------------------------------------

bool ParseCommand(const wchar_t* word, Command* command) {
  const std::wstring_view w(word);
  if (w == L"list")
    *command = Command::kList;
  else if (w == L"wait")
    *command = Command::kWait;
  else if (w == L"press")
    *command = Command::kPress;
  else if (w == L"text")
    *command = Command::kText;
  else if (w == L"type")
    *command = Command::kType;
  else if (w == L"shift")
    *command = Command::kShift;
  else
    return false;
  return true;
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

bool ParseOption(std::wstring_view name, const wchar_t* value, Options* options) {
  if (name == L"--caption") {
    options->caption = value;
    options->has_caption = true;
    return true;
  }
  if (name == L"--button" && options->command == Command::kPress) {
    options->button = value;
    options->has_button = true;
    return true;
  }
  if (name == L"--control" && options->command == Command::kType) {
    DWORD id = 0;
    if (!ParseNumber(value, &id) || id > 0xFFFF) return false;
    options->control = static_cast<int>(id);
    return options->has_control = true;
  }
  if (name == L"--text" && options->command == Command::kType) {
    options->text = value;
    return options->has_text = true;
  }
  if (name == L"--hold" && options->command == Command::kShift) {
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
  if (options->command == Command::kPress) return options->has_button;
  if (options->command == Command::kShift) return options->has_hold;
  if (options->command == Command::kType) return options->has_caption && options->has_control && options->has_text;
  return options->has_caption;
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

bool CaptionMatches(HWND window, const Options& options) {
  return CaptionOf(window).find(options.caption) != std::wstring::npos;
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

// A user can press only a visible, enabled button; a disabled one is waited for.
bool IsPressable(HWND control, const Options& options) {
  if (!IsWindowVisible(control) || !IsWindowEnabled(control) || !ClassIs(control, L"Button")) return false;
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
void Click(HWND button) {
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
    std::fprintf(stderr, "winauto: no enabled button %s in a window with caption %s\n", Quoted(options.button).c_str(),
                 Quoted(options.caption).c_str());
    return kExitTimedOut;
  }
  const std::string pressed = "pressed " + std::to_string(GetDlgCtrlID(target.button)) +
                              " text=" + Quoted(ControlTextOf(target.button)) + " in " + WindowLine(target.window);
  Click(target.button);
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

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Binary mode: the C runtime would otherwise write CR LF into the pipe.
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc == 3 && std::wstring_view(argv[1]) == L"launch") return Launch(argv[2]);
  if (argc == 4 && std::wstring_view(argv[1]) == L"point") return Point(argv[2], argv[3]);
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
