#pragma once
// The session user log file of a service client. Two instances may write the
// same file: every write takes the named mutex, and our line is rewritten in
// place only while it is still the file's last one (else its next state is
// appended). The file stays open until the process ends.
//
// Threads: the main thread (the session phase and the end sequence).
#include <cstdint>
#include <string>

#include "app/user_log.h"
#include "base/scoped_handle_win.h"

namespace orv {

class UserLogFile {
 public:
  // Opens DIRECTORY\COMPUTERNAME userlog.txt and appends the start line;
  // false (nothing written) when the name or the file is unusable.
  bool Start(const std::string& directory, std::int32_t session_number, const std::string& info);
  // The start time: local for the text, a monotonic reading for the duration.
  void WriteStartTime();
  // The end line, when the start line was written in this run.
  void WriteEnd(const std::string& end_info);
  bool Started() const { return started_; }

 private:
  void Write(UserLogStage stage);

  ScopedKernelHandle file_;
  ScopedKernelHandle mutex_;
  UserLogRecord record_;
  std::int64_t line_start_ = 0;
  std::int64_t line_length_ = 0;
  std::int64_t start_ms_ = 0;
  bool started_ = false;
};

}  // namespace orv
