#include "base/os_version_win.h"

namespace orv {

std::optional<OsVersion> CurrentOsVersion() {
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  // Deprecated on newer systems, but the one query that also answers on the
  // 9x family and NT 4.0, which are exactly what the callers ask about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  const BOOL known = GetVersionExA(&info);
#pragma GCC diagnostic pop
  if (!known) return std::nullopt;
  return OsVersion{info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion};
}

}  // namespace orv
