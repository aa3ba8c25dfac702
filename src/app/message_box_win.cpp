#include "app/message_box_win.h"

#include <windows.h>

#include <string>

#include "settings/branding_settings.h"

namespace orv {

int ShowMessageBox(std::string_view text, std::string_view caption, unsigned flags) {
  const std::string text_z(text);
  const std::string caption_z(caption);
  return MessageBoxA(nullptr, text_z.c_str(), caption_z.c_str(), flags);
}

void ShowErrorMessage(std::string_view text, bool system_modal) {
  ShowMessageBox(text, AppTitle(), MB_OK | MB_ICONERROR | (system_modal ? MB_SYSTEMMODAL : 0));
}

}  // namespace orv
