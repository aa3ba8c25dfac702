/*
 * Replaces the global allocation functions with malloc/free, refusing any request larger than the
 * calling thread's current limit. FailAllocationsAbove sets that limit for its lifetime and
 * restores the previous one when it ends, so scopes can nest. The throwing forms turn a refusal
 * into std::bad_alloc, and the nothrow forms return null.
 */
#include "base/test_allocator.h"

#include <cstdlib>
#include <limits>
#include <new>

namespace {

// Per thread, so a limit set on one thread never affects another; the maximum means no limit.
thread_local std::size_t fail_above = std::numeric_limits<std::size_t>::max();
// Per thread as well, so Refused() counts only the calling thread's refusals.
thread_local int refused = 0;

void* Allocate(std::size_t size) {
  if (size > fail_above) {
    ++refused;
    return nullptr;
  }
  // A zero-byte request asks malloc for 1 byte, so that a null result always means failure.
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

namespace orv {

FailAllocationsAbove::FailAllocationsAbove(std::size_t limit) : previous_(fail_above) { fail_above = limit; }
FailAllocationsAbove::~FailAllocationsAbove() { fail_above = previous_; }
int FailAllocationsAbove::Refused() { return refused; }

}  // namespace orv

// Every form the standard library and the tests use, so that each block is
// freed by the allocator that made it.
void* operator new(std::size_t size) {
  void* p = Allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
// Every form of new allocates with malloc, so every form of delete frees with free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
