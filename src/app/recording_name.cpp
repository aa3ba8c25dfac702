/*
 * Builds a recording path by appending "Session", the session number and a zero-padded local time
 * to the directory exactly as given, so the directory must already end in a separator.
 */
#include "app/recording_name.h"

#include <cstdio>

namespace orv {

std::string SessionRecordingPath(std::string_view directory, std::int32_t session_number, const LocalDateTime& when) {
  char stamp[64];
  std::snprintf(stamp, sizeof(stamp), "%04d-%02d-%02d %02d.%02d.%02d", when.year, when.month, when.day, when.hour,
                when.minute, when.second);
  std::string path(directory);
  path += "Session ";
  path += std::to_string(session_number);
  path += ' ';
  path += stamp;
  path += ".exe";
  return path;
}

}  // namespace orv
