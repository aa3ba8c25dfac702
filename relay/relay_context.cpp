/*
 * WakeBoard maps participant keys to the hold timers waiting on them; Wake cancels every timer of
 * a key, so each of its held connections polls at once. ConnectionTicket counts open connections
 * overall and per address for as long as it lives. ConnectionAllowed checks those counts before a
 * new ticket is made.
 */
#include "relay_context.h"

namespace orv {

void WakeBoard::Remove(const ParticipantKey& key, boost::asio::steady_timer* timer) {
  auto [first, last] = timers_.equal_range(key);
  for (auto it = first; it != last; ++it) {
    if (it->second == timer) {
      // Only the first matching entry is erased, and the iterator is not used after the erase.
      timers_.erase(it);
      return;
    }
  }
}

void WakeBoard::Wake(const ParticipantKey& key) {
  auto [first, last] = timers_.equal_range(key);
  for (auto it = first; it != last; ++it) it->second->cancel();
}

ConnectionTicket::ConnectionTicket(RelayContext& context, std::string address) : context_(context) {
  origin_.connection = ++context_.last_connection;
  origin_.address = std::move(address);
  ++context_.open_connections;
  ++context_.connections_by_address[origin_.address];
}

ConnectionTicket::~ConnectionTicket() {
  --context_.open_connections;
  const auto it = context_.connections_by_address.find(origin_.address);
  // An address whose count reaches zero is removed, so the map holds only addresses with open
  // connections.
  if (it != context_.connections_by_address.end() && --it->second == 0) context_.connections_by_address.erase(it);
}

bool ConnectionAllowed(const RelayContext& context, const std::string& address) {
  // With a cap of 100, the hundredth open connection is allowed and the 101st is refused.
  if (context.open_connections >= context.net.max_connections) return false;
  const auto it = context.connections_by_address.find(address);
  return it == context.connections_by_address.end() || it->second < context.net.max_connections_per_address;
}

}  // namespace orv
