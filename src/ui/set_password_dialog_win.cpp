#include "ui/set_password_dialog_win.h"

#include <windows.h>

#include "base/trace.h"
#include "text/text_catalog.h"
#include "ui/line_dialog_win.h"

namespace orv {

bool AskSessionPassword(const std::string& title, const std::string& current, std::size_t most, std::string& typed) {
  LineDialog dialog;
  dialog.caption = title;
  dialog.width = 300;
  dialog.height = 90;
  dialog.edit_id = kSetPasswordEdit;
  dialog.most = most;
  dialog.controls = {
      // The password is a secret: masked like any password field, even for
      // the master who set it.
      {{L"Edit", ES_AUTOHSCROLL | ES_PASSWORD | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 10, 15, 280, 20, kSetPasswordEdit},
       current},
      {{L"Button", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 90, 50, 100, 30, IDOK}, LookupText("BUTSETPWD")},
      {{L"Button", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 200, 50, 90, 30, IDCANCEL}, LookupText("BUTCANCEL")},
  };
  Trace("set password dialog: shown");
  const bool taken = AskLine(dialog, typed);
  Wipe(dialog.controls[0].text);  // the copy of the current password
  Trace(std::string("set password dialog: ") + (taken ? "taken" : "cancelled"));
  return taken;
}

}  // namespace orv
