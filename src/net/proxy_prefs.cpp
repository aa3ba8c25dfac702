/*
 * Reads the text of a Firefox prefs.js and maps its proxy preferences onto ProxyOptions, with
 * small helpers for locating the default profile. PreferenceValue walks the text line by line,
 * hands each line to ReadPreference, and returns the first value whose name matches.
 * ProxyOptionsFromPrefs reads network.proxy.type that way and then only the preferences that type
 * needs. The string views point into the caller's text; only the returned strings are copies.
 */
#include "net/proxy_prefs.h"

#include "base/text_util.h"

namespace orv {
namespace {

constexpr std::string_view kPrefPrefix = "user_pref(";
constexpr std::string_view kProfilesBelowAppData = "Mozilla\\Firefox\\Profiles\\";
constexpr std::string_view kProfilesBelowWindir = "Application Data\\Mozilla\\Firefox\\Profiles\\";
constexpr std::string_view kDefaultProfileSuffix = ".default";

std::string_view TrimAny(std::string_view text, std::string_view chars) {
  const std::size_t begin = text.find_first_not_of(chars);
  if (begin == std::string_view::npos) return {};
  // Example: TrimAny("  a; ", " ;") finds begin 2 and a last kept index of 2, so it returns
  // substr(2, 1), which is "a". A text made only of `chars` gives an empty view.
  return text.substr(begin, text.find_last_not_of(chars) - begin + 1);
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreCaseAscii(text.substr(0, prefix.size()), prefix);
}

bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && EqualsIgnoreCaseAscii(text.substr(text.size() - suffix.size()), suffix);
}

struct Preference {
  std::string_view name;
  std::string_view value;
};

// One line of prefs.js; false for anything but a user_pref(...) line.
bool ReadPreference(std::string_view line, Preference& out) {
  // Everything from the first '*' on is cut, then blanks and semicolons are trimmed at both ends.
  // Example: `user_pref("x", 5);` becomes `user_pref("x", 5)`, then `"x", 5` once the prefix and
  // ')' are removed, giving name x and value 5.
  line = TrimAny(line.substr(0, line.find('*')), " ;");
  if (!StartsWithIgnoreCase(line, kPrefPrefix)) return false;
  line.remove_prefix(kPrefPrefix.size());
  if (!line.empty() && line.back() == ')') line.remove_suffix(1);
  // Only the first comma splits the line, so later commas stay in the value. A line without a
  // comma gives an empty value.
  const std::size_t comma = line.find(',');
  out.name = TrimAny(line.substr(0, comma), " \"");
  out.value = comma == std::string_view::npos ? std::string_view() : TrimAny(line.substr(comma + 1), " \"");
  return true;
}

bool StartsWithDigit(std::string_view text) { return !text.empty() && text.front() >= '0' && text.front() <= '9'; }

}  // namespace

std::string PreferenceValue(std::string_view prefs, std::string_view name) {
  std::size_t at = 0;
  while (at < prefs.size()) {
    std::size_t end = prefs.find('\n', at);
    if (end == std::string_view::npos) end = prefs.size();
    std::string_view line = prefs.substr(at, end - at);
    // Lines end with CR LF; a lone LF is taken as well.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    Preference preference;
    if (ReadPreference(line, preference) && EqualsIgnoreCaseAscii(preference.name, name)) {
      return std::string(preference.value);
    }
    // For the last line, end is prefs.size(), so end + 1 is past the text and the loop stops.
    at = end + 1;
  }
  return {};
}

std::optional<ProxyOptions> ProxyOptionsFromPrefs(std::string_view prefs) {
  const std::string type = PreferenceValue(prefs, "network.proxy.type");
  // A missing preference is Firefox's own default, not the value 0.
  if (!StartsWithDigit(type)) return std::nullopt;
  ProxyOptions options;
  switch (LeadingNumber(type)) {
    case 0:
      options.flags = kProxyFlagDirect;
      return options;
    case 1: {
      const std::string host = PreferenceValue(prefs, "network.proxy.http");
      const std::int32_t port = LeadingNumber(PreferenceValue(prefs, "network.proxy.http_port"));
      // A missing host, or a port that is missing, zero or negative, gives no options at all
      // rather than half a proxy. Example: host "proxy" with port "8080" gives "http=proxy:8080".
      if (host.empty() || port <= 0) return std::nullopt;
      options.flags = kProxyFlagProxy;
      options.proxy_server = "http=" + host + ":" + std::to_string(port);
      return options;
    }
    case 2:
      options.flags = kProxyFlagAutoConfigUrl;
      // The flag is set even when the URL preference is missing; the URL is then empty.
      options.autoconfig_url = PreferenceValue(prefs, "network.proxy.autoconfig_url");
      return options;
    case 4:
      options.flags = kProxyFlagAutoDetect;
      return options;
    // Type 3 and every number above 4 land here.
    default:
      return std::nullopt;
  }
}

bool IsFirefoxCommand(std::string_view command) {
  // The name may appear anywhere in the command and in any case, so a quoted path ending in
  // Firefox.exe followed by arguments matches.
  return ToUpperAscii(command).find("FIREFOX.EXE") != std::string::npos;
}

std::string ProfilesDirectory(std::string_view base, bool windows_9x) {
  std::string directory(base);
  // A backslash is added only when one is missing, so a base with or without a trailing backslash
  // gives the same directory. An empty base gives a path that starts with a backslash.
  if (directory.empty() || directory.back() != '\\') directory += '\\';
  directory += windows_9x ? kProfilesBelowWindir : kProfilesBelowAppData;
  return directory;
}

bool IsDefaultProfileName(std::string_view directory_name) {
  return EndsWithIgnoreCase(directory_name, kDefaultProfileSuffix);
}

}  // namespace orv
