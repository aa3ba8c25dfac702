#pragma once
// A program started by an end-to-end test (the relay, a scripted peer): its
// standard output and standard error go, line by line, into a journal that
// the test waits on with a real-time bound.
//
// Threads: one test thread drives the object; a reader thread of its own
// fills the journal. The destructor kills a child that still runs, reaps it
// and joins the reader.

#include <sys/types.h>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "line_journal.h"

namespace orv {

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `path` with `args` (without the program name); no descriptor of
  // this process but the output pipe reaches the child. False with `error`.
  bool Start(const std::string& path, const std::vector<std::string>& args, std::string& error);

  LineJournal& Output() { return output_; }

  bool Signal(int signal_number);
  // The exit status, 128 + the signal for a killed child, or nothing when
  // it still runs after timeout_ms.
  std::optional<int> WaitForExit(std::int64_t timeout_ms);

 private:
  void ReadLines(int fd);

  pid_t pid_ = -1;
  std::optional<int> status_;
  std::thread reader_;
  LineJournal output_;
};

}  // namespace orv
