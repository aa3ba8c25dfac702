/*
 * Pure string rules behind the end-of-session windows, kept free of any window so the tests can
 * call them directly: a case-insensitive comparison that decides whether the provider link
 * appears, and a filter that turns a branded host into an http address or refuses it with an empty
 * string.
 */
#include "ui/session_end_rules.h"

#include <algorithm>

namespace orv {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool LinkCharacter(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  constexpr std::string_view kAllowed = "-._~/?#[]@!$&()*+,;=%:";
  return kAllowed.find(c) != std::string_view::npos;
}

constexpr std::size_t kMaxLinkLength = 200;

}  // namespace

bool ShowPoweredBy(std::string_view url, std::string_view app_provider) {
  // std::equal over both ranges also compares lengths, so "a.ne" against "a.net" differs and the
  // link shows; two empty strings count as equal, so nothing shows.
  return !std::equal(url.begin(), url.end(), app_provider.begin(), app_provider.end(),
                     [](char a, char b) { return Lower(a) == Lower(b); });
}

std::string LinkAddress(std::string_view host) {
  if (host.empty() || host.size() > kMaxLinkLength) return {};
  if (!std::all_of(host.begin(), host.end(), LinkCharacter)) return {};
  // A scheme of its own (or a bare "//") would steer what the shell opens.
  if (host.find("://") != std::string_view::npos || host.substr(0, 2) == "//") return {};
  const char first = host.front();
  if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || (first >= '0' && first <= '9'))) return {};
  return "http://" + std::string(host);
}

}  // namespace orv
