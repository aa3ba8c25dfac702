/*
 * Writes the session's line to DIRECTORY\COMPUTERNAME userlog.txt: Start opens the file and the
 * named mutex and appends the first state, then WriteStartTime and WriteEnd write fuller states of
 * the same line. Each goes through Write, which takes the mutex, reads the file size and either
 * overwrites our previous line or appends. line_start_ and line_length_ carry where our line last
 * landed from one write to the next, and the later calls do nothing unless Start wrote its line.
 */
#include "app/user_log_win.h"

#include <windows.h>

#include "base/local_time.h"
#include "base/trace.h"

namespace orv {

namespace {

constexpr DWORD kMutexWaitMs = 5'000;
constexpr char kMutexName[] = "OrvaloSessionUserLog";

// Empty when the variable is missing or does not fit: for a too-small buffer
// GetEnvironmentVariableA returns the size it needs, which is at least 256.
std::string Environment(const char* name) {
  char value[256];
  const DWORD length = GetEnvironmentVariableA(name, value, sizeof(value));
  return length > 0 && length < sizeof(value) ? std::string(value, length) : std::string();
}

// Holds the named mutex for one write; an abandoned mutex (a writer that
// died) is ours as well.
class MutexHold {
 public:
  explicit MutexHold(HANDLE mutex) : mutex_(mutex) {
    // A null mutex handle counts as not held, so every write is skipped when CreateMutexA failed.
    const DWORD got = mutex ? WaitForSingleObject(mutex, kMutexWaitMs) : WAIT_FAILED;
    held_ = got == WAIT_OBJECT_0 || got == WAIT_ABANDONED;
  }
  ~MutexHold() {
    if (held_) ReleaseMutex(mutex_);
  }
  MutexHold(const MutexHold&) = delete;
  MutexHold& operator=(const MutexHold&) = delete;
  bool Held() const { return held_; }

 private:
  HANDLE mutex_;
  bool held_ = false;
};

}  // namespace

bool UserLogFile::Start(const std::string& directory, std::int32_t session_number, const std::string& info) {
  record_ = UserLogRecord();
  record_.session_number = session_number;
  record_.computer = Environment("COMPUTERNAME");
  record_.domain = Environment("USERDOMAIN");
  record_.user = Environment("USERNAME");
  record_.info = info;
  const std::string name = UserLogFileName(record_.computer);
  if (name.empty() || directory.empty()) {
    Trace("user log: no usable computer name or directory, not written");
    return false;
  }
  const std::string path = directory + (directory.back() == '\\' ? "" : "\\") + name;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    Trace("user log: the file cannot be opened, not written");
    return false;
  }
  file_.Reset(file);
  mutex_.Reset(CreateMutexA(nullptr, FALSE, kMutexName));
  // The start line goes at the end, whoever wrote last.
  line_start_ = -1;
  Write(UserLogStage::kStart);
  // Write sets line_length_ only after the whole line was written and flushed.
  started_ = line_length_ > 0;
  return started_;
}

void UserLogFile::WriteStartTime() {
  if (!started_) return;
  record_.start = LocalNow();
  start_ms_ = static_cast<std::int64_t>(GetTickCount64());
  Write(UserLogStage::kStartTime);
}

void UserLogFile::WriteEnd(const std::string& end_info) {
  if (!started_) return;
  record_.end = LocalNow();
  record_.duration_s = UserLogDuration(start_ms_, static_cast<std::int64_t>(GetTickCount64()));
  record_.end_info = end_info;
  Write(UserLogStage::kEnd);
}

void UserLogFile::Write(UserLogStage stage) {
  // The hold is released when Write returns, after the flush, so another instance reads the file
  // size only with our line complete.
  const MutexHold hold(mutex_.Get());
  if (!hold.Held()) {
    Trace("user log: another writer holds the log, line not written");
    return;
  }
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(file_.Get(), &size)) return;
  // With our line at 100, 40 bytes long, a size of 140 gives 100 (overwrite) and a size of 200
  // gives 200 (append).
  const std::int64_t position =
      line_start_ < 0 ? size.QuadPart : UserLogWritePosition(line_start_, line_length_, size.QuadPart);
  const std::string line = UserLogLine(record_, stage);
  LARGE_INTEGER to = {};
  to.QuadPart = position;
  DWORD written = 0;
  // On a short or failed write line_start_ and line_length_ keep the previous line, so the next
  // state aims at it again.
  if (!SetFilePointerEx(file_.Get(), to, nullptr, FILE_BEGIN) ||
      !WriteFile(file_.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) ||
      written != line.size()) {
    Trace("user log: a line could not be written");
    return;
  }
  FlushFileBuffers(file_.Get());
  // Remembering where this state landed lets the next stage overwrite it while it is still last.
  line_start_ = position;
  line_length_ = static_cast<std::int64_t>(line.size());
}

}  // namespace orv
