// BlockDecompress on arbitrary bytes: stays inside the caller's buffer, and
// what it accepts has exactly the declared length.

#include <cstdint>
#include <cstdlib>

#include "wire/compression.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A buffer of the declared size when that is small, so that the sanitizer
  // sees any write past the caller's capacity.
  constexpr std::size_t kCapacity = 1 << 20;
  const orv::ByteView input(data, size);
  const std::size_t declared = size >= 4 ? orv::LoadLe32(data) : 0;
  orv::Bytes out(declared <= kCapacity ? declared : kCapacity);
  const std::int32_t written = orv::BlockDecompress(input, out);
  if (written < 0 || static_cast<std::size_t>(written) > out.size()) std::abort();
  if (written > 0 && static_cast<std::size_t>(written) != declared) std::abort();
  return 0;
}
