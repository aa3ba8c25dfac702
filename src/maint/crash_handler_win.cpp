/*
 * Installs the process-wide unhandled-exception filter. On a crash the filter gathers the
 * exception facts and the thread's call trace, builds the report, appends a dated entry to the
 * fixed crash log or else to one in TEMP, and shows the report in a Yes/No/Cancel box. The answer
 * decides whether the exception counts as handled or is passed on.
 */
#include "maint/crash_handler_win.h"

#include <windows.h>

#include <string>

#include "base/scoped_handle_win.h"
#include "maint/call_trace.h"
#include "maint/crash_report.h"

namespace orv {

namespace {

CrashFacts FactsOf(const EXCEPTION_RECORD& record) {
  CrashFacts facts;
  facts.code = record.ExceptionCode;
  // At most two exception parameters are copied, matching what the report reads: the access mode
  // and the address.
  facts.parameter_count = record.NumberParameters < 2 ? record.NumberParameters : 2;
  for (std::uint32_t i = 0; i < facts.parameter_count; ++i) facts.parameters[i] = record.ExceptionInformation[i];
  // The crashing thread's id, since the filter runs on the thread that raised the exception.
  facts.thread_id = GetCurrentThreadId();
  return facts;
}

bool AppendToFile(const std::string& path, const std::string& text) {
  // OPEN_ALWAYS creates the log when it is missing, and FILE_APPEND_DATA puts each entry after the
  // existing text.
  const ScopedKernelHandle file =
      OwnFileHandle(CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  // Success requires every byte to be written; a partial write makes WriteCrashLog try the TEMP
  // log.
  return ok && written == text.size();
}

std::string TempDirectory() {
  char value[MAX_PATH];
  const DWORD length = GetEnvironmentVariableA("TEMP", value, sizeof(value));
  // GetEnvironmentVariableA returns 0 when TEMP is unset and a size at least the buffer's when the
  // value does not fit; both cases give an empty directory.
  return length > 0 && length < sizeof(value) ? std::string(value, length) : std::string();
}

// Appends the entry to the fixed log, else to the one in TEMP; returns the
// path of the log used (the TEMP one when neither could be written).
std::string WriteCrashLog(const std::string& entry) {
  if (AppendToFile(kCrashLogPath, entry)) return kCrashLogPath;
  const std::string fallback = CrashLogFallbackPath(TempDirectory());
  AppendToFile(fallback, entry);
  return fallback;
}

LONG WINAPI CrashFilter(EXCEPTION_POINTERS* pointers) {
  CrashFacts facts;
  // Without an exception record, only the thread id is filled in.
  if (pointers && pointers->ExceptionRecord)
    facts = FactsOf(*pointers->ExceptionRecord);
  else
    facts.thread_id = GetCurrentThreadId();
  const std::string report = CrashReportText(facts, CallTraceText());
  const std::string log_path = WriteCrashLog(CrashLogEntry(LocalNow(), report));
  const int answer =
      MessageBoxA(nullptr, CrashBoxText(report, log_path).c_str(), CrashBoxCaption().c_str(), MB_YESNOCANCEL);
  // Handled: the system ends the process without dialogs of its own.
  return answer == IDYES ? EXCEPTION_EXECUTE_HANDLER : EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void InstallCrashHandler() { SetUnhandledExceptionFilter(CrashFilter); }

}  // namespace orv
