/*
 * Checks base64 against the standard vectors, a round trip of all 256 byte values with no line
 * breaks in the output, and the decoder's skipping of CR and LF and stopping at padding or any
 * character outside the alphabet.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

Bytes AsBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(Base64Test, EncodesAndDecodesTheStandardVectors) {
  const struct {
    const char* plain;
    const char* coded;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Encode(AsBytes(c.plain)), c.coded);
    EXPECT_EQ(Base64Decode(c.coded), AsBytes(c.plain));
  }
}

TEST(Base64Test, RoundTripsEveryByteValue) {
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  const std::string coded = Base64Encode(all);
  EXPECT_EQ(coded.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(Base64Decode(coded), all);
}

TEST(Base64Test, DecodingSkipsLineBreaksAndStopsAtPaddingOrForeignCharacters) {
  EXPECT_EQ(Base64Decode("Zm9v\r\nYmFy\nZm9v\r"), Base64Decode("Zm9vYmFyZm9v"));
  // Decoding ends at the first "=", so data after padding is ignored; "!" or a space ends it the
  // same way.
  EXPECT_EQ(Base64Decode("Zm8=Zm9v"), AsBytes("fo"));
  EXPECT_EQ(Base64Decode("Zm9v!Zm9v"), AsBytes("foo"));
  EXPECT_EQ(Base64Decode("Zm9v Zm9v"), AsBytes("foo"));
  EXPECT_EQ(Base64Decode("Z"), Bytes{});  // six bits make no byte
}

}  // namespace
}  // namespace orv
