// The Windows side of the transfer log: its file ("c:\transfer.log", else
// the TEMP directory), local date and time, and the process section, which
// lists every process this user may open with its modules and their file
// versions, so that a support case shows what else was running.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/os_version_win.h"
#include "base/scoped_handle_win.h"
#include "net/transfer_log.h"
#include "settings/branding_settings.h"

namespace orv {
namespace {

// FILE_APPEND_DATA makes every write land at the end, OPEN_ALWAYS creates a missing file, and the
// share flags let others read and write it meanwhile.
ScopedKernelHandle OpenForAppending(const std::string& path) {
  return OwnFileHandle(CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// "transfer.log" in the directory TEMP names, or "" without TEMP.
std::string TempLogPath() {
  char directory[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableA("TEMP", directory, sizeof(directory));
  // GetEnvironmentVariableA returns 0 when TEMP is unset, and the needed size (at least the buffer
  // size) when it does not fit; both give "".
  if (length == 0 || length >= sizeof(directory)) return {};
  std::string path(directory, length);
  if (path.back() != '\\') path += '\\';
  return path + "transfer.log";
}

// --- psapi, looked up at run time ---------------------------------------------

using EnumProcessesFn = BOOL(WINAPI*)(DWORD*, DWORD, DWORD*);
using EnumProcessModulesFn = BOOL(WINAPI*)(HANDLE, HMODULE*, DWORD, DWORD*);
using GetModuleFileNameExFn = DWORD(WINAPI*)(HANDLE, HMODULE, LPSTR, DWORD);

struct PsapiFunctions {
  EnumProcessesFn enum_processes = nullptr;
  EnumProcessModulesFn enum_modules = nullptr;
  GetModuleFileNameExFn module_file_name = nullptr;

  // All three functions must be found; ProcessSection gives an empty section otherwise.
  bool Usable() const { return enum_processes && enum_modules && module_file_name; }
};

PsapiFunctions LoadPsapi() {
  const HMODULE psapi = SystemLibrary("psapi.dll");
  PsapiFunctions functions;
  functions.enum_processes = SystemFunction<EnumProcessesFn>(psapi, "EnumProcesses");
  functions.enum_modules = SystemFunction<EnumProcessModulesFn>(psapi, "EnumProcessModules");
  functions.module_file_name = SystemFunction<GetModuleFileNameExFn>(psapi, "GetModuleFileNameExA");
  return functions;
}

// --- process section ----------------------------------------------------------

// Bounds the doubling; far beyond any real process or module count.
constexpr DWORD kMaxListBytes = 1 << 20;
constexpr DWORD kFirstListBytes = 100;
constexpr std::size_t kVersionField = 16;
constexpr std::size_t kMaxVersionInfoBytes = 1 << 20;

// Calls `fill(items, bytes, &needed)` with an array that starts at 100 bytes
// and doubles while the answer fills it. Empty when the call fails.
template <typename T, typename Fill>
std::vector<T> GrowingList(Fill fill) {
  // Sizes go 100, 200, 400, ... up to 819,200 bytes, the last step not above 1 << 20; for 8-byte
  // HMODULEs the first step holds 12 handles, offered as 96 bytes.
  for (DWORD bytes = kFirstListBytes; bytes <= kMaxListBytes; bytes *= 2) {
    std::vector<T> items(bytes / sizeof(T));
    const DWORD offered = static_cast<DWORD>(items.size() * sizeof(T));
    DWORD needed = 0;
    if (!fill(items.data(), offered, &needed)) return {};
    // The list fit only when needed is below what was offered, since an equal count may mean it
    // was cut; at the last step the list is taken as it is.
    if (needed < offered || bytes * 2 > kMaxListBytes) {
      // Never more items than were offered, even when needed is larger.
      items.resize(std::min<std::size_t>(needed, offered) / sizeof(T));
      return items;
    }
  }
  return {};
}

std::string ModuleFileName(const PsapiFunctions& psapi, HANDLE process, HMODULE module) {
  char name[1024] = {};
  const DWORD length = psapi.module_file_name(process, module, name, sizeof(name));
  // A length that reaches the buffer size is taken as no name and gives "".
  return std::string(name, length < sizeof(name) ? length : 0);
}

// The fixed file version of a module, or "" without a version resource.
std::string FileVersion(const std::string& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  // A size above 1 MiB is refused before anything is allocated.
  if (size == 0 || size > kMaxVersionInfoBytes) return {};
  std::vector<std::uint8_t> info(size);
  if (!GetFileVersionInfoA(path.c_str(), 0, size, info.data())) return {};
  void* fixed = nullptr;
  UINT fixed_size = 0;
  // The root query "\\" yields the VS_FIXEDFILEINFO block; one smaller than that struct is
  // refused.
  if (!VerQueryValueA(info.data(), "\\", &fixed, &fixed_size) || fixed == nullptr ||
      fixed_size < sizeof(VS_FIXEDFILEINFO)) {
    return {};
  }
  const auto* version = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  return ModuleVersionText(version->dwFileVersionMS, version->dwFileVersionLS);
}

std::string ModuleLine(const std::string& path) {
  std::string version = FileVersion(path);
  // Padded to 16 columns so that paths line up: "5.01" gets 12 spaces. A longer version is not cut
  // and pushes its path right.
  if (version.size() < kVersionField) version.resize(kVersionField, ' ');
  return "    " + version + path;
}

void AppendProcess(const PsapiFunctions& psapi, DWORD id, std::vector<std::string>& lines) {
  // A process this user cannot open is skipped and gets no line.
  ScopedKernelHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id));
  if (!process) return;
  // A null module names the process's executable, written without indent or version.
  lines.push_back(ModuleFileName(psapi, process.Get(), nullptr));
  const std::vector<HMODULE> modules = GrowingList<HMODULE>([&](HMODULE* items, DWORD bytes, DWORD* needed) {
    return psapi.enum_modules(process.Get(), items, bytes, needed);
  });
  // The first module is the executable itself, already named above.
  for (std::size_t i = 1; i < modules.size(); ++i) {
    lines.push_back(ModuleLine(ModuleFileName(psapi, process.Get(), modules[i])));
  }
  // A line of 28 dashes ends each process's block.
  lines.push_back(std::string(28, '-'));
}

std::vector<std::string> ProcessSection() {
  const std::optional<OsVersion> os = CurrentOsVersion();
  // On NT4 the section is this single line instead of a list.
  if (os && os->IsNt4()) return {"Not supported with WNT4.0"};
  const PsapiFunctions psapi = LoadPsapi();
  if (!psapi.Usable()) return {};
  const std::vector<DWORD> ids = GrowingList<DWORD>(
      [&](DWORD* items, DWORD bytes, DWORD* needed) { return psapi.enum_processes(items, bytes, needed); });
  std::vector<std::string> lines;
  // Processes appear in the order EnumProcesses gave their ids.
  for (DWORD id : ids) AppendProcess(psapi, id, lines);
  return lines;
}

// --- the host -------------------------------------------------------------------

SYSTEMTIME LocalNow() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return now;
}

std::string ThreeNumbers(const char* format, unsigned first, unsigned second, unsigned third) {
  char text[16];
  // A 16-byte buffer holds "dd.mm.yyyy" or "hh:mm:ss" and the terminator.
  std::snprintf(text, sizeof(text), format, first, second, third);
  return text;
}

// Called only under the transfer log's lock.
class WinTransferLogHost final : public TransferLogHost {
 public:
  bool OpenFile() override {
    file_ = OpenForAppending("c:\\transfer.log");
    if (!file_) {
      const std::string fallback = TempLogPath();
      if (!fallback.empty()) file_ = OpenForAppending(fallback);
    }
    return static_cast<bool>(file_);
  }

