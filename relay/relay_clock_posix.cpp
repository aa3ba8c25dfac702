/*
 * Reads the current local time with localtime_r, which writes into a caller's struct, and keeps
 * only the hour, minute and second.
 */
#include "relay_clock.h"

#include <ctime>

namespace orv {

TimeOfDay LocalTimeOfDay() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {static_cast<std::uint16_t>(local.tm_hour), static_cast<std::uint16_t>(local.tm_min),
          static_cast<std::uint16_t>(local.tm_sec)};
}

}  // namespace orv
