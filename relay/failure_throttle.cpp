/*
 * Tracks recent failures for each key and computes how long that key must wait before its next
 * attempt. The table of entries is bounded, and an entry expires after lockout_ms without
 * activity.
 */
#include "failure_throttle.h"

#include <algorithm>

namespace orv {

// An entry idle for lockout_ms or more is erased and treated as absent, so its failure count
// starts again after a quiet lockout period.
FailureThrottle::Entry* FailureThrottle::Live(const std::string& key, std::int64_t now_ms) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  if (now_ms - it->second.last_ms >= limits_.lockout_ms) {
    entries_.erase(it);
    return nullptr;
  }
  return &it->second;
}

FailureThrottle::Entry& FailureThrottle::Touch(const std::string& key, std::int64_t now_ms) {
  if (Entry* e = Live(key, now_ms)) return *e;
  // When the table is full, the entry with the oldest last_ms is evicted to make room for the new
  // key.
  if (entries_.size() >= limits_.max_keys && !entries_.empty()) {
    auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                   [](const auto& a, const auto& b) { return a.second.last_ms < b.second.last_ms; });
    entries_.erase(oldest);
  }
  Entry& e = entries_[key];
  e.last_ms = now_ms;
  return e;
}

std::int64_t FailureThrottle::WaitMs(const std::string& key, std::int64_t now_ms) {
  const Entry* e = Live(key, now_ms);
  if (e == nullptr || e->failures < limits_.free_failures) return 0;
  std::int64_t wait = limits_.lockout_ms;
  // Below lockout_failures, the wait doubles from first_wait_ms once for each failure past
  // free_failures, capped at max_wait_ms. For example, free 3, first 1000 and failures 5 give 4000
  // ms. At lockout_failures the wait is the whole lockout_ms.
  if (e->failures < limits_.lockout_failures) {
    wait = limits_.first_wait_ms;
    for (std::uint32_t i = limits_.free_failures; i < e->failures && wait < limits_.max_wait_ms; ++i) wait *= 2;
    wait = std::min(wait, limits_.max_wait_ms);
  }
  // The wait counts from the last failure and is never negative.
  return std::max<std::int64_t>(0, e->last_ms + wait - now_ms);
}

bool FailureThrottle::Fail(const std::string& key, std::int64_t now_ms) {
  Entry& e = Touch(key, now_ms);
  // Failures stop growing at lockout_failures. Fail therefore returns true for every failure once
  // the lockout count is reached, not only for the first.
  if (e.failures < limits_.lockout_failures) ++e.failures;
  e.last_ms = now_ms;
  return e.failures == limits_.lockout_failures;
}

bool FailureThrottle::FirstReport(const std::string& key, std::int64_t now_ms) {
  // Returns true once per lifetime of an entry. After the entry expires or is evicted, the next
  // call returns true again.
  Entry& e = Touch(key, now_ms);
  const bool first = !e.reported;
  e.reported = true;
  return first;
}

std::uint32_t FailureThrottle::Failures(const std::string& key, std::int64_t now_ms) {
  const Entry* e = Live(key, now_ms);
  return e ? e->failures : 0;
}

}  // namespace orv
