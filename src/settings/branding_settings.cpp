/*
 * Builds the process-wide branding record from a settings text. A constant table pairs each key
 * with its default and a store function. ApplySettings walks that table in order, looks up each
 * key in the text and lets the store function convert and write the value. It then derives the
 * title, the product name and the relay hosts. A servername1 of "standard" gives the standard host
 * pair, and any other name turns the server list off. Branding() holds the one instance, filled
 * with defaults on first use, and the no-argument ApplySettings fills it from the customisation's
 * settings text.
 */
#include "settings/branding_settings.h"

#include <cstdlib>

#include "base/text_util.h"
#include "base/trace.h"
#include "settings/customisation.h"
#include "settings/settings_text.h"

namespace orv {

namespace {

// Stored when captureblt is any nonzero number; otherwise the flag is 0.
constexpr std::uint32_t kCaptureBltRop = 0x40000000;
// servername1's default value, compared after StoreServer lowered the host, so "Standard" matches
// as well.
constexpr std::string_view kStandardServer = "standard";

// Member-pointer templates let one non-capturing function per field serve as the table's plain
// store pointer.
template <std::int32_t BrandingSettings::*Field>
void StoreNumber(BrandingSettings& s, std::string_view value) {
  s.*Field = SettingNumber(value);
}

template <std::uint32_t BrandingSettings::*Field>
void StoreColour(BrandingSettings& s, std::string_view value) {
  s.*Field = SettingColour(value);
}

// N must equal the field's FixedText size or the member pointer does not match. Set cuts the text
// to what the field holds.
template <std::size_t N, FixedText<N> BrandingSettings::*Field>
void StoreText(BrandingSettings& s, std::string_view value) {
  (s.*Field).Set(value);
}

// One key sets both hosts to the same lowered name; ApplySettings then swaps in the standard pair
// if that name is "standard".
void StoreServer(BrandingSettings& s, std::string_view value) {
  const std::string host = ToLowerAscii(value);
  s.relay_host1.Set(host);
  s.relay_host2.Set(host);
}

void StoreCaptureBlt(BrandingSettings& s, std::string_view value) {
  s.capture_blt_flag = SettingNumber(value) != 0 ? kCaptureBltRop : 0;
}

// "  Notepad.exe; Calc.exe  " becomes "notepad.exe; calc.exe;". Blanks inside the list stay, and
// an empty list stays empty.
void StoreAppFilterList(BrandingSettings& s, std::string_view value) {
  std::string list = ToLowerAscii(TrimBlanks(value));
  if (!list.empty() && list.back() != ';') list += ';';
  s.app_filter_list.Set(list);
}

using S = BrandingSettings;
// The table's order is the reading order. The "username" entry has no default, so it takes the
// caller's user name.
constexpr SettingsKey kKeys[] = {
    {"c_allowcontrol", "1", StoreNumber<&S::c_allow_control>},
    {"c_startcontrol", "1", StoreNumber<&S::c_start_control>},
    {"c_filetransfer", "0", StoreNumber<&S::c_file_transfer>},
    {"c_allowswitchtopres", "0", StoreNumber<&S::c_allow_switch_to_pres>},
    {"c_allowswitchtonorm", "0", StoreNumber<&S::c_allow_switch_to_norm>},
    {"c_ftranwarning", "1", StoreNumber<&S::c_ftran_warning>},
    {"c_desktopwarning", "1", StoreNumber<&S::c_desktop_warning>},
    {"c_allowchat", "1", StoreNumber<&S::c_allow_chat>},
    {"c_allowfbupload", "0", StoreNumber<&S::c_allow_fb_upload>},
    {"m_filetransfer", "1", StoreNumber<&S::m_file_transfer>},
    {"m_allowswitchtopres", "1", StoreNumber<&S::m_allow_switch_to_pres>},
    {"m_allowswitchtonorm", "1", StoreNumber<&S::m_allow_switch_to_norm>},
    {"m_allowcontrol", "1", StoreNumber<&S::m_allow_control>},
    {"m_startcontrol", "0", StoreNumber<&S::m_start_control>},
    {"m_desktopwarning", "1", StoreNumber<&S::m_desktop_warning>},
    {"m_ftranwarning", "0", StoreNumber<&S::m_ftran_warning>},
    {"s_initmasked", "1", StoreNumber<&S::s_init_masked>},
    {"appname", kProductName, StoreText<64, &S::app_name>},
    {"appprovider", kProductWebAddress, StoreText<64, &S::app_provider>},
    {"endmsg", "", StoreText<256, &S::end_message>},
    {"frcolor", "000000", StoreColour<&S::frame_text_colour>},
    {"hsvoffset_h", "0", StoreNumber<&S::hsv_offset_h>},
    {"hsvoffset_s", "-34", StoreNumber<&S::hsv_offset_s>},
    {"hsvoffset_v", "20", StoreNumber<&S::hsv_offset_v>},
    {"url", kProductWebAddress, StoreText<64, &S::url>},
    {"desktopwarningtext", "", StoreText<500, &S::desktop_warning_text>},
    {"starttext", "", StoreText<256, &S::start_text>},
    {"servername1", "standard", StoreServer},
    {"smallbitmapset", "0", StoreNumber<&S::small_bitmap_set>},
    {"captureblt", "0", StoreCaptureBlt},
    {"username", nullptr, StoreText<32, &S::default_user_name>},
    {"startzoom", "0", StoreNumber<&S::start_zoom>},
    {"disableshowcursor", "0", StoreNumber<&S::disable_show_cursor>},
    {"clickshowcursor", "0", StoreNumber<&S::click_show_cursor>},
    {"appfilterlist", "", StoreAppFilterList},
    {"appfilterallow", "0", StoreNumber<&S::app_filter_allow>},
    {"showcursorcolor", "FFFFFFFF", StoreColour<&S::name_tag_colour>},
};

}  // namespace

// The title is built from the name after it was cut, then cut to 63 characters itself. A
// 63-character name therefore leaves no room for the version.
void BrandingSettings::SetAppName(std::string_view name) {
  app_name.Set(name);
  std::string title(app_name.View());
  title += ' ';
  title += kProgramVersion;
  app_title.Set(title);
}

std::span<const SettingsKey> SettingsKeys() { return kKeys; }

// A function-local static is filled with defaults once, on first call, so readers before
// start-up's ApplySettings still see every default.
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
    const std::string_view default_value = key.default_value ? std::string_view(key.default_value) : user_name;
    key.store(settings, SettingValue(text, key.key, default_value));
  }
  // Run again with the stored name only to derive app_title from it.
  settings.SetAppName(settings.app_name.View());
  settings.product_name.Set(kProductName);
  if (settings.relay_host1.View() == kStandardServer) {
    settings.relay_host1.Set(kStandardRelayHost1);
    settings.relay_host2.Set(kStandardRelayHost2);
  } else {
    // Only cleared here, so a caller's true survives when the standard relays are used.
    settings.server_list_wanted = false;
  }
}

void ApplySettings() {
  const CustomisationData text = CurrentPiece(CustomisationPiece::kSettingsText);
  // getenv may return null; then the user name is empty.
  const char* user_name = std::getenv("USERNAME");
  BrandingSettings& settings = Branding();
  ApplySettings(std::string_view(reinterpret_cast<const char*>(text.bytes.data()), text.bytes.size()),
                user_name ? user_name : "", settings);
  Trace("settings: text source: " + std::string(SourceName(text.source)) + " (" + DescribeBytes(text.bytes) +
        "); application name \"" + settings.app_name.Str() + "\"; relay hosts " + settings.relay_host1.Str() + " and " +
        settings.relay_host2.Str() + (settings.server_list_wanted ? ", server list wanted" : ", fixed relay server"));
}

// Replacing the record first clears server_list_wanted. Applying an empty text then gives each key
// its default, and the user name is empty.
void ResetBrandingDefaults(BrandingSettings& settings) {
  settings = BrandingSettings{};
  ApplySettings("", "", settings);
}

std::string AppName() { return Branding().app_name.Str(); }
std::string AppTitle() { return Branding().app_title.Str(); }

}  // namespace orv
