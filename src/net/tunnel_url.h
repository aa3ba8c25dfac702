#pragma once
// The texts of the HTTP tunnel: the URL that carries a relay request in its
// query, the proxy credentials text, and the form in which URLs and HTTP
// headers may reach the transfer log (no password, no Authorization value).
//
// Plain functions without state, callable from any thread; a RandomSource
// states its own thread rules.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <string_view>

#include "base/byte_io.h"

namespace orv {

inline constexpr char kTunnelPathPrefix[] = "/req?";
inline constexpr std::uint32_t kTunnelNumberLow = 100'000;
inline constexpr std::uint32_t kTunnelNumberHigh = 999'999;
// The credentials text ("user:password") and the two halves WinINet gets.
inline constexpr std::size_t kCredentialsTextMax = 1'024;
inline constexpr std::size_t kProxyUserMax = 127;
inline constexpr std::size_t kProxyPasswordMax = 255;

// Where the random parts of URLs come from (injected so tests can fix them).
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // A whole number from low to high, both included (low <= high).
  virtual std::uint32_t Between(std::uint32_t low, std::uint32_t high) = 0;
};

// A Mersenne twister from a seed. Thread-safe (one lock).
class SeededRandom final : public RandomSource {
 public:
  explicit SeededRandom(std::uint64_t seed) : engine_(seed) {}
  std::uint32_t Between(std::uint32_t low, std::uint32_t high) override;

 private:
  std::mutex lock_;
  std::mt19937_64 engine_;
};

struct TunnelUrl {
  std::string url;       // "/req?" + base64 of the request + ":" + a number
  std::string loggable;  // the url, or, when the request holds a password, a masked form
};

// A new URL for `request`, with a number from 100000 to 999999 so that no
// cache answers it.
TunnelUrl MakeTunnelUrl(ByteView request, RandomSource& random);

struct ProxyLogin {
  std::string user;      // at most kProxyUserMax characters
  std::string password;  // at most kProxyPasswordMax characters
};

// Splits "user:password" at its first ":" (no ":": all user name).
ProxyLogin SplitCredentials(std::string_view credentials);
// user ":" password with every ":" removed from both halves (the text is
// split at its first ":" again), cut to kCredentialsTextMax - 1 characters.
std::string CredentialsText(std::string_view user, std::string_view password);

// Raw HTTP headers (CR LF lines) as the log may show them: the values of
// Authorization and Proxy-Authorization replaced by asterisks, and the
// tunnel url replaced by its loggable form.
std::string LoggableHeaders(std::string_view headers, const TunnelUrl& url);

}  // namespace orv
