#pragma once
// The running Windows version, for the few places that still behave
// differently on the 9x family or on NT 4.0. Any thread may ask.

#include <windows.h>

#include <optional>

namespace orv {

struct OsVersion {
  DWORD platform_id = 0;  // VER_PLATFORM_WIN32_NT, VER_PLATFORM_WIN32_WINDOWS, ...
  DWORD major = 0;
  DWORD minor = 0;

  bool IsNtFamily() const { return platform_id == VER_PLATFORM_WIN32_NT; }
  bool IsWindows9x() const { return platform_id == VER_PLATFORM_WIN32_WINDOWS; }
  bool IsNt4() const { return IsNtFamily() && major == 4 && minor == 0; }
};

// What GetVersionExA reports; nothing when it fails, so that each caller
// chooses the guess that is safe for it.
std::optional<OsVersion> CurrentOsVersion();

}  // namespace orv
