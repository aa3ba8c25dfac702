#pragma once
// What the capture asks the system about the desktop it shows: whether
// desktop composition is on, and whether the input desktop can be opened
// (it cannot while the workstation is locked or the secure desktop shows).
//
// A seam: Wine always opens the input desktop and never composes, so tests
// give their own answers.
//
// Threads: the capture worker asks, once per pass.
#include <cstdint>

namespace orv {

class DesktopQueries {
 public:
  virtual ~DesktopQueries() = default;
  // False where the system cannot say (no dwmapi.dll or no such function).
  virtual bool CompositionEnabled() = 0;
  // Opens the input desktop for reading and closes it at once; the handle
  // value, 0 when it could not be opened. Systems without OpenInputDesktop
  // answer 1, so their desktop never counts as locked.
  virtual std::uintptr_t ProbeInputDesktop() = 0;
};

}  // namespace orv
