// The transfer log's host on POSIX: the file "transfer.log" in $TMPDIR (or
// /tmp), local time from localtime_r, the kernel's thread id. There is no
// process list to write on this platform.

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "net/transfer_log.h"
#include "settings/branding_settings.h"  // AppTitle

namespace orv {
namespace {

// Deleter for the unique_ptr that holds the log file, so the file is closed when the pointer is
// reset or the host is destroyed.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

class PosixTransferLogHost final : public TransferLogHost {
 public:
  bool OpenFile() override {
    const char* directory = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp; the slash is added only when missing, so
    // "/tmp/" does not become "/tmp//".
    std::string path = directory != nullptr && directory[0] != '\0' ? directory : "/tmp";
    if (path.back() != '/') path += '/';
    path += "transfer.log";
    // Binary append mode: each open adds to the existing file, and reset closes any file held
    // before.
    file_.reset(std::fopen(path.c_str(), "ab"));
    return file_ != nullptr;
  }

  void WriteFile(std::string_view bytes) override {
    if (!file_) return;
    std::fwrite(bytes.data(), 1, bytes.size(), file_.get());
    // Flushed after every write, so each line reaches the file as soon as it is logged.
    std::fflush(file_.get());
  }

  std::vector<std::string> ProcessLines() override { return {"process list not kept on this platform"}; }

  std::string Date() override {
    const std::tm now = Now();
    char text[40];
    // tm_mon counts from 0 and tm_year from 1900, hence the corrections: 1 February 2024 gives
    // "01.02.2024".
    std::snprintf(text, sizeof(text), "%02d.%02d.%04d", now.tm_mday, now.tm_mon + 1, now.tm_year + 1900);
    return text;
  }

  std::string Time() override {
    const std::tm now = Now();
    char text[40];
    std::snprintf(text, sizeof(text), "%02d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec);
    return text;
  }

  std::int64_t SecondsSinceMidnight() override {
    const std::tm now = Now();
    // 10:11:12 gives 36000 + 660 + 12 = 36672.
    return now.tm_hour * 3600 + now.tm_min * 60 + now.tm_sec;
  }

  // The kernel's thread id through the raw syscall, cut to 32 bits.
  std::uint32_t ThreadId() override { return static_cast<std::uint32_t>(::syscall(SYS_gettid)); }

 private:
  static std::tm Now() {
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    // localtime_r fills this caller-owned struct instead of the shared one that localtime returns.
    localtime_r(&seconds, &local);
    return local;
  }

  std::unique_ptr<std::FILE, FileCloser> file_;
};

}  // namespace

TransferLog& ProcessTransferLog() {
  // A function-local static: built on the first call, with C++ making that initialisation
  // thread-safe, and kept until the process exits.
  static TransferLog log(std::make_unique<PosixTransferLogHost>(), AppTitle());
  return log;
}

}  // namespace orv
