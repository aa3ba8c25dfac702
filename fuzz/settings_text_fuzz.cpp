// The settings text of a branded copy. Input: the text. Every key is read
// into a settings record as start-up does, and each value also as a number
// and a colour; each text field keeps within its size.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/branding_settings.h"
#include "settings/settings_text.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  orv::BrandingSettings settings;
  orv::ResetBrandingDefaults(settings);
  orv::ApplySettings(text, "fuzz user", settings);
  Check(settings.app_title.View().size() < settings.app_title.Capacity());
  Check(settings.app_filter_list.View().size() < settings.app_filter_list.Capacity());
  Check(settings.capture_blt_flag == 0 || settings.capture_blt_flag == 0x40000000u);

  for (const orv::SettingsKey& key : orv::SettingsKeys()) {
    const std::string value = orv::SettingValue(text, key.key, "");
    orv::SettingNumber(value);
    orv::SettingColour(value);
  }
  // The text itself as one value.
  orv::SettingNumber(text);
  orv::SettingColour(text);
  return 0;
}
