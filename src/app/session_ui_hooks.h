#pragma once
// The callbacks through which the session layer reaches the user interface
// without depending on it. Filled by the session driver before the network
// starts; called from the join (main thread) and the receive thread.

#include <cstdint>
#include <functional>
#include <string>

namespace orv {

struct SessionUiHooks {
  std::function<std::int32_t()> askSessionNumber;  // 0: cancelled
  std::function<void(const std::string&)> showStatusText;
  std::function<void()> hideStatusText;
  std::function<void(std::int32_t event, const void* data)> participantsChanged;
  std::function<void(std::uint32_t type, const void* data, std::uint32_t length)> messageSent;
};

// The process's one instance.
SessionUiHooks& UiHooks();

}  // namespace orv
