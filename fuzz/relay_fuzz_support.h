#pragma once
// What the relay's fuzz targets share: a random source that repeats itself
// for a given seed (so an input always meets the same ids and tokens) and
// one fixed key pair for the joins they make.

#include <cstdint>
#include <random>
#include <span>

#include "secure_random.h"
#include "wire/key_exchange.h"

namespace orv::fuzz {

class SeededRandom : public RandomSource {
 public:
  explicit SeededRandom(std::uint32_t seed) : engine_(seed) {}
  void Fill(std::span<std::uint8_t> out) override {
    for (std::uint8_t& b : out) b = static_cast<std::uint8_t>(engine_());
  }

 private:
  std::mt19937 engine_;
};

inline const KeyPair& FixedKeys() {
  static const KeyPair keys = [] {
    std::mt19937_64 random(1);
    return NewKeyPair(random);
  }();
  return keys;
}

}  // namespace orv::fuzz
