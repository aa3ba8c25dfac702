#include "net/stream_socket.h"

namespace orv {

std::string DottedAddress(std::uint32_t ipv4) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!text.empty()) text += '.';
    text += std::to_string((ipv4 >> shift) & 0xFF);
  }
  return text;
}

}  // namespace orv
