/*
 * Formats one semicolon-separated user-log line for each session stage, derives the duration,
 * checks the per-computer log file name and picks where the next line is written.
 */
#include "app/user_log.h"

#include <algorithm>
#include <cstdio>

namespace orv {

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

constexpr std::size_t kMaxComputerName = 63;

}  // namespace

std::string UserLogTime(const LocalDateTime& t) {
  char text[32];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

std::string UserLogLine(const UserLogRecord& r, UserLogStage stage) {
  // A start time is written only after the start stage; end time, duration and end info only at
  // the end stage, otherwise NULL or 0.
  const bool start_known = stage != UserLogStage::kStart && r.start;
  const bool ended = stage == UserLogStage::kEnd;
  std::string line = std::to_string(r.session_number);
  line += ";" + Quoted(r.computer) + ";" + Quoted(r.domain) + ";" + Quoted(r.user);
  line += ";" + (start_known ? Quoted(UserLogTime(*r.start)) : std::string("NULL"));
  line += ";" + (ended && r.end ? Quoted(UserLogTime(*r.end)) : std::string("NULL"));
  line += ";" + std::to_string(ended ? r.duration_s : 0);
  line += ";" + Quoted(r.info);
  line += ";" + (ended ? Quoted(r.end_info) : std::string("NULL"));
  return line + "\r\n";
}

std::int64_t UserLogDuration(std::int64_t start_ms, std::int64_t end_ms) {
  if (end_ms <= start_ms) return 0;
  // Rounds to the nearest second: 1499 ms gives 1, and 1500 ms gives 2.
  return (end_ms - start_ms + 500) / 1000;
}

std::string UserLogFileName(std::string_view name) {
  // A name that is empty, too long, contains dot-dot or holds control or path characters yields an
  // empty result.
  if (name.empty() || name.size() > kMaxComputerName || name.find("..") != std::string_view::npos) return {};
  const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && c != '\\' && c != '/' && c != ':' && c != '*' && c != '?' && c != '"' && c != '<' && c != '>' &&
           c != '|';
  });
  return plain ? std::string(name) + " userlog.txt" : std::string();
}

std::int64_t UserLogWritePosition(std::int64_t our_start, std::int64_t our_length, std::int64_t file_length) {
  // If our earlier line still ends the file, it is overwritten; otherwise the new line is
  // appended. For example, start 100, length 40 and file length 140 give 100.
  return our_start + our_length == file_length ? our_start : file_length;
}

}  // namespace orv
