// Entry point of orv_k.exe.

#include <windows.h>

#include "app/program_steps_win.h"
#include "app/session_driver.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
  auto steps = orv::MakeWindowsProgramSteps();
  orv::RunProgram(command_line ? command_line : "", *steps);
  // The exit code is always 0, whatever happened in the session.
  return 0;
}
