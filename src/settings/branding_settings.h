#pragma once
// The settings of the branded copy: filled once at start-up, read everywhere
// without a lock afterwards.
//
// Only the fields that start-up needs exist so far; reading the settings text
// of a branded copy into them arrives with the branding work (issue #3).

#include <string>

#include "base/fixed_text.h"

namespace orv {

inline constexpr char kProgramVersion[] = "2.34";
inline constexpr char kProductName[] = "Orvalo";

struct BrandingSettings {
  FixedText<64> productName;
  FixedText<64> appName;
  FixedText<64> appTitle;
  FixedText<32> defaultUserName;
  FixedText<64> relayHost1;
  FixedText<64> relayHost2;
  bool serverListWanted = false;

  // appName := name, appTitle := name + " " + version (both cut to their size).
  void SetAppName(std::string_view name);
};

// The process's one instance.
BrandingSettings& Branding();

// Built-in values before any settings text is applied.
void ResetBrandingDefaults(BrandingSettings& settings);

std::string AppName();
std::string AppTitle();

}  // namespace orv
