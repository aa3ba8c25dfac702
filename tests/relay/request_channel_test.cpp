/*
 * Tests for request sizing, tunnel targets and RequestChannel. MeasureRequest is given request
 * prefixes and must say whether the request is complete, needs more bytes, or is invalid, with the
 * total size once it is known. ParseTunnelTarget decodes "/req?" targets. The fixture builds a
 * SessionRegistry on a manual clock and seeded random source and a RequestChannel holding the
 * version "2.40" and one server value; Create makes a session whose creator's identity and session
 * key later tests reuse.
 */
#include "request_channel.h"

#include <gtest/gtest.h>

#include "base/base64.h"
#include "relay_fakes.h"
#include "relay_test_client.h"
#include "wire/payload_coding.h"
#include "wire/request_coding.h"

namespace orv {
namespace {

// Each case pairs a prefix with its expected state and total; two bytes give no total yet, while a
// four-byte join prefix already knows its 92 bytes.
TEST(MeasureRequestTest, SizesEveryKindOfRequest) {
  SendFramesHeader send{{1, 2, 3}, 100};
  BoardUploadRequest up{{1, 2, 3}, "a", 10, 0, 10};
  Bytes coded(32, 0);
  // A first little-endian 16-bit value of -11 marks a coded request, and the second gives its
  // total, so 32 of 64 bytes still needs more.
  StoreLe16(coded.data(), static_cast<std::uint16_t>(-11));
  StoreLe16(coded.data() + 2, 64);
  struct Case {
    Bytes prefix;
    RequestSize state;
    std::size_t total;
  };
  const Case cases[] = {
      {{0, 0}, RequestSize::kNeedMore, 0},
      {BuildPrepareRequest(), RequestSize::kComplete, 4},
      {BuildVersionRequest(1), RequestSize::kComplete, 8},
      {BuildJoinRequest({}), RequestSize::kComplete, 92},
      {Bytes{2, 0, 0, 0}, RequestSize::kNeedMore, 92},
      {BuildHeaderRequest(SessionOp::kWaitEvent, {}), RequestSize::kComplete, 16},
      {BuildSendFramesHeader(send), RequestSize::kNeedMore, 120},
      {BuildBoardUploadRequest(up), RequestSize::kNeedMore, 102},
      {coded, RequestSize::kNeedMore, 64},
      {Bytes{99, 0, 0, 0}, RequestSize::kInvalid, 0},        // unknown code
      {Bytes{0xFE, 0xFF, 64, 0}, RequestSize::kInvalid, 0},  // -2: never coded
  };
  for (const Case& c : cases) {
    const Measured m = MeasureRequest(c.prefix);
    // On failure the first byte of the prefix names the case.
    EXPECT_EQ(m.state, c.state) << int(c.prefix[0]);
    EXPECT_EQ(m.total, c.total) << int(c.prefix[0]);
  }
}

// Sizes that would make the channel wait for too much or a negative amount must be refused at
// once, before any body bytes are read.
TEST(MeasureRequestTest, RefusesSizesOverTheirCaps) {
  SendFramesHeader send{{}, static_cast<std::int32_t>(kMaxBatchBytes + 1)};
  EXPECT_EQ(MeasureRequest(BuildSendFramesHeader(send)).state, RequestSize::kInvalid);
  send.length = -1;
  EXPECT_EQ(MeasureRequest(BuildSendFramesHeader(send)).state, RequestSize::kInvalid);
  BoardUploadRequest up{{}, "a", 10, 0, 7001};
  EXPECT_EQ(MeasureRequest(BuildBoardUploadRequest(up)).state, RequestSize::kInvalid);
  for (std::uint16_t total : {0, 16, 40, 528, 0xFFFF}) {  // too short, not whole blocks, too long
    Bytes coded(4, 0);
    StoreLe16(coded.data(), static_cast<std::uint16_t>(-45));
    StoreLe16(coded.data() + 2, total);
    EXPECT_EQ(MeasureRequest(coded).state, RequestSize::kInvalid) << total;
  }
}

TEST(TunnelTargetTest, DecodesTheRequestAndRefusesOtherTargets) {
  const Bytes request = BuildVersionRequest(12345);
  // The numeric suffix after the colon is optional, but when present it must be all digits.
  EXPECT_EQ(ParseTunnelTarget("/req?" + Base64Encode(request) + ":123456"), request);
  EXPECT_EQ(ParseTunnelTarget("/req?" + Base64Encode(request)), request);
  EXPECT_FALSE(ParseTunnelTarget("/req?"));
  EXPECT_FALSE(ParseTunnelTarget("/other?" + Base64Encode(request) + ":1"));
  EXPECT_FALSE(ParseTunnelTarget("/req?" + Base64Encode(request) + ":12x"));
}

class RequestChannelTest : public ::testing::Test {
 protected:
  RequestChannelTest()
      : registry_({}, clock_, random_, nullptr, nullptr), channel_(registry_, {"2.40", {{"rect", "1,2,3,4"}}}) {}

