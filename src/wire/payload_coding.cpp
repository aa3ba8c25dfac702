/*
 * Codes every message payload. Encode writes a 32-bit length, pads with zeros to whole 16-byte
 * blocks and encrypts each block. Decode reverses these steps and checks the length word. The key
 * is held in one Aes128 behind a mutex, so SetSessionKey can replace it while other threads code,
 * and SessionCodec holds the process's one instance.
 */
#include "wire/payload_coding.h"

#include <cstring>
#include <limits>

namespace orv {
namespace {

// The length word is signed 32-bit; larger plain data cannot be described.
constexpr std::size_t kMaxPlainSize =
    static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) - kPayloadLengthSize - kPayloadBlockSize;

}  // namespace

std::size_t CodedPayloadSize(std::size_t plain_size) {
  const std::size_t unpadded = kPayloadLengthSize + plain_size;
  // 13 plain bytes give 4 + 13 = 17, rounded up to 32; 0 bytes give a single 16-byte block.
  return (unpadded + kPayloadBlockSize - 1) / kPayloadBlockSize * kPayloadBlockSize;
}

void PayloadCodec::SetSessionKey(const Key& key) {
  // The key schedule is built before the lock is taken, so coders are not held up while it runs.
  const Aes128 cipher(key);
  std::lock_guard<std::mutex> hold(lock_);
  cipher_ = cipher;
  installed_ = true;
}

bool PayloadCodec::KeyInstalled() const {
  std::lock_guard<std::mutex> hold(lock_);
  return installed_;
}

Bytes PayloadCodec::Encode(ByteView plain) const {
  // With this limit, 4 bytes plus the data plus up to 15 bytes of padding stay within the signed
  // length range.
  if (plain.size() > kMaxPlainSize) return {};
  Bytes coded(CodedPayloadSize(plain.size()), 0);
  StoreLe32(coded.data(), static_cast<std::uint32_t>(plain.size()));
  if (!plain.empty()) std::memcpy(coded.data() + kPayloadLengthSize, plain.data(), plain.size());
  // The lock covers the whole loop, so one message is never coded under two keys.
  std::lock_guard<std::mutex> hold(lock_);
  for (std::size_t at = 0; at < coded.size(); at += kPayloadBlockSize) {
    cipher_.EncryptBlock(coded.data() + at, coded.data() + at);
  }
  return coded;
}

Bytes PayloadCodec::Decode(ByteView coded) const {
  if (coded.empty() || coded.size() % kPayloadBlockSize != 0) return {};
  Bytes plain(coded.begin(), coded.end());
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (std::size_t at = 0; at < plain.size(); at += kPayloadBlockSize) {
      cipher_.DecryptBlock(plain.data() + at, plain.data() + at);
    }
  }
  // plain holds at least one block, so this word and the subtraction below are in range.
  const auto length = static_cast<std::int32_t>(LoadLe32(plain.data()));
  if (length < 0 || static_cast<std::size_t>(length) > plain.size() - kPayloadLengthSize) return {};
  plain.erase(plain.begin(), plain.begin() + kPayloadLengthSize);
  plain.resize(static_cast<std::size_t>(length));
  return plain;
}

PayloadCodec& SessionCodec() {
  // A function-local static is created once, safely across threads, on first use.
  static PayloadCodec codec;
  return codec;
}

Bytes EncodePayload(ByteView plain) { return SessionCodec().Encode(plain); }

Bytes DecodePayload(ByteView coded) { return SessionCodec().Decode(coded); }

}  // namespace orv
