#pragma once
// The transfer log: dated lines of everything the wire layers do, kept in
// memory until the user or a failure asks for a file. It never holds a
// secret: requests go through LoggableRequest, which masks their tokens,
// passwords and keys, and answers through LoggableAnswer, which shows only
// their header, before they are written.
//
// Threads: every member may be called from any thread (one lock).

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_io.h"

namespace orv {

// Where the log's file and its process section come from.
class TransferLogHost {
 public:
  virtual ~TransferLogHost() = default;
  // Opens the log file for appending: "c:\transfer.log", else
  // "transfer.log" in the TEMP directory. False when neither opens.
  virtual bool OpenFile() = 0;
  virtual void WriteFile(std::string_view bytes) = 0;
  // The lines of the process section (process names, module versions and
  // paths, separators), without the heading.
  virtual std::vector<std::string> ProcessLines() = 0;
  // Local date "dd.mm.yyyy" and time "hh:mm:ss", seconds since midnight,
  // and the calling thread's id.
  virtual std::string Date() = 0;
  virtual std::string Time() = 0;
  virtual std::int64_t SecondsSinceMidnight() = 0;
  virtual std::uint32_t ThreadId() = 0;
};

class TransferLog {
 public:
  static constexpr std::size_t kMemoryLimit = 800'000;
  static constexpr std::size_t kFileModeLimit = 800'000;

  // `title` is the application title written into the first line.
  TransferLog(std::unique_ptr<TransferLogHost> host, std::string title);

  // Appends one line (to memory, or to the file in file mode).
  void Line(std::string_view text);
  // Writes the memory buffer to the file and turns file mode on (once;
  // nothing happens while a file is open).
  void Dump();
  // Turns file mode on without writing the buffer (the Shift key).
  void StartFileMode();

  bool FileMode() const;
  // The memory buffer as written so far (tests).
  std::string MemoryText() const;

 private:
  // Opens the file and writes the version line and the process section.
  bool OpenFileLocked();
  void WriteFileLineLocked(std::string_view text);
  // The first line comes with the first text; nothing past kMemoryLimit.
  void AppendMemoryLocked(const std::string& line);

  std::unique_ptr<TransferLogHost> host_;
  const std::string title_;
  mutable std::mutex lock_;
  std::string memory_;
  bool file_mode_ = false;
  bool file_open_ = false;
  std::size_t file_bytes_ = 0;
};

// The process's transfer log: the platform's host, created on first use.
// Defined in transfer_log_<platform>.cpp.
TransferLog& ProcessTransferLog();

// A request of the relay's request channel as a log text: its length and
// bytes in hex, with the participant token (bytes 8..11), the password of a
// join, creation or set-password request and the public key of a join or
// creation request replaced by asterisks.
std::string LoggableRequest(ByteView request);
// A piece of a relay answer that starts `offset` bytes into the answer: the
// bytes of the 72-byte answer header (success flag, error text) in hex, and
// only the count of the data bytes after it, which carry tokens, keys and
// lists.
std::string LoggableAnswer(ByteView chunk, std::size_t offset);
// Received bytes as a log text (hex, at most `limit` bytes shown).
std::string LoggableBytes(ByteView bytes, std::size_t limit = 256);

// The file version text of a module's fixed version words: "5.01.2600.0"
// for 5.1 build 2600.0 (the last two parts only when `least` is not 0).
std::string ModuleVersionText(std::uint32_t most, std::uint32_t least);

}  // namespace orv
