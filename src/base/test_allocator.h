#pragma once
// Test support: the session tests' binary replaces the global allocation
// functions so that a test can make every allocation above a size fail on
// its own thread, as it would on a machine out of memory.

#include <cstddef>

namespace orv {

// While alive, allocations of more than `limit` bytes on this thread throw
// std::bad_alloc.
class FailAllocationsAbove {
 public:
  explicit FailAllocationsAbove(std::size_t limit);
  ~FailAllocationsAbove();
  FailAllocationsAbove(const FailAllocationsAbove&) = delete;
  FailAllocationsAbove& operator=(const FailAllocationsAbove&) = delete;

  // How many allocations were refused so far.
  static int Refused();

 private:
  std::size_t previous_;
};

}  // namespace orv
