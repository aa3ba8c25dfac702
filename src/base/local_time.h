#pragma once
// A local calendar date and time of day, as log entries and file names show
// them, and the clock that reads it.

namespace orv {

struct LocalDateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The local time now (the platform file defines it).
LocalDateTime LocalNow();

}  // namespace orv
