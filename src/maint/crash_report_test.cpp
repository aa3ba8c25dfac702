/*
 * Checks the exact texts the crash handler builds (descriptions, report, log entry, message box,
 * fallback path) and the per-thread call trace that CallTraceMarker objects build. The marker test
 * relies on each marker adding its name on construction and removing it on destruction, on each
 * thread keeping its own trace, and on a fixed capacity beyond which the trace ends in "->...".
 */
#include "maint/crash_report.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "maint/call_trace.h"

namespace orv {
namespace {

// Thread 77 is fixed so that the report text below can expect "inside thread: 77".
CrashFacts Facts(std::uint32_t code, std::uint32_t count = 0, std::uint64_t p0 = 0, std::uint64_t p1 = 0) {
  CrashFacts facts;
  facts.code = code;
  facts.parameter_count = count;
  facts.parameters[0] = p0;
  facts.parameters[1] = p1;
  facts.thread_id = 77;
  return facts;
}

TEST(CrashReportTest, Descriptions) {
  struct Case {
    CrashFacts facts;
    const char* text;
  };
  // For an access violation the first parameter picks the verb (1 writing, 0 reading, anything
  // else such as 8 "accessing (unknown mode)") and the second is the address in upper-case hex
  // with a trailing "h". A code with no name of its own falls back to "Code: " and its decimal
  // value.
  const Case cases[] = {
      {Facts(0xC0000005, 2, 1, 0), "Access violation while writing to 0h"},
      {Facts(0xC0000005, 2, 0, 0x7ffe1234abcdULL), "Access violation while reading from 7FFE1234ABCDh"},
      {Facts(0xC0000005, 2, 8, 0x10), "Access violation while accessing (unknown mode) 10h"},
      {Facts(0xC000008C), "Array bounds exceeded"},
      {Facts(0x80000003), "Breakpoint"},
      {Facts(0x80000002), "Datatype misalignment"},
      {Facts(0xC000008D), "FP: Denormal operand"},
      {Facts(0xC0000094), "Code: 3221225620"},
  };
  for (const Case& c : cases) EXPECT_EQ(CrashDescription(c.facts), c.text);
}

TEST(CrashReportTest, ReportLogEntryAndBox) {
  const std::string report = CrashReportText(Facts(0xC0000005, 2, 1, 0), "->Main->Worker");
  EXPECT_EQ(report, "Access violation while writing to 0h inside thread: 77\r\n->Main->Worker\r\nLast debug message: ");
  EXPECT_EQ(CrashLogEntry(LocalDateTime{2024, 3, 9, 7, 5, 1}, "R"), "03-09-2024 07:05:01 R\r\n\r\n");
  EXPECT_EQ(CrashBoxCaption(), "Error 2.34");
  EXPECT_EQ(CrashBoxText("R", "c:\\OrvaloException.log"),
            "An exception occurred: R\r\nPlease send file c:\\OrvaloException.log to support.\r\n"
            "Click \"Yes\" to terminate, or \"No\" to invoke debugger.");
  EXPECT_EQ(CrashLogFallbackPath("C:\\Temp"), "C:\\Temp\\OrvaloException.log");
  // A directory that already ends in a backslash gets no second one.
  EXPECT_EQ(CrashLogFallbackPath("C:\\Temp\\"), "C:\\Temp\\OrvaloException.log");
}

TEST(CallTraceTest, MarkersNestPerThreadAndBeyondCapacity) {
  EXPECT_EQ(CallTraceText(), "");
  {
    CallTraceMarker outer("Outer");
    CallTraceMarker inner("Inner");
    // Markers nest in construction order, the outer name first.
    EXPECT_EQ(CallTraceText(), "->Outer->Inner");
    std::string other_thread;
    std::thread([&other_thread] {
      CallTraceMarker worker("Worker");
      other_thread = CallTraceText();
    }).join();
    // The worker thread sees only its own marker, not the two still alive on the main thread.
    EXPECT_EQ(other_thread, "->Worker");
  }
  // Both markers are destroyed at the closing brace, so the trace is empty again.
  EXPECT_EQ(CallTraceText(), "");

  std::function<void(std::size_t)> recurse = [&recurse](std::size_t depth) {
    CallTraceMarker marker("R");
    if (depth > 1) return recurse(depth - 1);
    std::string expected;
    // Only the first kCallTraceCapacity markers appear in the text, followed by one "->..." for
    // all the deeper ones.
    for (std::size_t i = 0; i < kCallTraceCapacity; ++i) expected += "->R";
    EXPECT_EQ(CallTraceText(), expected + "->...");
  };
  // Three levels past the capacity, so the overflow marker must cover more than one missing entry.
  recurse(kCallTraceCapacity + 3);
  EXPECT_EQ(CallTraceText(), "");
}

}  // namespace
}  // namespace orv
