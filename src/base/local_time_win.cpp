/*
 * Reads the local time from Windows and copies its fields into a LocalDateTime.
 */
#include <windows.h>

#include "base/local_time.h"

namespace orv {

LocalDateTime LocalNow() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return LocalDateTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

}  // namespace orv
