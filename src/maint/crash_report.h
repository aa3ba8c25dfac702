#pragma once
// The texts of the crash handler: the report that describes an unhandled
// exception, the entry of the crash log and the message box. Pure functions;
// the Win32 filter (crash_handler_win.cpp) gathers the facts.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/local_time.h"

namespace orv {

inline constexpr std::uint32_t kAccessViolation = 0xC0000005u;
inline constexpr std::uint32_t kArrayBoundsExceeded = 0xC000008Cu;
inline constexpr std::uint32_t kBreakpoint = 0x80000003u;
inline constexpr std::uint32_t kDatatypeMisalignment = 0x80000002u;
inline constexpr std::uint32_t kFloatDenormalOperand = 0xC000008Du;

inline constexpr char kCrashLogPath[] = "c:\\OrvaloException.log";
inline constexpr char kCrashLogName[] = "OrvaloException.log";

struct CrashFacts {
  std::uint32_t code = 0;
  // The first two exception parameters: for an access violation the mode
  // (0 read, 1 write) and the address.
  std::uint32_t parameter_count = 0;
  std::uint64_t parameters[2] = {};
  std::uint32_t thread_id = 0;
};

// "Access violation while writing to 0h", "Breakpoint", "Code: 3221225620", ...
std::string CrashDescription(const CrashFacts& facts);

// The description, the thread, the call trace ("->a->b") and the label of the
// last debug message, which nothing records.
std::string CrashReportText(const CrashFacts& facts, std::string_view call_trace);

// "mm-dd-yyyy hh:mm:ss <report>" followed by CR LF and an empty line.
std::string CrashLogEntry(const LocalDateTime& when, std::string_view report);

// The log in the TEMP directory, used when the fixed path cannot be opened.
std::string CrashLogFallbackPath(std::string_view temp_directory);

std::string CrashBoxCaption();
std::string CrashBoxText(std::string_view report, std::string_view log_path);

}  // namespace orv
