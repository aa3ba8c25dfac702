// A program that crashes on purpose in a worker thread, with the crash
// handler installed as orv_k.exe installs it, so that the handler's log
// entry and box can be tested without a crash switch in the product.
//
//   crash_fixture access|divide
//
// "access" writes through a null pointer, "divide" divides an integer by
// zero. The process ends the way the user's answer to the box decides.
#include <windows.h>

#include <string_view>
#include <thread>

#include "maint/call_trace.h"
#include "maint/crash_handler_win.h"

namespace {

// Volatile: the faults must happen at run time, where the compiler cannot
// see them coming.
volatile int* volatile null_target = nullptr;
volatile int zero = 0;
volatile int sink = 0;

void CrashByAccess() { *null_target = 1; }
void CrashByDivision() { sink = 100 / zero; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 3;
  const std::string_view mode = argv[1];
  if (mode != "access" && mode != "divide") return 3;
  orv::InstallCrashHandler();
  orv::CallTraceMarker marker("CrashFixtureMain");
  std::thread worker([mode] {
    orv::CallTraceMarker thread_marker("CrashWorker");
    orv::CallTraceMarker loop_marker("CrashLoop");
    if (mode == "access")
      CrashByAccess();
    else
      CrashByDivision();
  });
  worker.join();
  return 0;
}
