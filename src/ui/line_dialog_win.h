#pragma once
// A skinned, modal, top-most dialog around one edit line: the controls it is
// given (the edit, OK as IDOK and Cancel as IDCANCEL among them), centred,
// the edit focused with its text selected. The session-information and the
// Set Password dialogs are this dialog with their own controls.
//
// Threads: any thread with no window of its own in the way.
#include <cstddef>
#include <string>
#include <vector>

#include "ui/dialog_kit_win.h"

namespace orv {

struct DialogControl {
  ControlPlace place;
  std::string text;
};

struct LineDialog {
  std::string caption;
  int width = 0, height = 0;  // the client area
  std::vector<DialogControl> controls;
  int edit_id = 0;
  std::size_t most = 0;  // characters the edit takes; 0: the system's limit
};

// Shows the dialog until OK or Cancel. OK writes the edit's text into
// `typed` and returns true; Cancel, Escape and the close box return false.
bool AskLine(const LineDialog& dialog, std::string& typed);

}  // namespace orv
