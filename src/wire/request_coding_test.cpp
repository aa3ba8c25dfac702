/*
 * Checks EncodeRequest and DecodeAnswer from the outside. It covers which requests pass through
 * unchanged, how a coded request is laid out, where the 16-bit length word and the answer length
 * make encoding refuse, and that an answer decodes as one payload.
 */
#include "wire/request_coding.h"

#include <gtest/gtest.h>

#include "wire/payload_coding.h"

namespace orv {
namespace {

// Fills the request with the byte pattern i * 7, wrapping at 256, so that any moved or lost byte
// shows. It then writes the code little-endian over the first two bytes.
Bytes Request(std::int16_t code, std::size_t size) {
  Bytes request(size);
  for (std::size_t i = 0; i < size; ++i) request[i] = static_cast<std::uint8_t>(i * 7);
  StoreLe16(request.data(), static_cast<std::uint16_t>(code));
  return request;
}

TEST(RequestCodingTest, ExemptCodesAndShortRequestsTravelUnchanged) {
  const struct {
    std::int16_t code;
    std::size_t size;
  } cases[] = {{0, 40}, {1, 40}, {2, 56}, {10, 40}, {16, 92}, {17, 84}, {20, 40}, {21, 40}, {11, 16}, {45, 2}};
  for (const auto& c : cases) {
    const Bytes request = Request(c.code, c.size);
    const auto sent = EncodeRequest(request, 72);
    ASSERT_TRUE(sent) << c.code;
    EXPECT_FALSE(sent->coded) << c.code;
    EXPECT_EQ(sent->bytes, request) << c.code;
    EXPECT_EQ(sent->answer_length, 72) << c.code;
  }
}

TEST(RequestCodingTest, CodedRequestKeepsHeaderNegatesCodeAndCarriesTotalLength) {
  // A 56-byte request is the 16-byte header plus a 40-byte body, so it is above the 16-byte limit,
  // and code 11 is not exempt.
  const Bytes request = Request(11, 56);
  const auto sent = EncodeRequest(request, 72);
  ASSERT_TRUE(sent);
  EXPECT_TRUE(sent->coded);
  ASSERT_EQ(sent->bytes.size(), 64u);  // 16 + coded 40 bytes (4 + 40 -> 48)
  EXPECT_EQ(static_cast<std::int16_t>(LoadLe16(sent->bytes.data())), -11);
  EXPECT_EQ(LoadLe16(sent->bytes.data() + 2), 64);
  EXPECT_TRUE(std::equal(request.begin() + 4, request.begin() + 16, sent->bytes.begin() + 4));
  EXPECT_EQ(DecodePayload(ByteView(sent->bytes).subspan(16)), Bytes(request.begin() + 16, request.end()));
  EXPECT_EQ(sent->answer_length, 80);  // 72 + 4 rounded up to 16
}

// 70000 bytes cannot fit the 16-bit length word at all. A body of 65500 codes to 65504 bytes,
// 65520 in total; a body of 65501 codes to 65520, and the header's 16 more make 65536, one past
// what the word holds.
TEST(RequestCodingTest, RefusesWhatTheLengthWordsCannotHold) {
  EXPECT_FALSE(EncodeRequest(Request(11, 70000), 72));
  EXPECT_FALSE(EncodeRequest(Request(11, 56), -1));
  EXPECT_FALSE(EncodeRequest(Request(11, 56), 2147483647));
  EXPECT_TRUE(EncodeRequest(Request(11, 65516), 72));   // 16 + 65504 = 65520
  EXPECT_FALSE(EncodeRequest(Request(11, 65517), 72));  // 16 + 65520 = 65536
}

TEST(RequestCodingTest, AnswerIsOneCodedPayload) {
  const Bytes answer = Request(0, 72);
  EXPECT_EQ(DecodeAnswer(EncodePayload(answer)), answer);
  // 71 zero bytes count as malformed, and malformed input decodes to nothing rather than failing.
  EXPECT_TRUE(DecodeAnswer(Bytes(71, 0)).empty());
}

}  // namespace
}  // namespace orv
