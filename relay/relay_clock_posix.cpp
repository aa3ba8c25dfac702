#include "relay_clock.h"

#include <chrono>
#include <ctime>

namespace orv {

std::uint64_t SystemRelayClock::NowMs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

TimeOfDay SystemRelayClock::LocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {static_cast<std::uint16_t>(local.tm_hour), static_cast<std::uint16_t>(local.tm_min),
          static_cast<std::uint16_t>(local.tm_sec)};
}

}  // namespace orv
