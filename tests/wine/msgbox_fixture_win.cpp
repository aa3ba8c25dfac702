// A message box to automate: the Wine harness and winauto are tested against it.
//
//   msgbox_fixture TEXT CAPTION
//
// Shows a Yes/No/Cancel question and exits with the id of the button that
// answered it (IDYES 6, IDNO 7, IDCANCEL 2), so a test can tell which button
// its automation pressed. Exits 100 without showing anything on bad arguments
// (a value no button id takes).
#include <windows.h>

int main(int argc, char** argv) {
  if (argc != 3) return 100;
  // The ANSI entry point on purpose: argv arrives in the ANSI code page, and
  // the text read back by winauto shows that the round trip kept it intact.
  return MessageBoxA(nullptr, argv[1], argv[2], MB_YESNOCANCEL | MB_ICONQUESTION);
}
