#pragma once
// File names that the session driver makes up.

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

struct LocalDateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// directory + "Session <number> <yyyy-mm-dd> <hh.mm.ss>.exe": the self-playing
// recording a service client makes of every session.
std::string SessionRecordingPath(std::string_view directory, std::int32_t session_number,
                                 const LocalDateTime& when);

}  // namespace orv
