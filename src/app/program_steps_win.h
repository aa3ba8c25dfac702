#pragma once
// The Windows program behind the session driver: the real platform steps and,
// for the parts of the program that are not built yet, visible stubs (each
// writes a "stub:" trace line and reports success).

#include <memory>

#include "app/session_driver.h"

namespace orv {

std::unique_ptr<ProgramSteps> MakeWindowsProgramSteps();

}  // namespace orv
