#pragma once
// The session user log of a service client, without the file: the line of a
// session in its three states, the duration, the file's name and where a
// line is written. The file side (user_log_win.cpp) serialises writers with
// a named mutex.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/local_time.h"

namespace orv {

struct UserLogRecord {
  std::int32_t session_number = 0;
  std::string computer, domain, user;  // COMPUTERNAME, USERDOMAIN, USERNAME
  std::optional<LocalDateTime> start, end;
  std::int64_t duration_s = 0;
  std::string info, end_info;
};

enum class UserLogStage { kStart, kStartTime, kEnd };

// One line with its CR LF: nine fields separated by ";", texts in double
// quotes as they are, NULL for what is not known at this stage, times as
// yyyy-mm-dd hh:mm:ss.
std::string UserLogLine(const UserLogRecord& record, UserLogStage stage);
std::string UserLogTime(const LocalDateTime& time);
// Whole seconds between two readings of a monotonic millisecond clock,
// rounded; never negative. A change of the wall clock does not move it.
std::int64_t UserLogDuration(std::int64_t start_ms, std::int64_t end_ms);
// COMPUTERNAME + " userlog.txt", or empty when the name could steer the path
// (separators, "..", drive colons, control characters, over 63 characters);
// the log is then not written.
std::string UserLogFileName(std::string_view computer_name);
// Where the next state of our line goes: over it while it is still the
// file's last line, else (another writer appended meanwhile) at the end.
std::int64_t UserLogWritePosition(std::int64_t our_start, std::int64_t our_length, std::int64_t file_length);

}  // namespace orv
