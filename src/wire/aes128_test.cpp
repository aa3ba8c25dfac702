/*
 * Checks Aes128 against the standard's published examples. It encrypts and then decrypts in place
 * the two appendix vectors, and compares the key schedule read through ExpandedKeyBytes with the
 * standard's round keys. It also round-trips random keys and blocks from a fixed seed, so any
 * failure repeats on every run.
 */
#include "wire/aes128.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace orv {
namespace {

// Reads 32 hex digits two at a time into 16 bytes; a shorter string makes substr or stoul throw.
std::array<std::uint8_t, 16> Hex16(const std::string& hex) {
  std::array<std::uint8_t, 16> out{};
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  return out;
}

struct KnownAnswer {
  const char* key;
  const char* plain;
  const char* cipher;
};

// The standard's worked example (appendix B) and its AES-128 example vector
// (appendix C.1).
constexpr KnownAnswer kKnownAnswers[] = {
    {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
    {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
};

TEST(Aes128Test, EncryptsAndDecryptsTheStandardsVectors) {
  for (const KnownAnswer& v : kKnownAnswers) {
    const Aes128 aes(Hex16(v.key));
    const auto plain = Hex16(v.plain);
    const auto cipher = Hex16(v.cipher);
    std::array<std::uint8_t, 16> block{};
    aes.EncryptBlock(plain.data(), block.data());
    EXPECT_EQ(block, cipher) << v.key;
    aes.DecryptBlock(block.data(), block.data());  // in place
    EXPECT_EQ(block, plain) << v.key;
  }
}

TEST(Aes128Test, ExpandsTheKeyAsTheStandardsAppendixA1) {
  const Aes128 aes(Hex16("2b7e151628aed2a6abf7158809cf4f3c"));
  const auto w = aes.ExpandedKeyBytes();
  // Round r's key occupies bytes 16r to 16r + 15 of the schedule, which are words 4r to 4r + 3.
  const auto round_key = [&](int round) {
    std::array<std::uint8_t, 16> key{};
    std::copy_n(w.begin() + 16 * round, 16, key.begin());
    return key;
  };
  EXPECT_EQ(round_key(0), Hex16("2b7e151628aed2a6abf7158809cf4f3c"));
  EXPECT_EQ(round_key(1), Hex16("a0fafe1788542cb123a339392a6c7605"));
  EXPECT_EQ(round_key(2), Hex16("f2c295f27a96b9435935807a7359f67f"));
  EXPECT_EQ(round_key(10), Hex16("d014f9a8c9ee2589e13f0cc8b6630ca6"));
}

TEST(Aes128Test, DecryptUndoesEncryptForRandomKeysAndBlocks) {
  // The fixed seed 7 makes every trial reproducible.
  std::mt19937 random(7);
  for (int trial = 0; trial < 200; ++trial) {
    Aes128::Key key;
    std::array<std::uint8_t, 16> plain, block;
    for (auto& b : key) b = static_cast<std::uint8_t>(random());
    for (auto& b : plain) b = static_cast<std::uint8_t>(random());
    const Aes128 aes(key);
    aes.EncryptBlock(plain.data(), block.data());
    EXPECT_NE(block, plain);
    aes.DecryptBlock(block.data(), block.data());
    // ASSERT stops at the first failing trial and reports its number.
    ASSERT_EQ(block, plain) << "trial " << trial;
  }
}

}  // namespace
}  // namespace orv
