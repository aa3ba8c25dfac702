/*
 * Keeps text lines in arrival order under one mutex and lets threads block until a condition over
 * those lines holds. Add and Close each change the shared state under the lock and wake every
 * waiter on the condition variable. WaitFor re-runs the caller's predicate on each wake-up until
 * it holds, the journal is closed, or the time runs out. WaitForLine and WaitForExactLines are
 * predicates built on WaitFor, and the readers return copies taken under the lock.
 */
#include "line_journal.h"

#include <algorithm>
#include <chrono>

namespace orv {

void LineJournal::Add(std::string line) {
  std::lock_guard<std::mutex> hold(lock_);
  lines_.push_back(std::move(line));
  changed_.notify_all();
}

void LineJournal::Close() {
  std::lock_guard<std::mutex> hold(lock_);
  closed_ = true;
  changed_.notify_all();
}

bool LineJournal::WaitFor(const std::function<bool(const Lines&)>& done, std::int64_t timeout_ms) {
  std::unique_lock<std::mutex> hold(lock_);
  bool reached = false;
  // wait_for checks the predicate once before sleeping, so lines already present satisfy it at
  // once. `reached` separates success from a close or a timeout. `done` runs with lock_ held, so
  // it must not call members that lock again.
  changed_.wait_for(hold, std::chrono::milliseconds(timeout_ms), [&] {
    reached = done(lines_);
    return reached || closed_;
  });
  return reached;
}

std::optional<std::string> LineJournal::WaitForLine(std::string_view text, std::int64_t timeout_ms) {
  std::optional<std::string> found;
  WaitFor(
      [&](const Lines& lines) {
        const auto it = std::find_if(lines.begin(), lines.end(),
                                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
        // The predicate may run several times, but each run keeps only the first matching line,
        // because find_if stops there.
        if (it != lines.end()) found = *it;
        return found.has_value();
      },
      timeout_ms);
  return found;
}

bool LineJournal::WaitForExactLines(std::string_view line, int count, std::int64_t timeout_ms) {
  // A count of zero or less holds immediately, even with no lines.
  return WaitFor([&](const Lines& lines) { return std::count(lines.begin(), lines.end(), line) >= count; }, timeout_ms);
}

int LineJournal::CountExact(std::string_view line) const {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<int>(std::count(lines_.begin(), lines_.end(), line));
}

LineJournal::Lines LineJournal::StartingWith(std::string_view prefix) const {
  std::lock_guard<std::mutex> hold(lock_);
  Lines found;
  for (const std::string& line : lines_) {
    if (line.starts_with(prefix)) found.push_back(line);
  }
  return found;
}

LineJournal::Lines LineJournal::All() const {
  std::lock_guard<std::mutex> hold(lock_);
  return lines_;
}

std::string LineJournal::Transcript() const {
  std::string text;
  // All() copies the lines under the lock, so the text is built without holding it; lines
  // {"a","b"} give "  | a\n  | b\n".
  for (const std::string& line : All()) text += "  | " + line + "\n";
  return text;
}

}  // namespace orv
