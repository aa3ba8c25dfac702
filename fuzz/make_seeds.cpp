// Writes the seed corpora of the fuzz targets: a few valid inputs of each
// format and a few with the faults the decoders must refuse.
// Usage: fuzz_seeds <corpus directory>   (creates <dir>/<target>/seed_NN)

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/base64.h"
#include "protocol/compression.h"
#include "protocol/key_exchange.h"
#include "protocol/payload_coding.h"

namespace {

using orv::Bytes;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Flat runs with a little noise, like screen rows.
Bytes Rows(std::size_t size) {
  std::mt19937 random(5);
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = i % 61 < 5 ? static_cast<std::uint8_t>(random()) : 0x40;
  return bytes;
}

Bytes WithLengthWord(Bytes packed, std::uint32_t length) {
  if (packed.size() >= 4) orv::StoreLe32(packed.data(), length);
  return packed;
}

void Write(const std::filesystem::path& dir, const std::vector<Bytes>& seeds) {
  std::filesystem::create_directories(dir);
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "seed_%02zu", i);
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
  }
}

std::vector<Bytes> PayloadSeeds() {
  const orv::PayloadCodec codec;
  Bytes too_long = codec.Encode(Bytes(12, 1));
  too_long.resize(15);
  return {codec.Encode({}), codec.Encode(Bytes(12, 7)), codec.Encode(Bytes(13, 7)), codec.Encode(Rows(300)),
          too_long, Bytes(16, 0xFF)};
}

std::vector<Bytes> ZlibSeeds() {
  Bytes small, rows;
  orv::ZlibCompress(Text("hello, hello, hello"), small);
  orv::ZlibCompress(Rows(2000), rows);
  return {small, rows, WithLengthWord(rows, 1999), WithLengthWord(rows, 0xFFFFFFFF), Bytes{0, 0, 0, 0, 0x78}};
}

Bytes BlockPacked(const Bytes& plain) {
  Bytes out(orv::BlockCompressBound(plain.size()));
  out.resize(static_cast<std::size_t>(orv::BlockCompress(plain, out)));
  return out;
}

std::vector<Bytes> BlockSeeds() {
  const Bytes rows = BlockPacked(Rows(2000));
  return {BlockPacked(Text("hello, hello, hello")), rows, BlockPacked({}), WithLengthWord(rows, 2001),
          WithLengthWord(rows, 0x80000000)};
}

std::vector<Bytes> DecryptSeeds() {
  std::mt19937_64 random(1);
  const orv::KeyPair pair = orv::NewKeyPair(random);
  Bytes keyed;
  orv::LeWriter writer(keyed);
  writer.F64(pair.d);
  writer.F64(pair.n);
  writer.Raw(orv::PublicEncrypt(Bytes(16, 0x5A), pair.e, pair.n));
  Bytes odd_digits = keyed;
  odd_digits.back() = 0xAB;
  return {keyed, odd_digits, Bytes{0x12, 0x34, 0x56, 0x78}, Bytes(20, 0xFF)};
}

std::vector<Bytes> Base64Seeds() {
  return {Text(orv::Base64Encode(Rows(100))), Text("Zm9v\r\nYmFy\r\n"), Text("Zm8="), Text("Zm9v!Zm9v"), Text("Z")};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <corpus directory>\n");
    return 2;
  }
  const std::filesystem::path top(argv[1]);
  Write(top / "payload_decode", PayloadSeeds());
  Write(top / "zlib_decompress", ZlibSeeds());
  Write(top / "block_decompress", BlockSeeds());
  Write(top / "private_decrypt", DecryptSeeds());
  Write(top / "base64_decode", Base64Seeds());
  return 0;
}
