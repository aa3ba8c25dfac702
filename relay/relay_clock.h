#pragma once
// The time of day that participant records carry (their joining time). The
// relay's timing rules run on the shared Clock of base/clock.h instead.

#include <cstdint>
#include <functional>

namespace orv {

struct TimeOfDay {
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
};

// Where the registry reads the time of day; callable from any thread.
using TimeOfDaySource = std::function<TimeOfDay()>;

// The system's local time.
TimeOfDay LocalTimeOfDay();

}  // namespace orv
