// DecodePayload on arbitrary bytes: never reads outside the input, and
// whatever it accepts codes back to something that decodes the same.

#include <cstdint>
#include <cstdlib>

#include "wire/payload_coding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const orv::PayloadCodec codec;  // the all-zero key, as before a join
  const orv::ByteView input(data, size);
  const orv::Bytes plain = codec.Decode(input);
  if (!plain.empty() && codec.Decode(codec.Encode(plain)) != plain) std::abort();
  if (codec.Decode(codec.Encode(input)) != orv::Bytes(input.begin(), input.end())) std::abort();
  return 0;
}
