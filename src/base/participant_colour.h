#pragma once
// The colour that marks a participant wherever names are shown in colour
// (the showing side's view monitor, the chat's names): one of eleven by the
// participant id, so that the same person has the same colour everywhere.
#include <cstdint>

namespace orv {

struct ParticipantColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const ParticipantColour&) const = default;
};

// By id modulo 11; a negative id (whose remainder is negative) gets cyan.
constexpr ParticipantColour ParticipantColourOf(std::int32_t id) {
  constexpr ParticipantColour kColours[] = {
      {128, 0, 0}, {0, 128, 0}, {0, 0, 128}, {128, 128, 0}, {128, 0, 128}, {0, 128, 128},
      {250, 0, 0}, {0, 250, 0}, {0, 0, 255}, {250, 250, 0}, {250, 0, 250},
  };
  const std::int32_t remainder = id % 11;
  if (remainder < 0) return {0, 250, 250};
  return kColours[remainder];
}

}  // namespace orv
