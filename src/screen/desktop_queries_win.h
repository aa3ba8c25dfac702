#pragma once
// The system's answers to the capture's desktop questions
// (desktop_queries.h).
#include "screen/desktop_queries.h"

namespace orv {

// Process-wide, callable from any thread. The functions are looked up once,
// and a missing one stays missing.
DesktopQueries& SystemDesktopQueries();

}  // namespace orv
