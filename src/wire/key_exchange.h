#pragma once
// The exchange that brings the session key from the relay: the client makes
// a small key pair, sends the public part (e, n) with its join request, and
// the relay answers with the 16-byte session key encrypted byte by byte with
// PublicEncrypt. All arithmetic is on doubles, each product rounded to a
// double before its reduction; that rounding is part of the scheme, and the
// pair's self-test accepts only pairs that survive it.

#include <cstdint>
#include <mutex>
#include <random>

#include "base/byte_io.h"
#include "wire/payload_coding.h"

namespace orv {

struct KeyPair {
  double e = 0;  // public exponent
  double d = 0;  // private exponent
  double n = 0;  // modulus
};

inline constexpr std::size_t kPublicKeySize = 16;     // e, n as little-endian doubles
inline constexpr std::size_t kEncryptedByteSize = 4;  // packed decimal per plain byte

// base^exponent mod modulus, right to left, every step rounded to a double.
double ModPow(double base, double exponent, double modulus);

// 4 bytes of packed decimal (8 digits) per input byte. Empty when the key is
// unusable: n not an integer in 2..99,999,999, or e not a whole number >= 0.
Bytes PublicEncrypt(ByteView data, double e, double n);
// One byte per whole group of 4 input bytes (a trailing partial group is
// ignored). Empty for empty input or an unusable key (as above).
Bytes PrivateDecrypt(ByteView data, double d, double n);

// Round trip of the byte values 0..255 through PublicEncrypt/PrivateDecrypt.
bool KeyPairSelfTest(const KeyPair& pair);
// Draws candidates until one passes the self-test.
KeyPair NewKeyPair(std::mt19937_64& random);
// e, then n, as little-endian IEEE 754 doubles.
Bytes PublicKeyBytes(const KeyPair& pair);

// The client's side of the exchange for one process: the current pair and
// the codec the received key goes into. Thread-safe (one lock).
class SessionKeyExchange {
 public:
  // `seed` feeds the key generator; the process's instance seeds it from the
  // system's random device.
  SessionKeyExchange(PayloadCodec& codec, std::uint64_t seed);

  // Makes a new pair (once per join) and returns its public part.
  Bytes GenerateKeyPair();
  // Decrypts the relay's key blob with the current pair and installs the key.
  // False, with the previous key left in place, when no pair was generated or
  // the blob does not decrypt to exactly 16 bytes; the join then fails.
  bool InstallSessionKeyFromServer(ByteView blob);

 private:
  PayloadCodec& codec_;
  std::mutex lock_;
  std::mt19937_64 random_;
  KeyPair pair_;
  bool have_pair_ = false;
};

SessionKeyExchange& SessionKeys();  // the process's one instance, on SessionCodec()
Bytes GenerateKeyPair();            // SessionKeys().GenerateKeyPair
bool InstallSessionKeyFromServer(ByteView blob);

}  // namespace orv
