#pragma once
// Message boxes of the program: captioned with the application title unless
// the caller names another caption.

#include <string_view>

namespace orv {

int ShowMessageBox(std::string_view text, std::string_view caption, unsigned flags);
// Error icon, captioned with the application title.
void ShowErrorMessage(std::string_view text, bool system_modal);

}  // namespace orv
