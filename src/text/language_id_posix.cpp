// On POSIX systems the language comes from the locale environment, mapped to
// the Windows language id the same system would report. Only the languages the
// texts distinguish are listed; everything else reads as US English.

#include <array>
#include <cstdlib>
#include <string_view>

#include "text/language_id.h"

namespace orv {

namespace {

constexpr std::uint16_t kUsEnglish = 0x0409;

struct LocaleLanguage {
  std::string_view locale;  // "ll" (any territory) or "ll_CC"
  std::uint16_t langid;
};

// A territory entry is tried before its language's plain entry.
constexpr std::array<LocaleLanguage, 27> kLocales{{
    {"de_CH", 0x0807}, {"de_AT", 0x0C07}, {"de_LU", 0x1007}, {"de_LI", 0x1407}, {"de", 0x0407},    {"fr_BE", 0x080C},
    {"fr_CA", 0x0C0C}, {"fr_CH", 0x100C}, {"fr_LU", 0x140C}, {"fr", 0x040C},    {"it_CH", 0x0810}, {"it", 0x0410},
    {"es_MX", 0x080A}, {"es_AR", 0x2C0A}, {"es_CO", 0x240A}, {"es_CL", 0x340A}, {"es", 0x0C0A},    {"nl_BE", 0x0813},
    {"nl", 0x0413},    {"pl", 0x0415},    {"tr", 0x041F},    {"nb", 0x0414},    {"no", 0x0414},    {"sk", 0x041B},
    {"en_GB", 0x0809}, {"en", 0x0409},    {"C", 0x0409},
}};

// The first non-empty of the variables that decide the message language.
std::string_view LocaleName() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

// "de_CH.UTF-8@euro" -> "de_CH".
std::string_view LanguageAndTerritory(std::string_view locale) { return locale.substr(0, locale.find_first_of(".@")); }

std::string_view LanguageOnly(std::string_view locale) { return locale.substr(0, locale.find('_')); }

std::uint16_t Find(std::string_view locale) {
  for (const LocaleLanguage& entry : kLocales) {
    if (entry.locale == locale) return entry.langid;
  }
  return 0;
}

}  // namespace

std::uint16_t SystemDefaultLanguageId() {
  const std::string_view locale = LanguageAndTerritory(LocaleName());
  if (const std::uint16_t exact = Find(locale); exact != 0) return exact;
  if (const std::uint16_t language = Find(LanguageOnly(locale)); language != 0) return language;
  return kUsEnglish;
}

}  // namespace orv
