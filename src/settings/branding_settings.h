#pragma once
// The settings of the branded copy: one process-wide record, filled once on
// the main thread at start-up (ApplySettings) and read everywhere without a
// lock afterwards. Only appName/appTitle ("/appname:"), the relay hosts and
// the server-list mode change later, and only on the main thread.
//
// Every switch exists twice: c... for a participant without the session-master
// flag, m... for the one that holds it.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/fixed_text.h"
#include "base/program_version.h"

namespace orv {

inline constexpr char kProductName[] = "Orvalo";
// The product's web address (a host name without scheme).
inline constexpr char kProductWebAddress[] = "www.orvalo.net";
inline constexpr char kStandardRelayHost1[] = "relay1.orvalo.net";
inline constexpr char kStandardRelayHost2[] = "relay2.orvalo.net";

struct BrandingSettings {
  std::int32_t cAllowControl = 0;
  std::int32_t cStartControl = 0;
  std::int32_t cFileTransfer = 0;
  std::int32_t cAllowSwitchToPres = 0;
  std::int32_t cAllowSwitchToNorm = 0;
  std::int32_t cFtranWarning = 0;
  std::int32_t cDesktopWarning = 0;
  std::int32_t cAllowChat = 0;
  std::int32_t cAllowFbUpload = 0;
  std::int32_t mFileTransfer = 0;
  std::int32_t mAllowSwitchToPres = 0;
  std::int32_t mAllowSwitchToNorm = 0;
  std::int32_t mAllowControl = 0;
  std::int32_t mStartControl = 0;
  std::int32_t mDesktopWarning = 0;
  std::int32_t mFtranWarning = 0;
  std::int32_t sInitMasked = 0;
  FixedText<64> appName;
  FixedText<64> appProvider;
  FixedText<256> endMessage;
  std::uint32_t frameTextColour = 0;  // Windows colour value 0x00BBGGRR
  std::int32_t hsvOffsetH = 0;
  std::int32_t hsvOffsetS = 0;
  std::int32_t hsvOffsetV = 0;
  FixedText<64> url;
  FixedText<500> desktopWarningText;
  FixedText<256> startText;
  FixedText<64> relayHost1;
  FixedText<64> relayHost2;
  std::int32_t smallBitmapSet = 0;
  std::uint32_t captureBltFlag = 0;  // 0 or 0x40000000
  FixedText<32> defaultUserName;
  std::int32_t startZoom = 0;
  std::int32_t disableShowCursor = 0;
  std::int32_t clickShowCursor = 0;
  FixedText<1024> appFilterList;  // lower case, ends with ";" unless empty
  std::int32_t appFilterAllow = 0;
  std::uint32_t nameTagColour = 0;

  // Derived.
  FixedText<64> productName;
  FixedText<64> appTitle;
  bool serverListWanted = false;  // set by start-up before ApplySettings

  // appName := name, appTitle := name + " " + version (both cut to their size).
  void SetAppName(std::string_view name);
};

// One key of the settings text, in the order ApplySettings reads them.
struct SettingsKey {
  const char* key;
  const char* defaultValue;  // nullptr: the USERNAME of the environment
  void (*store)(BrandingSettings& settings, std::string_view value);
};
std::span<const SettingsKey> SettingsKeys();

// The process's one instance.
BrandingSettings& Branding();

// Fills `settings` from a settings text: every key of SettingsKeys() in order,
// then the derived fields. `user_name` is the default of the key "username".
// serverListWanted is only ever cleared (a fixed relay server needs no list).
void ApplySettings(std::string_view text, std::string_view user_name, BrandingSettings& settings);

// Start-up: Branding() from SettingsText(), with the USERNAME of the
// environment; writes what it took to the trace. Main thread.
void ApplySettings();

// Every key's default, and no server list wanted: the values before start-up
// has read any settings (tests start from here).
void ResetBrandingDefaults(BrandingSettings& settings);

std::string AppName();
std::string AppTitle();

}  // namespace orv
