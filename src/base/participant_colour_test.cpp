/*
 * Checks ParticipantColourOf for each of the eleven ids, for wrap-around past 10, and for negative
 * ids.
 */
#include "base/participant_colour.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

// The C++ remainder keeps the sign: -11 gives 0 and the first colour, while -12 gives -1 and cyan.
TEST(ParticipantColour, ElevenColoursByIdAndCyanBelowZero) {
  struct Case {
    std::int32_t id;
    ParticipantColour colour;
  } const cases[] = {
      {0, {128, 0, 0}},    {1, {0, 128, 0}},     {2, {0, 0, 128}},  {3, {128, 128, 0}},  {4, {128, 0, 128}},
      {5, {0, 128, 128}},  {6, {250, 0, 0}},     {7, {0, 250, 0}},  {8, {0, 0, 255}},    {9, {250, 250, 0}},
      {10, {250, 0, 250}}, {11, {128, 0, 0}},    {19, {0, 0, 255}}, {64, {250, 250, 0}}, {-1, {0, 250, 250}},
      {-11, {128, 0, 0}},  {-12, {0, 250, 250}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParticipantColourOf(c.id), c.colour) << c.id;
}

}  // namespace
}  // namespace orv
