/*
 * Checks the key exchange from its arithmetic up to the codec: ModPow against exact results, the
 * packed-decimal output of PublicEncrypt, the digit reading of PrivateDecrypt, the refusal of
 * unusable keys, the ranges and self-test of generated pairs, and a full trip in which
 * ServerKeyBlob plays the relay. Fixed seeds give the same pairs on every run.
 */
#include "wire/key_exchange.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orv {
namespace {

TEST(KeyExchangeTest, ModPowMatchesExactArithmeticOnSmallNumbers) {
  const struct {
    double base, exponent, modulus, result;
  } cases[] = {{4, 13, 497, 445}, {2, 10, 1000, 24}, {7, 0, 13, 1}, {0, 5, 13, 0}, {255, 65537, 3233, 865}};
  for (const auto& c : cases) EXPECT_EQ(ModPow(c.base, c.exponent, c.modulus), c.result) << c.base;
  EXPECT_TRUE(std::isnan(ModPow(2, 1e300, 13)));  // no endless count-down
}

TEST(KeyExchangeTest, PublicEncryptWritesPackedDecimalFourBytesPerByte) {
  // e = 1 leaves every byte as it is, so the packing shows directly.
  EXPECT_EQ(PublicEncrypt(Bytes{200, 7}, 1, 99999999), (Bytes{0, 0, 0x02, 0x00, 0, 0, 0, 0x07}));
  // Sixteen bytes at four bytes each give the 64 that the relay sends.
  EXPECT_EQ(PublicEncrypt(Bytes(16, 9), 17, 3233).size(), 64u);
  EXPECT_TRUE(PublicEncrypt({}, 17, 3233).empty());
}

TEST(KeyExchangeTest, PrivateDecryptReadsDecimalDigitsUpToTheFirstHexLetter) {
  // 12345678 mod 1000 = 678, whose low byte is 166; "00001A00" reads as 1.
  EXPECT_EQ(PrivateDecrypt(Bytes{0x12, 0x34, 0x56, 0x78}, 1, 1000), Bytes{166});
  EXPECT_EQ(PrivateDecrypt(Bytes{0x00, 0x00, 0x1A, 0x00}, 1, 1000), Bytes{1});
  // The six bytes hold one whole group, 00 00 00 42, which reads as the digits 00000042.
  EXPECT_EQ(PrivateDecrypt(Bytes{0, 0, 0, 0x42, 0x99, 0x99}, 1, 1000), Bytes{42});  // partial group ignored
  EXPECT_TRUE(PrivateDecrypt({}, 1, 1000).empty());
}

TEST(KeyExchangeTest, UnusableKeysGiveEmptyResults) {
  const Bytes four = {0, 0, 0, 1};
  const struct {
    double exponent, modulus;
  } cases[] = {{1, 0}, {1, 1}, {1, 1e8}, {1, 2.5}, {-1, 1000}, {0.5, 1000}, {NAN, 1000}, {1, INFINITY}};
  for (const auto& c : cases) {
    EXPECT_TRUE(PublicEncrypt(four, c.exponent, c.modulus).empty()) << c.exponent << " " << c.modulus;
    EXPECT_TRUE(PrivateDecrypt(four, c.exponent, c.modulus).empty()) << c.exponent << " " << c.modulus;
  }
}

TEST(KeyExchangeTest, GeneratedPairsHaveTheirRangesAndPassTheSelfTest) {
  std::mt19937_64 random(1);
  for (int i = 0; i < 5; ++i) {
    const KeyPair pair = NewKeyPair(random);
    EXPECT_GE(pair.e, 10000000);
    EXPECT_GT(pair.d, 10000000);
    // 3170² = 10,048,900 and 9999² = 99,980,001, so every n checked here has eight decimal digits
    // and fits the packed form.
    EXPECT_GE(pair.n, 3170.0 * 3170.0);
    EXPECT_LE(pair.n, 9999.0 * 9999.0);
    EXPECT_TRUE(KeyPairSelfTest(pair));
  }
  // 3233 = 61 × 53, and 17 × 2753 = 46,801 leaves remainder 1 on division by 3120 = 60 × 52; 17 ×
  // 2752 leaves 3104, so the round trip fails.
  EXPECT_FALSE(KeyPairSelfTest(KeyPair{17, 2752, 3233}));  // d is off by one
  EXPECT_TRUE(KeyPairSelfTest(KeyPair{17, 2753, 3233}));
}

// The relay's side: encrypt a 16-byte key with the client's public part.
Bytes ServerKeyBlob(const Bytes& public_key, const PayloadCodec::Key& key) {
  LeReader reader(public_key);
  double e = 0, n = 0;
  EXPECT_TRUE(reader.F64(e) && reader.F64(n));
  return PublicEncrypt(key, e, n);
}

TEST(KeyExchangeTest, KeyTravelsFromServerToTheCodec) {
  PayloadCodec codec, reference;
  SessionKeyExchange exchange(codec, 42);
  const Bytes public_key = exchange.GenerateKeyPair();
  ASSERT_EQ(public_key.size(), kPublicKeySize);
  PayloadCodec::Key key;
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0xF0 + i);
  const Bytes blob = ServerKeyBlob(public_key, key);
  ASSERT_EQ(blob.size(), 64u);

  ASSERT_TRUE(exchange.InstallSessionKeyFromServer(blob));
  EXPECT_TRUE(codec.KeyInstalled());
  reference.SetSessionKey(key);
  const Bytes plain = {1, 2, 3};
  EXPECT_EQ(codec.Encode(plain), reference.Encode(plain));
}

TEST(KeyExchangeTest, BlobThatIsNotSixteenBytesLeavesThePreviousKey) {
  PayloadCodec codec, zero;
  SessionKeyExchange exchange(codec, 43);
  EXPECT_FALSE(exchange.InstallSessionKeyFromServer(Bytes(64, 0)));  // no pair yet
  const Bytes blob = ServerKeyBlob(exchange.GenerateKeyPair(), PayloadCodec::Key{1, 2, 3});
  // 0 bytes decode to nothing, 60 bytes to 15 and 68 bytes to 17; none of these is the 16 that the
  // install needs.
  for (const std::size_t size : {std::size_t{0}, std::size_t{60}, std::size_t{68}}) {
    Bytes cut = blob;
    cut.resize(size, 0);
    EXPECT_FALSE(exchange.InstallSessionKeyFromServer(cut)) << size;
  }
  // The codec still codes like a fresh one, so the failed installs changed nothing.
  EXPECT_FALSE(codec.KeyInstalled());
  EXPECT_EQ(codec.Encode(Bytes{5}), zero.Encode(Bytes{5}));
}

}  // namespace
}  // namespace orv
