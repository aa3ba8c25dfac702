// The browser's proxy preferences as read from its prefs.js. Input: the
// file's text (up to the size the reader takes). The options taken are
// the ones their flags say, and each text stays within the file's.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/proxy_prefs.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > orv::kPrefsFileMax) return 0;
  const std::string_view prefs(reinterpret_cast<const char*>(data), size);
  for (const std::string_view name :
       {"network.proxy.type", "network.proxy.http", "network.proxy.http_port", "network.proxy.autoconfig_url"}) {
    Check(orv::PreferenceValue(prefs, name).size() <= size);
  }
  if (const auto options = orv::ProxyOptionsFromPrefs(prefs)) {
    const std::uint32_t known =
        orv::kProxyFlagDirect | orv::kProxyFlagProxy | orv::kProxyFlagAutoConfigUrl | orv::kProxyFlagAutoDetect;
    Check((options->flags & ~known) == 0);
    Check(options->proxy_server.empty() || (options->flags & orv::kProxyFlagProxy) != 0);
    Check(options->autoconfig_url.empty() || (options->flags & orv::kProxyFlagAutoConfigUrl) != 0);
  }
  // The same text as the other inputs the profile search reads.
  orv::IsFirefoxCommand(prefs);
  orv::IsDefaultProfileName(prefs);
  const std::string directory = orv::ProfilesDirectory(prefs, size % 2 == 1);
  Check(!directory.empty() && directory.back() == '\\');
  return 0;
}
