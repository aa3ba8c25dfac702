#pragma once
// The proxy settings of the user's browser when that browser is Firefox:
// where its profile lies, how its prefs.js is read, and which per-connection
// proxy options of the HTTP session its preferences ask for. Plain data
// here; wininet_session_win.cpp applies the options and reads the registry
// and the files.
//
// Plain functions without state; callable from any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

// Flags of the per-connection proxy options.
inline constexpr std::uint32_t kProxyFlagDirect = 1;
inline constexpr std::uint32_t kProxyFlagProxy = 2;
inline constexpr std::uint32_t kProxyFlagAutoConfigUrl = 4;
inline constexpr std::uint32_t kProxyFlagAutoDetect = 8;

// A prefs.js larger than this is not read (its preferences are not applied).
inline constexpr std::size_t kPrefsFileMax = 4u << 20;

struct ProxyOptions {
  std::uint32_t flags = 0;
  std::string proxy_server;    // "http=" host ":" port, with kProxyFlagProxy
  std::string autoconfig_url;  // with kProxyFlagAutoConfigUrl
};

// The value of preference `name` (compared without regard to case; the first
// match wins) in a prefs.js text, trimmed of blanks and double quotes; empty
// when the preference is missing.
std::string PreferenceValue(std::string_view prefs, std::string_view name);

// The options "network.proxy.type" asks for: 0 direct, 1 the named HTTP proxy
// (only with a host and a port above 0), 2 the automatic configuration URL,
// 4 automatic detection. Nothing for any other value, an empty one included,
// which leaves the system's preconfigured settings in place.
std::optional<ProxyOptions> ProxyOptionsFromPrefs(std::string_view prefs);

// True when a browser's open command (as registered for ".htm") starts Firefox.
bool IsFirefoxCommand(std::string_view command);

// The directory that holds the profiles, below `base`: APPDATA, or WINDIR on
// the Windows 9x family. Ends with a backslash.
std::string ProfilesDirectory(std::string_view base, bool windows_9x);

// True for the name of the profile directory to read (ends with ".default").
bool IsDefaultProfileName(std::string_view directory_name);

}  // namespace orv
