#pragma once
// A seeded random source and a fixed time of day, for the relay's tests.

#include <cstdint>
#include <random>

#include "relay_clock.h"
#include "secure_random.h"

namespace orv::test {

class SeededRandom : public RandomSource {
 public:
  explicit SeededRandom(std::uint64_t seed = 1) : engine_(seed) {}
  void Fill(std::span<std::uint8_t> out) override {
    for (std::uint8_t& b : out) b = static_cast<std::uint8_t>(engine_());
  }

 private:
  std::mt19937_64 engine_;
};

inline TimeOfDay FixedTimeOfDay() { return {13, 14, 15}; }

}  // namespace orv::test
