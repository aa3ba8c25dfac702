#pragma once
// The settings of the branded copy: one process-wide record, filled once on
// the main thread at start-up (ApplySettings) and read everywhere without a
// lock afterwards. Only app_name/app_title ("/appname:"), the relay hosts and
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
  std::int32_t c_allow_control = 0;
  std::int32_t c_start_control = 0;
  std::int32_t c_file_transfer = 0;
  std::int32_t c_allow_switch_to_pres = 0;
  std::int32_t c_allow_switch_to_norm = 0;
  std::int32_t c_ftran_warning = 0;
  std::int32_t c_desktop_warning = 0;
  std::int32_t c_allow_chat = 0;
  std::int32_t c_allow_fb_upload = 0;
  std::int32_t m_file_transfer = 0;
  std::int32_t m_allow_switch_to_pres = 0;
  std::int32_t m_allow_switch_to_norm = 0;
  std::int32_t m_allow_control = 0;
  std::int32_t m_start_control = 0;
  std::int32_t m_desktop_warning = 0;
  std::int32_t m_ftran_warning = 0;
  std::int32_t s_init_masked = 0;
  FixedText<64> app_name;
  FixedText<64> app_provider;
  FixedText<256> end_message;
  std::uint32_t frame_text_colour = 0;  // Windows colour value 0x00BBGGRR
  std::int32_t hsv_offset_h = 0;
  std::int32_t hsv_offset_s = 0;
  std::int32_t hsv_offset_v = 0;
  FixedText<64> url;
  FixedText<500> desktop_warning_text;
  FixedText<256> start_text;
  FixedText<64> relay_host1;
  FixedText<64> relay_host2;
  std::int32_t small_bitmap_set = 0;
  std::uint32_t capture_blt_flag = 0;  // 0 or 0x40000000
  FixedText<32> default_user_name;
  std::int32_t start_zoom = 0;
  std::int32_t disable_show_cursor = 0;
  std::int32_t click_show_cursor = 0;
  FixedText<1024> app_filter_list;  // lower case, ends with ";" unless empty
  std::int32_t app_filter_allow = 0;
  std::uint32_t name_tag_colour = 0;

  // Derived.
  FixedText<64> product_name;
  FixedText<64> app_title;
  bool server_list_wanted = false;  // set by start-up before ApplySettings

  // app_name := name, app_title := name + " " + version (both cut to their size).
  void SetAppName(std::string_view name);
};

// One key of the settings text, in the order ApplySettings reads them.
struct SettingsKey {
  const char* key;
  const char* default_value;  // nullptr: the USERNAME of the environment
  void (*store)(BrandingSettings& settings, std::string_view value);
};
std::span<const SettingsKey> SettingsKeys();

// The process's one instance.
BrandingSettings& Branding();

// Fills `settings` from a settings text: every key of SettingsKeys() in order,
// then the derived fields. `user_name` is the default of the key "username".
// server_list_wanted is only ever cleared (a fixed relay server needs no list).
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
