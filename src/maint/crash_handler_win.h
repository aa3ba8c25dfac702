#pragma once
// The process-wide handler of unhandled exceptions: writes the crash report
// to the crash log, shows it in a box and lets the user end the program (Yes)
// or hand the exception on to the system (No, Cancel), which starts a
// registered debugger or its own crash handling.

namespace orv {

// Registers the unhandled-exception filter. Main thread, once, early in
// start-up. The filter runs on whichever thread crashes; other threads keep
// running while its box is open, and two crashing threads each write an
// entry and show a box.
void InstallCrashHandler();

}  // namespace orv
