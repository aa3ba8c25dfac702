/*
 * Makes small RSA-style key pairs held in doubles and uses them to receive the session key.
 * PublicEncrypt turns each byte into one packed-decimal group of m^e mod n, PrivateDecrypt
 * reverses this group by group, and ModPow does both exponentiations. NewKeyPair draws candidates
 * until one round-trips all 256 byte values. SessionKeyExchange keeps the latest pair under its
 * lock. It passes the server's decrypted key to the codec only when that key has exactly the
 * codec's key length.
 */
#include "wire/key_exchange.h"

#include <chrono>
#include <cmath>
#include <cstring>

#include "wire/session_requests.h"

namespace orv {
namespace {

constexpr double kLargestExactWhole = 9007199254740992.0;  // 2^53
constexpr double kLargestModulus = 99999999.0;             // c must fit 8 decimal digits
// Primes from this range give n from 3,170^2 = 10,048,900 up to below 9,999^2 = 99,980,001, so n
// always has 8 decimal digits.
constexpr std::uint32_t kPrimeLow = 3170, kPrimeHigh = 9999;
constexpr std::uint32_t kExponentLow = 10000000, kExponentHigh = 99999999;
constexpr std::int64_t kSmallestPrivateExponent = 10000000;

bool IsWhole(double x) { return std::isfinite(x) && std::floor(x) == x; }

bool UsableExponent(double x) { return IsWhole(x) && x >= 0 && x <= kLargestExactWhole; }

bool UsableModulus(double n) { return IsWhole(n) && n >= 2 && n <= kLargestModulus; }

// x mod m with every intermediate rounded to a double. Kept as separate
// statements so that no compiler fuses the multiply and subtract.
double Mod(double x, double m) {
  const double quotient = std::floor(x / m);
  const double whole = m * quotient;
  return x - whole;
}

bool IsEven(double x) { return std::fmod(x, 2.0) == 0.0; }

// Packed decimal: 12,345,678 -> 0x12 0x34 0x56 0x78.
void AppendPackedDecimal(std::uint32_t value, Bytes& out) {
  std::uint8_t digits[8];
  // Fills digits from the last one; for example 4,321 becomes 0x00 0x00 0x43 0x21.
  for (int i = 7; i >= 0; --i, value /= 10) digits[i] = static_cast<std::uint8_t>(value % 10);
  for (int i = 0; i < 8; i += 2) out.push_back(static_cast<std::uint8_t>((digits[i] << 4) | digits[i + 1]));
}

// The 8 hexadecimal digits of 4 bytes read as a decimal number, stopping at
// the first digit above 9.
double ReadPackedDecimal(const std::uint8_t* group) {
  double value = 0;
  for (int i = 0; i < 8; ++i) {
    const int digit = (group[i / 2] >> (i % 2 == 0 ? 4 : 0)) & 0x0f;
    // For example, 0x12 0x3A reads as 123.
    if (digit > 9) break;
    value = value * 10 + digit;
  }
  return value;
}

std::uint8_t LowByte(double m) {
  // Non-finite or inexact values give 0 instead of reaching the integer conversion.
  if (!std::isfinite(m) || std::fabs(m) > kLargestExactWhole) return 0;
  return static_cast<std::uint8_t>(static_cast<std::int64_t>(m) & 0xff);
}

bool IsPrime(std::uint64_t v) {
  if (v < 2 || v % 2 == 0) return false;
  for (std::uint64_t divisor = 3; divisor * divisor <= v; divisor += 2) {
    if (v % divisor == 0) return false;
  }
  return true;
}

std::uint64_t Draw(std::mt19937_64& random, std::uint32_t low, std::uint32_t high) {
  return std::uniform_int_distribution<std::uint32_t>(low, high)(random);
}

// The inverse of e modulo phi by the extended Euclidean algorithm, moved into
// 0..phi-1 when negative. e and phi are coprime here.
std::int64_t InverseModulo(std::int64_t e, std::int64_t phi) {
  std::int64_t old_r = e, r = phi, old_s = 1, s = 0;
  while (r != 0) {
    const std::int64_t q = old_r / r;
    const std::int64_t next_r = old_r - q * r;
    old_r = r;
    r = next_r;
    const std::int64_t next_s = old_s - q * s;
    old_s = s;
    s = next_s;
  }
  // For example, e = 7 and phi = 40 end with old_s = -17, giving 23; 7 * 23 = 161 = 4 * 40 + 1.
  return old_s < 0 ? old_s + phi : old_s;
}

KeyPair Candidate(std::mt19937_64& random) {
  for (;;) {
    std::uint64_t p = 0, q = 0;
    do {
      p = Draw(random, kPrimeLow, kPrimeHigh);
      q = Draw(random, kPrimeLow, kPrimeHigh);
    } while (!IsPrime(p) || !IsPrime(q));
    const std::uint64_t phi = (p - 1) * (q - 1);
    std::uint64_t e = Draw(random, kExponentLow, kExponentHigh);
    while (!IsPrime(e) || phi % e == 0) ++e;
    const std::int64_t d = InverseModulo(static_cast<std::int64_t>(e), static_cast<std::int64_t>(phi));
    // Pairs whose private exponent is 10,000,000 or less are dropped, and p, q and e are all drawn
    // again.
    if (d > kSmallestPrivateExponent) {
      return KeyPair{static_cast<double>(e), static_cast<double>(d), static_cast<double>(p * q)};
    }
  }
}

std::uint64_t ProcessSeed() {
  std::random_device device;
  const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // Two 32-bit draws fill 64 bits, which are then mixed with the steady clock's count.
  return ((static_cast<std::uint64_t>(device()) << 32) | device()) ^ now;
}

}  // namespace

double ModPow(double base, double exponent, double modulus) {
  // Negative, fractional, non-finite or above-2^53 exponents give NaN; exponent 0 gives 1.
  if (!UsableExponent(exponent)) return std::nan("");
  double result = 1;
  while (exponent > 0) {
    // Each factor of two is squared away. For 3^5 mod 7: result becomes 3, base becomes 2 then 4,
    // and result becomes 12 mod 7 = 5.
    while (IsEven(exponent)) {
      // When n is near 10^8 a square can pass 2^53 and be rounded; KeyPairSelfTest rejects pairs
      // whose results that changes.
      const double square = base * base;
      base = Mod(square, modulus);
      exponent = exponent / 2;
    }
    const double product = base * result;
    result = Mod(product, modulus);
    exponent = exponent - 1;
  }
  return result;
}

Bytes PublicEncrypt(ByteView data, double e, double n) {
  if (!UsableExponent(e) || !UsableModulus(n)) return {};
  Bytes out;
  out.reserve(data.size() * kEncryptedByteSize);
  for (const std::uint8_t m : data) {
    const double c = ModPow(m, e, n);
    // Rounding can leave a value outside 0..n-1; it cannot be written, and
    // a pair that produces one fails its self-test.
    if (!(c >= 0 && c <= kLargestModulus)) return {};
    AppendPackedDecimal(static_cast<std::uint32_t>(c), out);
  }
  return out;
}

Bytes PrivateDecrypt(ByteView data, double d, double n) {
  if (!UsableExponent(d) || !UsableModulus(n)) return {};
  Bytes out;
  out.reserve(data.size() / kEncryptedByteSize);
  // A trailing part shorter than one group is ignored.
  for (std::size_t at = 0; at + kEncryptedByteSize <= data.size(); at += kEncryptedByteSize) {
    out.push_back(LowByte(ModPow(ReadPackedDecimal(data.data() + at), d, n)));
  }
  return out;
}

bool KeyPairSelfTest(const KeyPair& pair) {
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  // Every byte value must come back unchanged, and an empty encryption fails this too.
  return PrivateDecrypt(PublicEncrypt(all, pair.e, pair.n), pair.d, pair.n) == all;
}

KeyPair NewKeyPair(std::mt19937_64& random) {
  for (;;) {
    const KeyPair pair = Candidate(random);
    if (KeyPairSelfTest(pair)) return pair;
  }
}

Bytes PublicKeyBytes(const KeyPair& pair) { return PublicKeyBytes(PublicKey{pair.e, pair.n}); }

SessionKeyExchange::SessionKeyExchange(PayloadCodec& codec, std::uint64_t seed) : codec_(codec), random_(seed) {}

Bytes SessionKeyExchange::GenerateKeyPair() {
  std::lock_guard<std::mutex> hold(lock_);
  // Replaces any earlier pair, so a blob is only decrypted with the pair whose public key was
  // returned last.
  pair_ = NewKeyPair(random_);
  have_pair_ = true;
  return PublicKeyBytes(pair_);
}

bool SessionKeyExchange::InstallSessionKeyFromServer(ByteView blob) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!have_pair_) return false;
  const Bytes key = PrivateDecrypt(blob, pair_.d, pair_.n);
  // One byte comes from each group, so the blob must hold exactly as many whole groups as the key
  // has bytes.
  if (key.size() != PayloadCodec::Key{}.size()) return false;
  PayloadCodec::Key installed;
  std::memcpy(installed.data(), key.data(), installed.size());
  codec_.SetSessionKey(installed);
  return true;
}

SessionKeyExchange& SessionKeys() {
  // Built on first use and shared by the two free functions below.
  static SessionKeyExchange keys(SessionCodec(), ProcessSeed());
  return keys;
}

Bytes GenerateKeyPair() { return SessionKeys().GenerateKeyPair(); }

bool InstallSessionKeyFromServer(ByteView blob) { return SessionKeys().InstallSessionKeyFromServer(blob); }

}  // namespace orv
