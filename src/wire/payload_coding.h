#pragma once
// Payload coding of every message: a 4-byte little-endian signed length of
// the plain data, the data, zero bytes up to a multiple of 16, all encrypted
// with AES-128 in ECB mode under the per-session key.
//
// Until a join installs the key received from the relay, messages are coded
// under the all-zero key. The join itself fails when no key could be
// installed (see InstallSessionKeyFromServer in key_exchange.h), so nothing
// after a join is ever coded under the all-zero key.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "base/byte_io.h"
#include "wire/aes128.h"

namespace orv {

inline constexpr std::size_t kPayloadBlockSize = 16;
inline constexpr std::size_t kPayloadLengthSize = 4;

// Coded size of `plain_size` plain bytes: 4 + size rounded up to 16.
std::size_t CodedPayloadSize(std::size_t plain_size);

// The per-session payload key and the coding of every message. Thread-safe:
// one lock serialises coding and key changes.
class PayloadCodec {
 public:
  using Key = std::array<std::uint8_t, 16>;

  // Copies the key and marks it installed.
  void SetSessionKey(const Key& key);
  bool KeyInstalled() const;
  // Length prefix, zero padding, AES-128-ECB. At least 16 bytes, a multiple
  // of 16. Empty only for plain data too large for the signed length word.
  Bytes Encode(ByteView plain) const;
  // Empty for any malformed input: a length that is not a multiple of 16, or
  // a length word that is negative or larger than the bytes after it.
  Bytes Decode(ByteView coded) const;

 private:
  mutable std::mutex lock_;
  Aes128 cipher_{Key{}};  // the all-zero key until SetSessionKey
  bool installed_ = false;
};

PayloadCodec& SessionCodec();         // the process's one instance
Bytes EncodePayload(ByteView plain);  // SessionCodec().Encode
Bytes DecodePayload(ByteView coded);  // SessionCodec().Decode

}  // namespace orv
