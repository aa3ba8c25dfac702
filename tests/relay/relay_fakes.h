#pragma once
// A clock that moves only when told, and a seeded random source, for the
// relay's logic tests.

#include <cstdint>
#include <random>

#include "relay_clock.h"
#include "secure_random.h"

namespace orv::test {

class FakeClock : public RelayClock {
 public:
  std::uint64_t NowMs() override { return now_ms; }
  TimeOfDay LocalTime() override { return {13, 14, 15}; }
  std::uint64_t now_ms = 1000000;
};

class SeededRandom : public RandomSource {
 public:
  explicit SeededRandom(std::uint64_t seed = 1) : engine_(seed) {}
  void Fill(std::span<std::uint8_t> out) override {
    for (std::uint8_t& b : out) b = static_cast<std::uint8_t>(engine_());
  }

 private:
  std::mt19937_64 engine_;
};

}  // namespace orv::test
