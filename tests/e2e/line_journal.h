#pragma once
// Lines of what happened, in order, that a test waits for with a real-time
// bound: the output of a child process, or the calls a test host saw.
//
// Threads: any thread may add lines and wait; one lock guards the lines.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class LineJournal {
 public:
  using Lines = std::vector<std::string>;

  void Add(std::string line);
  // No more lines will come: waits end at once from now on.
  void Close();

  // Waits until `done` holds for the lines so far, at most timeout_ms; false
  // when it does not hold then or once the journal is closed without it.
  bool WaitFor(const std::function<bool(const Lines&)>& done, std::int64_t timeout_ms);
  // The first line containing `text`, waiting at most timeout_ms for it.
  std::optional<std::string> WaitForLine(std::string_view text, std::int64_t timeout_ms);
  // Waits until `count` lines equal `line` exactly.
  bool WaitForExactLines(std::string_view line, int count, std::int64_t timeout_ms);

  int CountExact(std::string_view line) const;
  // The lines that start with `prefix`, in order.
  Lines StartingWith(std::string_view prefix) const;
  Lines All() const;
  // Every line, one per row, for failure messages.
  std::string Transcript() const;

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  Lines lines_;
  bool closed_ = false;
};

}  // namespace orv
