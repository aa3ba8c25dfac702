#include "relay_context.h"

namespace orv {

void WakeBoard::Remove(const ParticipantKey& key, boost::asio::steady_timer* timer) {
  auto [first, last] = timers_.equal_range(key);
  for (auto it = first; it != last; ++it) {
    if (it->second == timer) {
      timers_.erase(it);
      return;
    }
  }
}

void WakeBoard::Wake(const ParticipantKey& key) {
  auto [first, last] = timers_.equal_range(key);
  for (auto it = first; it != last; ++it) it->second->cancel();
}

}  // namespace orv
