#pragma once
// The relay's time source, injected wherever a timing rule applies (idle
// removal, held requests) so that tests advance time instead of sleeping.
// Implementations must be callable from any thread.

#include <cstdint>

namespace orv {

struct TimeOfDay {
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
};

class RelayClock {
 public:
  virtual ~RelayClock() = default;
  // Monotonic milliseconds; only differences mean anything.
  virtual std::uint64_t NowMs() = 0;
  // Local wall-clock time, for the joining time in participant records.
  virtual TimeOfDay LocalTime() = 0;
};

// The system's steady clock and local time.
class SystemRelayClock : public RelayClock {
 public:
  std::uint64_t NowMs() override;
  TimeOfDay LocalTime() override;
};

}  // namespace orv