  test::TestMember Create() {
    test::TestMember m;
    // Session number 0 with a create request makes a new session; seed 7 fixes the key pair, and
    // the answer must decrypt to a 16-byte key.
    const ChannelOutcome out = channel_.Handle(BuildCreateRequest(test::MakeJoinRequest(m, 0, "m", "", 7)));
    EXPECT_TRUE(test::AcceptJoinAnswer(out.answer, m));
    return m;
  }

  ManualClock clock_;
  test::SeededRandom random_;
  SessionRegistry registry_;
  RequestChannel channel_;
};

TEST_F(RequestChannelTest, CodedRequestsAreDecodedAndAnsweredCoded) {
  test::TestMember m = Create();
  PayloadCodec::Key key;
  std::copy(m.session_key.begin(), m.session_key.end(), key.begin());
  SessionCodec().SetSessionKey(key);  // the client's own request coder
  const Bytes plain = BuildServerValueRequest({m.identity, "rect"});
  const std::optional<RelayRequest> coded = EncodeRequest(plain, kTextAnswerSize);
  ASSERT_TRUE(coded && coded->coded);
  const ChannelOutcome out = channel_.Handle(coded->bytes);
  // The coded answer has exactly the length the encoder announced, which a tunnelled client relies
  // on to know how much to read.
  ASSERT_EQ(out.answer.size(), static_cast<std::size_t>(coded->answer_length));
  TextAnswer text;
  ASSERT_TRUE(ParseTextAnswer(DecodeAnswer(out.answer), text));
  EXPECT_TRUE(text.header.success);
  EXPECT_EQ(text.text, "1,2,3,4");
}

TEST_F(RequestChannelTest, RequestsWithoutATokenMustComeCoded) {
  test::TestMember m = Create();
  AnswerHeader h;
  // A set-password request sent plain is refused with this error text rather than carried out.
  ASSERT_TRUE(ParseAnswerHeader(channel_.Handle(BuildSetPasswordRequest({m.identity, "x"})).answer, h));
  EXPECT_FALSE(h.success);
  EXPECT_EQ(h.error, "request must be coded");
}

TEST_F(RequestChannelTest, ACodedRequestUnderTheWrongKeyGetsNoUsableAnswer) {
  test::TestMember m = Create();
  // The client codes under a key other than the one the join delivered.
  SessionCodec().SetSessionKey(PayloadCodec::Key{});
  const std::optional<RelayRequest> coded = EncodeRequest(BuildSetPasswordRequest({m.identity, "x"}), 72);
  const ChannelOutcome out = channel_.Handle(coded->bytes);
  // The channel still answers with 80 bytes for a requested 72, but the client cannot decode them.
  EXPECT_EQ(out.answer.size(), 80u);
  EXPECT_TRUE(DecodeAnswer(out.answer).empty());  // coded under the real key
}

TEST_F(RequestChannelTest, HeldRequestsAndTheVersionQuery) {
  test::TestMember m = Create();
  // Wait-event and read-frames requests are not answered here; the kind tells the caller to hold
  // the connection or start a stream.
  EXPECT_EQ(channel_.Handle(BuildHeaderRequest(SessionOp::kWaitEvent, m.identity)).kind,
            ChannelOutcome::Kind::kWaitEvent);
  EXPECT_EQ(channel_.Handle(BuildHeaderRequest(SessionOp::kReadFrames, m.identity)).kind,
            ChannelOutcome::Kind::kStream);
  SessionIdentity stranger = m.identity;
  // Changing one number of the identity makes it unknown to the registry, so the read is rejected.
  stranger.second_number += 1;
  EXPECT_EQ(channel_.Handle(BuildHeaderRequest(SessionOp::kReadFrames, stranger)).kind, ChannelOutcome::Kind::kReject);
  TextAnswer version;
  ASSERT_TRUE(ParseTextAnswer(channel_.Handle(BuildVersionRequest(1)).answer, version));
  EXPECT_EQ(version.text, "2.40");
  // An event answer has the fixed size whatever its state.
  EXPECT_EQ(RequestChannel::EventAnswer({PollState::kEmpty, 0, {}}, true).size(), kEventAnswerSize);
  EventAnswer ended;
  // A gone session with a false flag yields an answer whose header reports failure.
  ASSERT_TRUE(ParseEventAnswer(RequestChannel::EventAnswer({PollState::kGone, 0, {}}, false), ended));
  EXPECT_FALSE(ended.header.success);
}

}  // namespace
}  // namespace orv
