/*
 * Wraps an inject route so that messages pass only while the sharing gate is open.
 */
#include "app/consent_route.h"

#include <utility>

namespace orv {

MessageRoute ConsentRoute(const SharingGate& gate, MessageRoute inject, std::atomic<std::int64_t>* dropped) {
  return [&gate, inject = std::move(inject), dropped](ByteView data, std::uint8_t sender) -> std::int32_t {
    // An empty inject also answers -1, but only a held gate is counted.
    if (gate.Held() || !inject) {
      if (gate.Held() && dropped) dropped->fetch_add(1);
      return -1;
    }
    return inject(data, sender);
  };
}

}  // namespace orv
