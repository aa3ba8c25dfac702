/*
 * Builds the tunnel's request URL together with a form of it that may be logged, splits and joins
 * proxy credentials within their length limits, and rewrites raw HTTP headers for the transfer
 * log. MakeTunnelUrl yields the TunnelUrl pair that LoggableHeaders later uses to swap the real
 * URL for its loggable form, so the same TunnelUrl must reach both. Only SeededRandom holds state,
 * guarded by its own lock.
 */
#include "net/tunnel_url.h"

#include "base/base64.h"
#include "base/text_util.h"
#include "net/transfer_log.h"

namespace orv {
namespace {

constexpr char kLineBreak[] = "\r\n";
constexpr char kMaskedValue[] = "********";
constexpr std::string_view kSecretHeaders[] = {"Authorization", "Proxy-Authorization"};

// The limit counts kept characters, not input characters: "a:b:c" with max 2 gives "ab".
std::string WithoutColons(std::string_view text, std::size_t max) {
  std::string out;
  for (char c : text) {
    if (out.size() == max) break;
    if (c != ':') out += c;
  }
  return out;
}

// A line without a colon, such as the request line, is never secret; the whole trimmed name must
// match, so "X-Authorization-Note" is kept.
bool IsSecretHeader(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view name = TrimBlanks(line.substr(0, colon));
  for (std::string_view secret : kSecretHeaders) {
    if (EqualsIgnoreCaseAscii(name, secret)) return true;
  }
  return false;
}

}  // namespace

std::uint32_t SeededRandom::Between(std::uint32_t low, std::uint32_t high) {
  std::lock_guard<std::mutex> hold(lock_);
  // The distribution is built per call and includes both bounds; the lock serialises use of the
  // one engine.
  return std::uniform_int_distribution<std::uint32_t>(low, high)(engine_);
}

TunnelUrl MakeTunnelUrl(ByteView request, RandomSource& random) {
  std::string number(":");
  number += std::to_string(random.Between(kTunnelNumberLow, kTunnelNumberHigh));
  TunnelUrl made;
  made.url.append(kTunnelPathPrefix).append(Base64Encode(request)).append(number);
  // The log's own rendering of requests knows which of them carry a password
  // in the clear (a join does); base64 would only hide it thinly.
  const std::string shown = LoggableRequest(request);
  // An asterisk in the rendering is taken as the sign that something was masked; then the base64
  // is replaced by the rendering in angle brackets, keeping the same number.
  if (shown.find('*') == std::string::npos) {
    made.loggable = made.url;
  } else {
    made.loggable.append(kTunnelPathPrefix).append("<").append(shown).append(">").append(number);
  }
  return made;
}

ProxyLogin SplitCredentials(std::string_view credentials) {
  const std::size_t colon = credentials.find(':');
  ProxyLogin login;
  // With no colon, substr(0, npos) makes the whole text the user; each half is cut after the
  // split, so 200 u's, a colon and 300 p's give 127 and 255 characters.
  login.user = std::string(credentials.substr(0, colon).substr(0, kProxyUserMax));
  if (colon != std::string_view::npos) {
    login.password = std::string(credentials.substr(colon + 1).substr(0, kProxyPasswordMax));
  }
  return login;
}

std::string CredentialsText(std::string_view user, std::string_view password) {
  // With every colon removed from both halves, the only colon left is the separator, so
  // SplitCredentials recovers exactly these halves.
  std::string text = WithoutColons(user, kProxyUserMax) + ":" + WithoutColons(password, kProxyPasswordMax);
  if (text.size() > kCredentialsTextMax - 1) text.resize(kCredentialsTextMax - 1);
  return text;
}

std::string LoggableHeaders(std::string_view headers, const TunnelUrl& url) {
  std::string out;
  out.reserve(headers.size());
  std::size_t at = 0;
  while (at < headers.size()) {
    std::size_t end = headers.find(kLineBreak, at);
    const bool last = end == std::string_view::npos;
    if (last) end = headers.size();
    const std::string_view line = headers.substr(at, end - at);
    if (IsSecretHeader(line)) {
      // The name and colon are kept and the value masked, so "authorization:Basic x" becomes
      // "authorization: ********".
      out.append(line.substr(0, line.find(':') + 1)).append(" ").append(kMaskedValue);
    } else {
      out.append(line);
    }
    if (!last) out += kLineBreak;
    // Line breaks are written back only where they were, so the output keeps the input's exact CR
    // LF layout, including a trailing one.
    at = last ? end : end + 2;
  }
  // An empty or unmasked url leaves the text as is; otherwise every occurrence of the real URL, as
  // in the request line, becomes its loggable form.
  if (url.url.empty() || url.url == url.loggable) return out;
  return ReplaceAll(out, url.url, url.loggable);
}

}  // namespace orv
