/*
 * Parses the program's command line into LaunchOptions and branding by plain substring search. An
 * option counts wherever its text occurs, and a value runs to the next blank. Each platform step
 * goes through CommandLineHost: directory checks, boxes, the alive event, recognising recordings
 * and asking for info. Launch hands out one process-wide LaunchOptions.
 */
#include "app/launch_options.h"

#include <limits>

#include "base/text_util.h"

namespace orv {

LaunchOptions& Launch() {
  // A function-local static, built on the first call; its initialisation is thread-safe.
  static LaunchOptions options;
  return options;
}

// A plain find, so an option also matches inside a longer option or inside a value that contains
// its text.
bool HasOption(std::string_view line, std::string_view option) { return line.find(option) != std::string_view::npos; }

namespace {

// The text after the first occurrence of option, if there is one.
bool TextAfter(std::string_view line, std::string_view option, std::string_view* rest) {
  // Only the first occurrence counts; later repeats are ignored.
  std::size_t at = line.find(option);
  if (at == std::string_view::npos) return false;
  *rest = line.substr(at + option.size());
  return true;
}

// Options of the form "/name:value": the value runs up to the next blank.
bool ValueOf(std::string_view line, std::string_view option, std::string_view* value) {
  std::string_view rest;
  if (!TextAfter(line, option, &rest)) return false;
  *value = UpToBlank(rest);
  return true;
}

// "/record" and "/log": an optional ":" and a directory, quoted or up to the
// next blank. The directory must exist; a backslash is appended when missing.
void ParseDirectoryOption(std::string_view line, std::string_view option, std::string_view box_label, bool* flag,
                          std::size_t capacity, char* directory, CommandLineHost& host) {
  std::string_view rest;
  if (!TextAfter(line, option, &rest)) return;
  *flag = true;
  if (rest.empty() || rest.front() != ':') return;
  rest.remove_prefix(1);
  std::string_view value;
  if (!rest.empty() && rest.front() == '"') {
    rest.remove_prefix(1);
    // Without a closing quote, find gives npos and the value runs to the end of the line.
    value = rest.substr(0, rest.find('"'));
  } else {
    value = UpToBlank(rest);
  }
  // An empty value names no directory at all; it is not the current drive's root.
  if (value.empty()) return;
  std::string path(value);
  // For example, "/log:C:\logs" becomes "C:\logs\" before the check. If the check fails, the box
  // is shown and the directory is left as it was, with the flag still set.
  if (path.back() != '\\') path += '\\';
  if (host.IsDirectory(path)) {
    CopyCut(directory, capacity, path);
    return;
  }
  std::string text(box_label);
  text += " directory \"";
  text += path;
  text += "\" doesn't specify a valid directory.";
  host.ShowPlainBox(text);
}

void ParseInfoOptions(std::string_view line, LaunchOptions& options, CommandLineHost& host) {
  if (HasOption(line, "/infoend")) options.ask_info_at_end = true;
  // Skip every "/info" that is really the start of "/infoend".
  std::size_t at = line.find("/info");
  while (at != std::string_view::npos && line.substr(at).starts_with("/infoend")) at = line.find("/info", at + 1);
  if (at == std::string_view::npos) return;
  std::string_view after = line.substr(at + 5);
  if (after.starts_with(":\"")) {
    std::string_view text = after.substr(2);
    options.info_text = std::string(text.substr(0, text.find('"')));
  } else {
    // A bare "/info" with no quoted text makes the host ask the user, writing into info_text.
    host.AskSessionInfo(options.info_text);
  }
}

void ParseAppName(std::string_view line, BrandingSettings& branding) {
  std::string_view value;
  if (!ValueOf(line, "/appname:", &value)) return;
  // The value ends at the first blank, so "%spc" stands for a space: "/appname:My%spcTool" gives
  // "My Tool". An empty result keeps the current name.
  std::string name = ReplaceAll(value, "%spc", " ");
  if (!name.empty()) branding.SetAppName(name);
}

void ParsePlaybackFile(std::string_view line, LaunchOptions& options, CommandLineHost& host) {
  // The whole line, less one leading and one trailing quote, is taken as the file name; only the
  // host's recognition turns it into playback.
  std::string_view name = line;
  if (!name.empty() && name.front() == '"') name.remove_prefix(1);
  if (!name.empty() && name.back() == '"') name.remove_suffix(1);
  if (name.empty() || !host.CarriesRecording(name)) return;
  options.is_playback = true;
  options.playback_file.Set(name);
}

}  // namespace

std::uint32_t ParentProcessIdFrom(std::string_view line) {
  std::string_view value;
  // No "/pid:" gives 0, so the field is always overwritten.
  if (!ValueOf(line, "/pid:", &value)) return 0;
  return static_cast<std::uint32_t>(LeadingDigitsValue(value, std::numeric_limits<std::uint32_t>::max()));
}

void ParseCommandLine(std::string_view line, LaunchOptions& options, BrandingSettings& branding,
                      CommandLineHost& host) {
  std::string_view value;
  // Each option is looked up on its own in the whole line, so the order of options on the command
  // line does not matter.
  options.parent_process_id = ParentProcessIdFrom(line);
  if (HasOption(line, "/serviceclient")) options.service_client = true;
  if (ValueOf(line, "/username:", &value)) options.user_name.Set(value);
  if (ValueOf(line, "/aliveevent:", &value)) options.alive_event = host.OpenAliveEvent(value);
  if (ValueOf(line, "/sid:", &value)) options.session_number = LeadingNumber(value);
  if (HasOption(line, "/noendmsg")) options.no_end_message = true;
  if (ValueOf(line, "/pwd:", &value)) options.password.Set(value);
  if (ValueOf(line, "/httpauth:", &value)) options.proxy_credentials.Set(value);
  if (ValueOf(line, "/server:", &value)) options.server_name.Set(value);
  ParseAppName(line, branding);
  ParseDirectoryOption(line, "/record", "Record", &options.record_sessions, options.record_directory.Capacity(),
                       options.record_directory.bytes, host);
  ParseDirectoryOption(line, "/log", "Log", &options.user_log_enabled, options.user_log_directory.Capacity(),
                       options.user_log_directory.bytes, host);
  ParseInfoOptions(line, options, host);
  ParsePlaybackFile(line, options, host);
}

}  // namespace orv