  void WriteFile(std::string_view bytes) override {
    while (file_ && !bytes.empty()) {
      // At most 1 MiB per call; the view moves on by what was actually written, and a failure or a
      // zero-byte write ends the loop, dropping the rest.
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
      DWORD written = 0;
      if (!::WriteFile(file_.Get(), bytes.data(), chunk, &written, nullptr) || written == 0) return;
      bytes.remove_prefix(written);
    }
  }

  std::vector<std::string> ProcessLines() override { return ProcessSection(); }

  std::string Date() override {
    const SYSTEMTIME now = LocalNow();
    return ThreeNumbers("%02u.%02u.%04u", now.wDay, now.wMonth, now.wYear);
  }

  std::string Time() override {
    const SYSTEMTIME now = LocalNow();
    return ThreeNumbers("%02u:%02u:%02u", now.wHour, now.wMinute, now.wSecond);
  }

  std::int64_t SecondsSinceMidnight() override {
    const SYSTEMTIME now = LocalNow();
    // 10:11:12 gives 36000 + 660 + 12 = 36672.
    return now.wHour * 3600 + now.wMinute * 60 + now.wSecond;
  }

  std::uint32_t ThreadId() override { return GetCurrentThreadId(); }

 private:
  ScopedKernelHandle file_;
};

}  // namespace

TransferLog& ProcessTransferLog() {
  // A function-local static: built on the first call, with C++ making that initialisation
  // thread-safe, and kept until the process exits.
  static TransferLog log(std::make_unique<WinTransferLogHost>(), AppTitle());
  return log;
}

}  // namespace orv
