// The cipher and the payload coding: raw block throughput in 16 KB buffers
// (the size the comparison script asks of openssl), and coding of one
// 50 KB message as the wire does it.

#include <benchmark/benchmark.h>

#include "wire/aes128.h"
#include "wire/payload_coding.h"

namespace orv {
namespace {

constexpr std::size_t kBufferSize = 16384;
constexpr std::size_t kMessageSize = 50000;

Aes128::Key TestKey() {
  Aes128::Key key;
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 31 + 7);
  return key;
}

// Encrypts or decrypts one 16 KB buffer in place, block by block.
template <void (Aes128::*kRun)(const std::uint8_t*, std::uint8_t*) const>
void BM_AesBlocks(benchmark::State& state) {
  const Aes128 aes(TestKey());
  Bytes buffer(kBufferSize, 0x5A);
  for (auto _ : state) {
    for (std::size_t at = 0; at < buffer.size(); at += Aes128::kBlockSize) {
      (aes.*kRun)(buffer.data() + at, buffer.data() + at);
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBufferSize));
}
BENCHMARK(BM_AesBlocks<&Aes128::EncryptBlock>)->Name("BM_AesEncrypt");
BENCHMARK(BM_AesBlocks<&Aes128::DecryptBlock>)->Name("BM_AesDecrypt");

void BM_AesKeyExpansion(benchmark::State& state) {
  const Aes128::Key key = TestKey();
  for (auto _ : state) {
    Aes128 aes(key);
    benchmark::DoNotOptimize(&aes);
  }
}
BENCHMARK(BM_AesKeyExpansion);

void BM_EncodePayload50K(benchmark::State& state) {
  PayloadCodec codec;
  codec.SetSessionKey(TestKey());
  const Bytes message(kMessageSize, 0x33);
  for (auto _ : state) benchmark::DoNotOptimize(codec.Encode(message));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMessageSize));
}
BENCHMARK(BM_EncodePayload50K);

void BM_DecodePayload50K(benchmark::State& state) {
  PayloadCodec codec;
  codec.SetSessionKey(TestKey());
  const Bytes coded = codec.Encode(Bytes(kMessageSize, 0x33));
  for (auto _ : state) benchmark::DoNotOptimize(codec.Decode(coded));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMessageSize));
}
BENCHMARK(BM_DecodePayload50K);

}  // namespace
}  // namespace orv
