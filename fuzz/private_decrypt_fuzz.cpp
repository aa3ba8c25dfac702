// PrivateDecrypt on arbitrary bytes. The first 16 bytes, when present, are
// an exponent and a modulus as two little-endian doubles (any bit pattern,
// NaN and infinities included); the rest is the encrypted data. The data is
// also decrypted with a real key pair.

#include <cstdint>
#include <cstdlib>
#include <random>

#include "wire/key_exchange.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const orv::KeyPair pair = [] {
    std::mt19937_64 random(1);
    return orv::NewKeyPair(random);
  }();
  orv::ByteView input(data, size);
  if (orv::PrivateDecrypt(input, pair.d, pair.n).size() != size / orv::kEncryptedByteSize) std::abort();

  orv::LeReader reader(input);
  double exponent = 0, modulus = 0;
  if (!reader.F64(exponent) || !reader.F64(modulus)) return 0;
  const orv::ByteView blob = input.subspan(reader.Position());
  const orv::Bytes plain = orv::PrivateDecrypt(blob, exponent, modulus);
  if (plain.size() != blob.size() / orv::kEncryptedByteSize && !plain.empty()) std::abort();
  const orv::Bytes coded = orv::PublicEncrypt(blob, exponent, modulus);
  if (coded.size() != blob.size() * orv::kEncryptedByteSize && !coded.empty()) std::abort();
  return 0;
}
