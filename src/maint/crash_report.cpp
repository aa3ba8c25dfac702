/*
 * Formats a crash into the texts that the handler writes and shows: a description chosen by
 * exception code, the report with thread id and call trace, a log entry prefixed with local date
 * and time, the TEMP fallback path, and the box's caption and body. Every function here only
 * builds strings.
 */
#include "maint/crash_report.h"

#include <cstdio>

#include "settings/branding_settings.h"

namespace orv {

namespace {

std::string AccessViolationText(const CrashFacts& facts) {
  std::string text = "Access violation";
  // The first parameter gives the access mode: 0 is read, 1 is write, and any other value, or no
  // parameter at all, reads as unknown mode.
  const std::uint64_t mode = facts.parameter_count > 0 ? facts.parameters[0] : 2;
  text += mode == 0 ? " while reading from " : mode == 1 ? " while writing to " : " while accessing (unknown mode) ";
  char address[24];
  // The address is written as uppercase hex with a trailing "h", so 0x1F reads "1Fh".
  std::snprintf(address, sizeof(address), "%llX", static_cast<unsigned long long>(facts.parameters[1]));
  return text + address + "h";
}

std::string TwoDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof(text), "%02d", value);
  return text;
}

}  // namespace

std::string CrashDescription(const CrashFacts& facts) {
  switch (facts.code) {
    case kAccessViolation:
      return AccessViolationText(facts);
    case kArrayBoundsExceeded:
      return "Array bounds exceeded";
    case kBreakpoint:
      return "Breakpoint";
    case kDatatypeMisalignment:
      return "Datatype misalignment";
    case kFloatDenormalOperand:
      return "FP: Denormal operand";
    default:
      // Codes not listed appear as their decimal value after "Code: ".
      return "Code: " + std::to_string(facts.code);
  }
}

std::string CrashReportText(const CrashFacts& facts, std::string_view call_trace) {
  std::string text = CrashDescription(facts);
  // Lines end in CR LF, as the box and the log file expect.
  text += " inside thread: " + std::to_string(facts.thread_id) + "\r\n";
  text.append(call_trace);
  text += "\r\nLast debug message: ";
  return text;
}

std::string CrashLogEntry(const LocalDateTime& when, std::string_view report) {
  // The date comes month first and the year unpadded, for example "03-07-" followed by the year
  // and " 09:05:07 ".
  std::string entry = TwoDigits(when.month) + "-" + TwoDigits(when.day) + "-" + std::to_string(when.year) + " " +
                      TwoDigits(when.hour) + ":" + TwoDigits(when.minute) + ":" + TwoDigits(when.second) + " ";
  entry.append(report);
  // The blank line after each entry separates it from the next entry appended to the same log.
  entry += "\r\n\r\n";
  return entry;
}

std::string CrashLogFallbackPath(std::string_view temp_directory) {
  std::string path(temp_directory);
  // A backslash is added only when the directory does not already end in one, so "C:\Temp" and
  // "C:\Temp\" lead to the same path.
  if (path.empty() || path.back() != '\\') path += '\\';
  return path + kCrashLogName;
}

std::string CrashBoxCaption() { return std::string("Error ") + kProgramVersion; }

// The box text names the log path that was actually used, which is the TEMP one when neither file
// could be written.
std::string CrashBoxText(std::string_view report, std::string_view log_path) {
  std::string text = "An exception occurred: ";
  text.append(report);
  text += "\r\nPlease send file ";
  text.append(log_path);
  text += " to support.\r\nClick \"Yes\" to terminate, or \"No\" to invoke debugger.";
  return text;
}

}  // namespace orv
