/*
 * Tests the frame header code with small literal inputs: the checksum's word sums and wrap-around,
 * the exact 26 bytes of a header and reading them back, control frames and the kind mapping,
 * cutting messages at 50,000 bytes, the 1,000-fragment limit, and the magic search with its kept
 * tail. Text views a string's characters as bytes.
 */
#include "wire/protocol_frame.h"

#include <gtest/gtest.h>

#include <string_view>

namespace orv {
namespace {

ByteView Text(std::string_view text) { return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}; }

TEST(ProtocolFrameTest, ChecksumSumsWholeLittleEndianWords) {
  const struct {
    std::string_view payload;
    std::uint32_t sum;
  } cases[] = {{"", 0},
               {"abc", 0},
               {"abcd", 0x64636261},
               {"abcdefgh", 0xCCCAC8C6},
               {"abcdefghi", 0xCCCAC8C6},
               {std::string_view("\xff\xff\xff\xff\x02\x00\x00\x00", 8), 1}};  // wraps modulo 2^32
  // "abcdefgh" sums 0x64636261 + 0x68676665 = 0xCCCAC8C6 with no carries, and the trailing "i"
  // does not count. 0xFFFFFFFF + 2 wraps to 1.
  for (const auto& c : cases) EXPECT_EQ(PayloadChecksum(Text(c.payload)), c.sum) << c.payload;
}

TEST(ProtocolFrameTest, HeaderLayoutIsTwentySixLittleEndianBytes) {
  ProtocolFrame frame;
  frame.kind = 3;
  frame.sequence = 0x04030201;
  frame.sender = 7;
  frame.target = 255;
  frame.checksum = 0xDDCCBBAA;
  frame.length = 50000;
  frame.type = 1024;
  frame.index = 2;
  frame.count = -1;
  Bytes out;
  AppendFrameHeader(frame, out);
  // 50,000 is 0xC350, written 50 C3 00 00; type 1024 is 00 04; and count -1 is FF FF.
  const Bytes expected = {'D',  'I',  'D',  'A',  'Z',  3, 1, 2, 3, 4, 7, 255,  0xAA,
                          0xBB, 0xCC, 0xDD, 0x50, 0xC3, 0, 0, 0, 4, 2, 0, 0xFF, 0xFF};
  EXPECT_EQ(out, expected);
  ProtocolFrame back;
  ASSERT_TRUE(ReadFrameHeader(out, back));
  EXPECT_EQ(back.sequence, frame.sequence);
  EXPECT_EQ(back.checksum, frame.checksum);
  EXPECT_EQ(back.length, 50000);
  EXPECT_EQ(back.type, 1024);
  EXPECT_EQ(back.count, -1);
  // 25 bytes are one byte short of a header.
  EXPECT_FALSE(ReadFrameHeader(ByteView(out).first(25), back));
  out[0] = 'X';
  EXPECT_FALSE(ReadFrameHeader(out, back));
}

TEST(ProtocolFrameTest, ControlFramesAreZeroAfterTheTarget) {
  const Bytes ack = BuildControlFrame(FrameKind::kAck, 77, 3, 9);
  ASSERT_EQ(ack.size(), kProtocolFrameSize);
  ProtocolFrame header;
  ASSERT_TRUE(ReadFrameHeader(ack, header));
  EXPECT_EQ(KindOnReceipt(header.kind), FrameKind::kAck);
  EXPECT_EQ(header.sequence, 77u);
  EXPECT_EQ(header.sender, 3);
  EXPECT_EQ(header.target, 9);
  // Bytes 12 to 25 hold checksum, length, type, index and count.
  for (std::size_t i = 12; i < kProtocolFrameSize; ++i) EXPECT_EQ(ack[i], 0) << i;
  EXPECT_EQ(KindOnReceipt(0), FrameKind::kData);
  EXPECT_EQ(KindOnReceipt(2), FrameKind::kResendRequest);
  EXPECT_EQ(KindOnReceipt(200), FrameKind::kData);
}

TEST(ProtocolFrameTest, MessagesAreCutIntoFiftyThousandBytePieces) {
  const struct {
    std::size_t coded;
    std::vector<std::int32_t> lengths;
  } cases[] = {{16, {16}}, {50000, {50000}}, {50001, {50000, 1}}, {100000, {50000, 50000}}};
  for (const auto& c : cases) {
    Bytes coded(c.coded);
    // The bytes depend on their position, so pieces that were shifted or out of order would not
    // join back into coded.
    for (std::size_t i = 0; i < coded.size(); ++i) coded[i] = static_cast<std::uint8_t>(i * 7);
    // The target here is 0, which goes out as 255.
    const std::vector<Bytes> fragments = CutIntoFragments(coded, 2, 5, 0);
    ASSERT_EQ(fragments.size(), c.lengths.size()) << c.coded;
    Bytes joined;
    for (std::size_t i = 0; i < fragments.size(); ++i) {
      ProtocolFrame header;
      ASSERT_TRUE(ReadFrameHeader(fragments[i], header));
      EXPECT_EQ(header.length, c.lengths[i]);
      EXPECT_EQ(header.index, static_cast<std::int16_t>(i));
      EXPECT_EQ(header.count, static_cast<std::int16_t>(fragments.size()));
      EXPECT_EQ(header.target, kTargetEveryone);  // target 0 means everyone
      EXPECT_EQ(header.sender, 5);
      EXPECT_EQ(header.type, 2);
      const ByteView payload = ByteView(fragments[i]).subspan(kProtocolFrameSize);
      EXPECT_EQ(header.checksum, PayloadChecksum(payload));
      joined.insert(joined.end(), payload.begin(), payload.end());
    }
    EXPECT_EQ(joined, coded);
  }
}

TEST(ProtocolFrameTest, MoreThanAThousandFragmentsAreRefused) {
  EXPECT_EQ(FragmentCount(0), 0u);
  // 50,000,000 / 50,000 is exactly 1,000, the most allowed; one more byte needs a 1,001st frame.
  EXPECT_EQ(FragmentCount(50'000'000), 1000u);
  EXPECT_EQ(FragmentCount(50'000'001), 1001u);
  const Bytes too_long(50'000'001);
  EXPECT_TRUE(CutIntoFragments(too_long, 2, 1, 0).empty());
  EXPECT_TRUE(CutIntoFragments({}, 2, 1, 0).empty());
  EXPECT_EQ(AddressedTarget(0), kTargetEveryone);
  EXPECT_EQ(AddressedTarget(4), 4);
}

TEST(ProtocolFrameTest, MagicSearchAndTheTailWorthKeeping) {
  EXPECT_EQ(FindFrameMagic(Text("xxDIDAZyy")), 2u);
  // The D at 0 starts "DIDAD", which is a miss, so the search moves on to the D at 4.
  EXPECT_EQ(FindFrameMagic(Text("DIDADIDAZ")), 4u);
  // Four bytes cannot hold the five-byte magic, so the result is the size.
  EXPECT_EQ(FindFrameMagic(Text("DIDA")), 4u);
  const struct {
    std::string_view bytes;
    std::size_t keep;
  } tails[] = {{"garbage", 0}, {"xxD", 1}, {"xxDI", 2}, {"xDIDA", 4}, {"DIDAx", 0}, {"", 0}, {"DID", 3}};
  for (const auto& t : tails) EXPECT_EQ(MagicPrefixAtEnd(Text(t.bytes)), t.keep) << t.bytes;
}

}  // namespace
}  // namespace orv
