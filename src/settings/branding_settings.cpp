#include "settings/branding_settings.h"

namespace orv {

void BrandingSettings::SetAppName(std::string_view name) {
  appName.Set(name);
  std::string title(appName.View());
  title += ' ';
  title += kProgramVersion;
  appTitle.Set(title);
}

BrandingSettings& Branding() {
  static BrandingSettings settings = [] {
    BrandingSettings s;
    ResetBrandingDefaults(s);
    return s;
  }();
  return settings;
}

void ResetBrandingDefaults(BrandingSettings& settings) {
  settings = BrandingSettings{};
  settings.productName.Set(kProductName);
  settings.SetAppName(kProductName);
  settings.relayHost1.Set("standard");
  settings.relayHost2.Set("standard");
}

std::string AppName() { return Branding().appName.Str(); }
std::string AppTitle() { return Branding().appTitle.Str(); }

}  // namespace orv
