/*
 * Checks both compressors through their shared layout of a little-endian length word before the
 * stream. It covers round trips over fixed inputs, streams exchanged with zlib's own compress and
 * uncompress, zlib coding from several threads at once, and refusal of damaged or mis-sized forms.
 * The growing bzip2 decompressor must give what the fixed one gives, and must stay within its 64
 * KiB first room when a short stream declares much.
 */
#include "wire/compression.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

namespace orv {
namespace {

// Seeded, so every run tests the same bytes; each mt19937 output is cut to its low byte.
Bytes Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// Long runs of one value with a little noise, as screen rows tend to be.
Bytes Rows(std::size_t size) {
  Bytes bytes = Noise(size, 3);
  for (std::size_t i = 0; i < size; ++i) {
    // 90 of every 97 bytes become i / 4000, a value that steps every 4,000 bytes, leaving 7 noise
    // bytes in each 97.
    if (i % 97 > 6) bytes[i] = static_cast<std::uint8_t>(i / 4000);
  }
  return bytes;
}

// Two inputs exceed the growing decompressor's 64 KiB first room, so it must enlarge; for 200,000
// bytes it goes 65,536, then 131,072, then 200,001.
const Bytes kInputs[] = {Bytes{42}, Rows(1000), Rows(200000), Noise(70000, 1)};

Bytes BlockCompressed(const Bytes& plain) {
  // BlockCompressBound makes the result always fit; a 0 return would leave the result empty.
  Bytes out(BlockCompressBound(plain.size()));
  out.resize(static_cast<std::size_t>(BlockCompress(plain, out)));
  return out;
}

Bytes ZlibCompressed(const Bytes& plain) {
  Bytes out;
  EXPECT_TRUE(ZlibCompress(plain, out));
  return out;
}

TEST(CompressionTest, ZlibRoundTripsBehindTheLengthWord) {
  for (const Bytes& plain : kInputs) {
    const Bytes packed = ZlibCompressed(plain);
    ASSERT_GT(packed.size(), 6u);
    EXPECT_EQ(LoadLe32(packed.data()), plain.size());
    EXPECT_EQ(packed[4], 0x78);  // zlib stream header
    Bytes unpacked;
    EXPECT_TRUE(ZlibDecompress(packed, plain.size(), unpacked));
    EXPECT_EQ(unpacked, plain);
  }
  // Starts non-empty to show that a refused call clears what was there.
  Bytes out{1};
  EXPECT_FALSE(ZlibCompress({}, out));
  EXPECT_TRUE(out.empty());
}

// Other participants read our streams with zlib's `uncompress`, and we read
// theirs, written by zlib's `compress` at any level (0 stores only).
TEST(CompressionTest, ZlibReadsOurStreamsAndWeReadZlibs) {
  for (const Bytes& plain : kInputs) {
    const Bytes packed = ZlibCompressed(plain);
    Bytes unpacked(plain.size());
    uLongf written = static_cast<uLongf>(unpacked.size());
    ASSERT_EQ(uncompress(unpacked.data(), &written, packed.data() + 4, static_cast<uLong>(packed.size() - 4)), Z_OK);
    EXPECT_EQ(written, plain.size());
    EXPECT_EQ(unpacked, plain);
    // Level 0 writes stored blocks only; levels 1, 6 and 9 cover fast, default and best
    // compression.
    for (const int level : {0, 1, 6, 9}) {
      Bytes theirs(4 + compressBound(static_cast<uLong>(plain.size())));
      uLongf size = static_cast<uLongf>(theirs.size() - 4);
      ASSERT_EQ(compress2(theirs.data() + 4, &size, plain.data(), static_cast<uLong>(plain.size()), level), Z_OK);
      theirs.resize(4 + size);
      // zlib writes after 4 spare bytes, and the length word is filled in last, as ZlibCompress
      // does.
      StoreLe32(theirs.data(), static_cast<std::uint32_t>(plain.size()));
      Bytes ours;
      EXPECT_TRUE(ZlibDecompress(theirs, plain.size(), ours)) << level;
      EXPECT_EQ(ours, plain) << level;
    }
  }
}

// Each thread codes with its own compressor state, so threads never wait
// for each other nor mix their data.
TEST(CompressionTest, ThreadsCompressAndExpandAtOnce) {
  std::vector<std::thread> threads;
  std::vector<int> good(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &good] {
      // Each thread has its own size and seed, so data crossed between threads would fail the
      // comparison.
      const Bytes plain = Noise(20000 + 1000 * static_cast<std::size_t>(t), static_cast<unsigned>(t));
      for (int round = 0; round < 20; ++round) {
        Bytes packed, unpacked;
        if (ZlibCompress(plain, packed) && ZlibDecompress(packed, plain.size(), unpacked) && unpacked == plain) {
          ++good[static_cast<std::size_t>(t)];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(good, std::vector<int>(4, 20));
}

TEST(CompressionTest, BlockCompressorRoundTripsWithBlockSizeTwo) {
  for (const Bytes& plain : kInputs) {
    const Bytes packed = BlockCompressed(plain);
    ASSERT_GT(packed.size(), 8u);
    EXPECT_EQ(LoadLe32(packed.data()), plain.size());
    // The bzip2 stream magic with block size 2, the size set by kBlockSize100k.
    EXPECT_EQ(std::string(packed.begin() + 4, packed.begin() + 8), "BZh2");
    Bytes unpacked(plain.size());
    EXPECT_EQ(BlockDecompress(packed, unpacked), static_cast<std::int32_t>(plain.size()));
    EXPECT_EQ(unpacked, plain);
  }
  // 40 bytes cannot hold 1,000 bytes of compressed noise, so 0 is returned.
  Bytes small(40);
  EXPECT_EQ(BlockCompress(Noise(1000, 2), small), 0);
  // Empty input still gives a length word of 0 followed by a bzip2 stream, and BlockDecompress
  // reports that as 0 bytes.
  const Bytes empty = BlockCompressed({});
  EXPECT_GT(empty.size(), 4u);
  Bytes out(10);
  EXPECT_EQ(BlockDecompress(empty, out), 0);
}

Bytes WithLengthWord(Bytes packed, std::int32_t length) {
  StoreLe32(packed.data(), static_cast<std::uint32_t>(length));
  return packed;
}

// Damaged inputs for a compressed form of 1,000 bytes, decompressed with a
// capacity of 2,000.
std::vector<Bytes> DamagedForms(const Bytes& packed) {
  // Five bytes short, so the stream cannot finish.
  Bytes truncated(packed.begin(), packed.end() - 5);
  Bytes flipped = packed;
  flipped[packed.size() / 2] ^= 0x55;
  // The forms are the lengths -1 (negative), 2001 (above the capacity of 2000), 1001 and 999 (one
  // off the true 1000) and 0, then the cut and flipped streams, then the length word alone, which
  // is not longer than 4 bytes.
  return {WithLengthWord(packed, -1),
          WithLengthWord(packed, 2001),
          WithLengthWord(packed, 1001),
          WithLengthWord(packed, 999),
          WithLengthWord(packed, 0),
          truncated,
          flipped,
          Bytes(packed.begin(), packed.begin() + 4)};
}

TEST(CompressionTest, ZlibDecompressRefusesLengthsThatDoNotMatch) {
  const Bytes plain = Rows(1000);
  for (const Bytes& bad : DamagedForms(ZlibCompressed(plain))) {
    Bytes out{1};
    EXPECT_FALSE(ZlibDecompress(bad, 2000, out)) << LoadLe32(bad.data());
    EXPECT_TRUE(out.empty());
  }
}

TEST(CompressionTest, BlockDecompressRefusesLengthsThatDoNotMatch) {
  const Bytes plain = Rows(1000);
  for (const Bytes& bad : DamagedForms(BlockCompressed(plain))) {
    Bytes out(2000);
    EXPECT_EQ(BlockDecompress(bad, out), 0) << LoadLe32(bad.data());
  }
  // One byte short of the declared 1,000, so it is refused before any decoding.
  Bytes too_small(999);
  EXPECT_EQ(BlockDecompress(BlockCompressed(plain), too_small), 0);
}

TEST(CompressionTest, GrowingBlockDecompressYieldsWhatTheFixedOneDoes) {
  for (const Bytes& plain : kInputs) {
    Bytes out{9};
    ASSERT_TRUE(BlockDecompressGrowing(BlockCompressed(plain), plain.size(), out)) << plain.size();
    EXPECT_EQ(out, plain);
  }
  const Bytes plain = Rows(1000);
  for (const Bytes& bad : DamagedForms(BlockCompressed(plain))) {
    Bytes out{1};
    EXPECT_FALSE(BlockDecompressGrowing(bad, 2000, out)) << LoadLe32(bad.data());
    EXPECT_TRUE(out.empty());
  }
  Bytes out;
  EXPECT_FALSE(BlockDecompressGrowing(BlockCompressed(plain), 999, out));
  // A few bytes that declare 100 MB are refused without that memory.
  Bytes cut = BlockCompressed(Rows(200000));
  StoreLe32(cut.data(), 100'000'000);
  cut.resize(40);
  // The loop starts at 64 KiB and stops once the input is used up and nothing more comes out, so
  // the buffer never grows toward the declared size.
  EXPECT_FALSE(BlockDecompressGrowing(cut, 100'000'000, out));
  EXPECT_LE(out.capacity(), 64u * 1024);
}

}  // namespace
}  // namespace orv
