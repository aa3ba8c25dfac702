#pragma once
// The parsed command line. Filled once by ParseCommandLine on the main thread
// before other threads start; read everywhere without a lock afterwards.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/fixed_text.h"
#include "settings/branding_settings.h"

namespace orv {

// The named event of "/aliveevent:", opened with the right to signal it
// only; whoever started the program waits on it. Destroying it closes the
// event. Any thread may signal it.
class AliveEvent {
 public:
  virtual ~AliveEvent() = default;
  // Sets the event; false when the system refused.
  virtual bool Signal() = 0;
};

struct LaunchOptions {
  std::int32_t session_number = 0;  // 0: ask the user
  FixedText<32> user_name;
  std::unique_ptr<AliveEvent> alive_event;  // none without the option or the event
  bool no_end_message = false;
  FixedText<32> password;
  FixedText<1024> proxy_credentials;
  FixedText<256> server_name;
  bool record_sessions = false;
  FixedText<260> record_directory;  // ends with a backslash; empty: the recorder's temporary file
  bool user_log_enabled = false;
  FixedText<260> user_log_directory;
  bool ask_info_at_end = false;
  std::string info_text;
  std::uint32_t parent_process_id = 0;
  bool service_client = false;
  FixedText<260> playback_file;
  bool is_playback = false;
};

// The process's one instance.
LaunchOptions& Launch();

// What parsing needs from the platform and from the windows and players that
// options open. Every call happens on the main thread, during ParseCommandLine.
class CommandLineHost {
 public:
  virtual ~CommandLineHost() = default;
  virtual bool IsDirectory(std::string_view path) = 0;
  // A box captioned with the application title, without an icon.
  virtual void ShowPlainBox(std::string_view text) = 0;
  // Opens an existing named event with the right to change its state only;
  // none when there is no event of that name.
  virtual std::unique_ptr<AliveEvent> OpenAliveEvent(std::string_view name) = 0;
  // True when the file exists and carries a recording.
  virtual bool CarriesRecording(std::string_view path) = 0;
  // The session information dialog, shown at once for a bare "/info": OK
  // writes the entered text into info_text, Cancel leaves it.
  virtual void AskSessionInfo(std::string& info_text) = 0;
};

// Fills options from the command line (options are found anywhere by a
// case-sensitive search; text that matches no option is ignored). "/appname:"
// writes into branding.
void ParseCommandLine(std::string_view line, LaunchOptions& options, BrandingSettings& branding, CommandLineHost& host);

// The value after "/pid:" (0 when absent); start-up needs it before parsing.
std::uint32_t ParentProcessIdFrom(std::string_view line);

bool HasOption(std::string_view line, std::string_view option);

}  // namespace orv
