/*
 * Windows side of command-line parsing. It checks directories through file attributes, shows plain
 * boxes under the app title, opens a named alive event and asks for session info at start.
 * Recognising a recording answers false for every path.
 */
#include "app/command_line_host_win.h"

#include <windows.h>

#include <string>
#include <utility>

#include "app/message_box_win.h"
#include "base/trace.h"
#include "settings/branding_settings.h"
#include "ui/session_info_dialog_win.h"

namespace orv {

bool WinCommandLineHost::IsDirectory(std::string_view path) {
  const std::string path_z(path);
  // The view is copied to get a NUL-terminated name; INVALID_FILE_ATTRIBUTES covers a path that
  // does not exist.
  const DWORD attributes = GetFileAttributesA(path_z.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void WinCommandLineHost::ShowPlainBox(std::string_view text) { ShowMessageBox(text, AppTitle(), MB_OK); }

std::unique_ptr<WinAliveEvent> WinAliveEvent::Open(std::string_view name) {
  if (name.empty()) return nullptr;
  const std::string name_z(name);
  // The right to signal it and nothing more; a missing event is no error.
  ScopedKernelHandle event(OpenEventA(EVENT_MODIFY_STATE, FALSE, name_z.c_str()));
  if (!event) return nullptr;
  return std::make_unique<WinAliveEvent>(std::move(event));
}

bool WinCommandLineHost::CarriesRecording(std::string_view path) {
  // Because this is false, ParsePlaybackFile never sets playback.
  TraceStub("recognising a recording named on the command line");
  return false;
}

void WinCommandLineHost::AskSessionInfo(std::string& info_text) {
  // Asks at the start moment; the answer goes into info_text.
  AskSessionInfoText(SessionInfoMoment::kStart, info_text);
}

}  // namespace orv
