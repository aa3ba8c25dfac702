// ZlibDecompress on arbitrary bytes: stays inside its capacity, and what it
// accepts has exactly the declared length and survives a round trip.

#include <cstdint>
#include <cstdlib>

#include "wire/compression.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kCapacity = 1 << 20;
  const orv::ByteView input(data, size);
  orv::Bytes plain;
  if (!orv::ZlibDecompress(input, kCapacity, plain)) {
    if (!plain.empty()) std::abort();
    return 0;
  }
  if (plain.size() != orv::LoadLe32(data)) std::abort();
  orv::Bytes packed, again;
  if (!plain.empty() &&
      (!orv::ZlibCompress(plain, packed) || !orv::ZlibDecompress(packed, kCapacity, again) || again != plain)) {
    std::abort();
  }
  return 0;
}
