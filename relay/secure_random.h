#pragma once
// Where the relay's secrets come from (session keys, second session numbers,
// session numbers). Injected so that tests can be deterministic.

#include <cstdint>
#include <span>

namespace orv {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Fills `out` completely. Thread-safe.
  virtual void Fill(std::span<std::uint8_t> out) = 0;
};

// The operating system's secure random source (getrandom). A failure of
// that source ends the process: the relay never hands out a weak key.
class SystemRandom : public RandomSource {
 public:
  void Fill(std::span<std::uint8_t> out) override;
};

}  // namespace orv
