/*
 * Tests the payload coding: sizes and round trips over a range of lengths, a known block for the
 * empty payload, the rejection of malformed input, the effect of an installed key and the
 * process-wide helpers.
 */
#include "wire/payload_coding.h"

#include <gtest/gtest.h>

#include <numeric>

namespace orv {
namespace {

Bytes Sequence(std::size_t size) {
  Bytes bytes(size);
  // The values run 1, 2, 3 and wrap from 255 to 0, so even the 50,000-byte case is filled
  // throughout.
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{1});
  return bytes;
}

// A 16-byte coded block whose (plain) length word is `length`.
Bytes BlockWithLengthWord(std::int32_t length) {
  Bytes block(16, 0xAB);
  StoreLe32(block.data(), static_cast<std::uint32_t>(length));
  // It is encrypted under the same default key that a fresh PayloadCodec starts with, so Decode
  // sees exactly this length word.
  Aes128(Aes128::Key{}).EncryptBlock(block.data(), block.data());
  return block;
}

TEST(PayloadCodingTest, CodedSizeIsLengthWordPlusDataRoundedUpTo16) {
  const struct {
    std::size_t plain, coded;
  } cases[] = {{0, 16}, {12, 16}, {13, 32}, {28, 32}, {29, 48}, {50000, 50016}};
  PayloadCodec codec;
  for (const auto& c : cases) {
    const Bytes plain = Sequence(c.plain);
    const Bytes coded = codec.Encode(plain);
    EXPECT_EQ(coded.size(), c.coded) << c.plain;
    EXPECT_EQ(codec.Decode(coded), plain) << c.plain;
  }
}

TEST(PayloadCodingTest, EmptyPayloadIsTheZeroBlockUnderTheZeroKey) {
  // Length word 0 and 12 zero bytes: the all-zero block, whose encryption
  // under the all-zero key is a well-known value.
  const Bytes expected = {0x66, 0xe9, 0x4b, 0xd4, 0xef, 0x8a, 0x2c, 0x3b,
                          0x88, 0x4c, 0xfa, 0x59, 0xca, 0x34, 0x2b, 0x2e};
  PayloadCodec codec;
  EXPECT_FALSE(codec.KeyInstalled());
  EXPECT_EQ(codec.Encode({}), expected);
}

TEST(PayloadCodingTest, MalformedInputDecodesToEmpty) {
  PayloadCodec codec;
  const Bytes good = codec.Encode(Sequence(20));
  EXPECT_TRUE(codec.Decode({}).empty());
  // 15 bytes here and 17 bytes below are not whole blocks.
  EXPECT_TRUE(codec.Decode(ByteView(good).first(15)).empty());
  Bytes seventeen = good;
  seventeen.resize(17);
  EXPECT_TRUE(codec.Decode(seventeen).empty());
  // One block carries 12 bytes after the length word, so 12 is accepted, 13 overruns and -1 is
  // negative.
  EXPECT_EQ(codec.Decode(BlockWithLengthWord(12)).size(), 12u);
  EXPECT_TRUE(codec.Decode(BlockWithLengthWord(13)).empty());
  EXPECT_TRUE(codec.Decode(BlockWithLengthWord(-1)).empty());
}

TEST(PayloadCodingTest, InstalledKeyReplacesTheZeroKey) {
  PayloadCodec zero, keyed;
  PayloadCodec::Key key{};
  key[15] = 1;
  keyed.SetSessionKey(key);
  EXPECT_TRUE(keyed.KeyInstalled());
  const Bytes plain = Sequence(40);
  const Bytes coded = keyed.Encode(plain);
  EXPECT_NE(coded, zero.Encode(plain));
  // A codec holding the other key does not get the plain bytes back.
  EXPECT_NE(zero.Decode(coded), plain);
  EXPECT_EQ(keyed.Decode(coded), plain);
}

TEST(PayloadCodingTest, ProcessFunctionsUseTheSessionCodec) {
  const Bytes plain = Sequence(100);
  // Both calls go through the same process codec, so the results match whatever key it holds.
  EXPECT_EQ(EncodePayload(plain), SessionCodec().Encode(plain));
  EXPECT_EQ(DecodePayload(EncodePayload(plain)), plain);
}

}  // namespace
}  // namespace orv
