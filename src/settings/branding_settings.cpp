#include "settings/branding_settings.h"

#include <cstdlib>

#include "base/text_util.h"
#include "base/trace.h"
#include "settings/customisation.h"
#include "settings/settings_text.h"

namespace orv {

namespace {

constexpr std::uint32_t kCaptureBltRop = 0x40000000;
constexpr std::string_view kStandardServer = "standard";

template <std::int32_t BrandingSettings::*Field>
void StoreNumber(BrandingSettings& s, std::string_view value) {
  s.*Field = SettingNumber(value);
}

template <std::uint32_t BrandingSettings::*Field>
void StoreColour(BrandingSettings& s, std::string_view value) {
  s.*Field = SettingColour(value);
}

template <std::size_t N, FixedText<N> BrandingSettings::*Field>
void StoreText(BrandingSettings& s, std::string_view value) {
  (s.*Field).Set(value);
}

void StoreServer(BrandingSettings& s, std::string_view value) {
  const std::string host = ToLowerAscii(value);
  s.relayHost1.Set(host);
  s.relayHost2.Set(host);
}

void StoreCaptureBlt(BrandingSettings& s, std::string_view value) {
  s.captureBltFlag = SettingNumber(value) != 0 ? kCaptureBltRop : 0;
}

void StoreAppFilterList(BrandingSettings& s, std::string_view value) {
  std::string list = ToLowerAscii(TrimBlanks(value));
  if (!list.empty() && list.back() != ';') list += ';';
  s.appFilterList.Set(list);
}

using S = BrandingSettings;
constexpr SettingsKey kKeys[] = {
    {"c_allowcontrol", "1", StoreNumber<&S::cAllowControl>},
    {"c_startcontrol", "1", StoreNumber<&S::cStartControl>},
    {"c_filetransfer", "0", StoreNumber<&S::cFileTransfer>},
    {"c_allowswitchtopres", "0", StoreNumber<&S::cAllowSwitchToPres>},
    {"c_allowswitchtonorm", "0", StoreNumber<&S::cAllowSwitchToNorm>},
    {"c_ftranwarning", "1", StoreNumber<&S::cFtranWarning>},
    {"c_desktopwarning", "1", StoreNumber<&S::cDesktopWarning>},
    {"c_allowchat", "1", StoreNumber<&S::cAllowChat>},
    {"c_allowfbupload", "0", StoreNumber<&S::cAllowFbUpload>},
    {"m_filetransfer", "1", StoreNumber<&S::mFileTransfer>},
    {"m_allowswitchtopres", "1", StoreNumber<&S::mAllowSwitchToPres>},
    {"m_allowswitchtonorm", "1", StoreNumber<&S::mAllowSwitchToNorm>},
    {"m_allowcontrol", "1", StoreNumber<&S::mAllowControl>},
    {"m_startcontrol", "0", StoreNumber<&S::mStartControl>},
    {"m_desktopwarning", "1", StoreNumber<&S::mDesktopWarning>},
    {"m_ftranwarning", "0", StoreNumber<&S::mFtranWarning>},
    {"s_initmasked", "1", StoreNumber<&S::sInitMasked>},
    {"appname", kProductName, StoreText<64, &S::appName>},
    {"appprovider", kProductWebAddress, StoreText<64, &S::appProvider>},
    {"endmsg", "", StoreText<256, &S::endMessage>},
    {"frcolor", "000000", StoreColour<&S::frameTextColour>},
    {"hsvoffset_h", "0", StoreNumber<&S::hsvOffsetH>},
    {"hsvoffset_s", "-34", StoreNumber<&S::hsvOffsetS>},
    {"hsvoffset_v", "20", StoreNumber<&S::hsvOffsetV>},
    {"url", kProductWebAddress, StoreText<64, &S::url>},
    {"desktopwarningtext", "", StoreText<500, &S::desktopWarningText>},
    {"starttext", "", StoreText<256, &S::startText>},
    {"servername1", "standard", StoreServer},
    {"smallbitmapset", "0", StoreNumber<&S::smallBitmapSet>},
    {"captureblt", "0", StoreCaptureBlt},
    {"username", nullptr, StoreText<32, &S::defaultUserName>},
    {"startzoom", "0", StoreNumber<&S::startZoom>},
    {"disableshowcursor", "0", StoreNumber<&S::disableShowCursor>},
    {"clickshowcursor", "0", StoreNumber<&S::clickShowCursor>},
    {"appfilterlist", "", StoreAppFilterList},
    {"appfilterallow", "0", StoreNumber<&S::appFilterAllow>},
    {"showcursorcolor", "FFFFFFFF", StoreColour<&S::nameTagColour>},
};

}  // namespace

void BrandingSettings::SetAppName(std::string_view name) {
  appName.Set(name);
  std::string title(appName.View());
  title += ' ';
  title += kProgramVersion;
  appTitle.Set(title);
}

std::span<const SettingsKey> SettingsKeys() { return kKeys; }

BrandingSettings& Branding() {
  static BrandingSettings settings = [] {
    BrandingSettings s;
    ResetBrandingDefaults(s);
    return s;
  }();
  return settings;
}

void ApplySettings(std::string_view text, std::string_view user_name, BrandingSettings& settings) {
  for (const SettingsKey& key : kKeys) {
    const std::string_view default_value = key.defaultValue ? std::string_view(key.defaultValue) : user_name;
    key.store(settings, SettingValue(text, key.key, default_value));
  }
  settings.SetAppName(settings.appName.View());
  settings.productName.Set(kProductName);
  if (settings.relayHost1.View() == kStandardServer) {
    settings.relayHost1.Set(kStandardRelayHost1);
    settings.relayHost2.Set(kStandardRelayHost2);
  } else {
    settings.serverListWanted = false;
  }
}

void ApplySettings() {
  const CustomisationData text = CurrentPiece(CustomisationPiece::kSettingsText);
  const char* user_name = std::getenv("USERNAME");
  BrandingSettings& settings = Branding();
  ApplySettings(std::string_view(reinterpret_cast<const char*>(text.bytes.data()), text.bytes.size()),
                user_name ? user_name : "", settings);
  Trace("settings: text source: " + std::string(SourceName(text.source)) + " (" + DescribeBytes(text.bytes) +
        "); application name \"" + settings.appName.Str() + "\"; relay hosts " + settings.relayHost1.Str() + " and " +
        settings.relayHost2.Str() + (settings.serverListWanted ? ", server list wanted" : ", fixed relay server"));
}

void ResetBrandingDefaults(BrandingSettings& settings) {
  settings = BrandingSettings{};
  ApplySettings("", "", settings);
}

std::string AppName() { return Branding().appName.Str(); }
std::string AppTitle() { return Branding().appTitle.Str(); }

}  // namespace orv
