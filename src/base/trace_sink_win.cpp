#include <windows.h>

#include <mutex>
#include <string>
#include <string_view>

#include "base/scoped_handle_win.h"
#include "base/trace.h"

namespace orv {

// Lines go to the debugger and, when the environment variable ORVALO_TRACE
// names a file, are appended to that file (tests and the demo read it).
void WriteTraceLine(std::string_view line) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  SYSTEMTIME now;
  GetLocalTime(&now);
  char prefix[48];
  wsprintfA(prefix, "%02u:%02u:%02u.%03u [%lu] ", now.wHour, now.wMinute, now.wSecond, now.wMilliseconds,
            static_cast<unsigned long>(GetCurrentProcessId()));
  std::string text = prefix;
  text.append(line);
  text.append("\r\n");
  OutputDebugStringA(text.c_str());

  char path[MAX_PATH];
  DWORD length = GetEnvironmentVariableA("ORVALO_TRACE", path, sizeof(path));
  if (length == 0 || length >= sizeof(path)) return;
  const ScopedKernelHandle file = OwnFileHandle(CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  DWORD written = 0;
  WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace orv
