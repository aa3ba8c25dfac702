#pragma once
// File names that the session driver makes up.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/local_time.h"

namespace orv {

// directory + "Session <number> <yyyy-mm-dd> <hh.mm.ss>.exe": the self-playing
// recording a service client makes of every session.
std::string SessionRecordingPath(std::string_view directory, std::int32_t session_number, const LocalDateTime& when);

}  // namespace orv
