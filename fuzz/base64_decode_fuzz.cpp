// Base64Decode on arbitrary text; encoding any bytes decodes back to them.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (orv::Base64Decode(text).size() > size) std::abort();
  const orv::ByteView bytes(data, size);
  if (orv::Base64Decode(orv::Base64Encode(bytes)) != orv::Bytes(bytes.begin(), bytes.end())) std::abort();
  return 0;
}
