/*
 * Builds the one-line dialog for session information at the start or the end and hands it to
 * AskLine, which returns true only when the user confirms with OK. The description is the caption,
 * the prompt, one edit and the OK and Cancel buttons. The opening and the outcome are both written
 * to the trace, labelled "start" or "end".
 */
#include "ui/session_info_dialog_win.h"

#include <windows.h>

#include "base/trace.h"
#include "text/text_catalog.h"
#include "ui/line_dialog_win.h"

namespace orv {

namespace {

constexpr int kPromptId = 1001, kTextId = 1002;

// The caption's language key is "INFO" at the start and "INFOEND" at the end.
const char* CaptionKey(SessionInfoMoment moment) { return moment == SessionInfoMoment::kStart ? "INFO" : "INFOEND"; }

}  // namespace

bool AskSessionInfoText(SessionInfoMoment moment, std::string& text) {
  LineDialog dialog;
  dialog.caption = LookupText(CaptionKey(moment));
  dialog.width = 350;
  dialog.height = 120;
  // This must match the Edit control's id below, because AskLine needs to know which control holds
  // the line.
  dialog.edit_id = kTextId;
  // All four controls end at x = 340, which is inside the 350-pixel width. The edit starts empty.
  dialog.controls = {
      {{L"Static", SS_LEFT | SS_NOPREFIX | WS_VISIBLE, 10, 10, 330, 30, kPromptId}, LookupText("INFOTEXT")},
      {{L"Edit", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 10, 50, 330, 20, kTextId}, std::string()},
      {{L"Button", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 150, 80, 90, 30, IDOK}, "OK"},
      {{L"Button", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 250, 80, 90, 30, IDCANCEL}, LookupText("BUTCANCEL")},
  };
  const char* which = moment == SessionInfoMoment::kStart ? "start" : "end";
  Trace(std::string("session information dialog (") + which + "): shown");
  const bool taken = AskLine(dialog, text);
  // Exactly one outcome line follows the "shown" line, and it says whether the text was taken or
  // the dialog was cancelled.
  Trace(std::string("session information dialog (") + which + "): " + (taken ? "text taken" : "cancelled"));
  return taken;
}

}  // namespace orv
