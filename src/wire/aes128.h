#pragma once
// AES-128 block cipher (FIPS-197): key expansion, encryption and decryption
// of single 16-byte blocks. Table-driven (four 1 KB round tables each way,
// built at compile time). The object holds only the expanded key: it is
// immutable after construction and safe to share between threads.

#include <array>
#include <cstddef>
#include <cstdint>

namespace orv {

class Aes128 {
 public:
  static constexpr std::size_t kBlockSize = 16;
  static constexpr int kRounds = 10;
  using Key = std::array<std::uint8_t, 16>;
  using ExpandedKey = std::array<std::uint8_t, 4 * 4 * (kRounds + 1)>;

  explicit Aes128(const Key& key);

  // `in` and `out` are 16-byte blocks; they may be the same block.
  void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const;
  void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const;

  // The key schedule w[0..43] as bytes, in the order the standard lists it.
  ExpandedKey ExpandedKeyBytes() const;

 private:
  static constexpr int kWords = 4 * (kRounds + 1);
  // Column words: row 0 of a column in the low byte.
  std::array<std::uint32_t, kWords> encrypt_keys_;
  // Equivalent-inverse-cipher schedule, in the order decryption uses it.
  std::array<std::uint32_t, kWords> decrypt_keys_;
};

}  // namespace orv
