#pragma once
// Counts failed attempts per key (a source address, a session number) and
// says how long the key must wait before its next attempt: the first few
// failures are free, each further one doubles the wait up to a cap, and
// after many a key is locked out for a while. A key's count is forgotten
// once it has been quiet for the lock-out time. Bounded: past `max_keys`
// the key whose last failure is oldest is dropped. Transport-free and not
// thread-safe (the session registry locks around it); time comes in as
// milliseconds of the caller's clock.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace orv {

struct ThrottleLimits {
  std::uint32_t free_failures = 5;       // failures before any wait
  std::int64_t first_wait_ms = 1000;     // the wait after the first failure past the free ones
  std::int64_t max_wait_ms = 60000;      // waits double up to this
  std::uint32_t lockout_failures = 20;   // failures that lock the key out
  std::int64_t lockout_ms = 15 * 60000;  // how long a lock-out lasts; also how long a count is kept
  std::size_t max_keys = 16384;
};

class FailureThrottle {
 public:
  explicit FailureThrottle(const ThrottleLimits& limits) : limits_(limits) {}

  // Milliseconds until `key` may try again; 0 when it may now.
  [[nodiscard]] std::int64_t WaitMs(const std::string& key, std::int64_t now_ms);
  // Records a failure of `key`. True when this failure is the one that
  // locks the key out.
  bool Fail(const std::string& key, std::int64_t now_ms);
  // A success clears the key's count.
  void Succeed(const std::string& key) { entries_.erase(key); }
  // Marks the key as reported once; true the first time (per kept count).
  bool FirstReport(const std::string& key, std::int64_t now_ms);
  [[nodiscard]] std::uint32_t Failures(const std::string& key, std::int64_t now_ms);
  [[nodiscard]] std::size_t Keys() const { return entries_.size(); }

 private:
  struct Entry {
    std::uint32_t failures = 0;
    std::int64_t last_ms = 0;
    bool reported = false;
  };
  Entry* Live(const std::string& key, std::int64_t now_ms);
  Entry& Touch(const std::string& key, std::int64_t now_ms);

  const ThrottleLimits limits_;
  std::map<std::string, Entry> entries_;
};

}  // namespace orv
