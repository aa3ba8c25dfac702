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
#include "wire/compression.h"
#include "wire/key_exchange.h"
#include "wire/payload_coding.h"
#include "screen/row_coder.h"
#include "screen/screen_encoder.h"
#include "screen/synthetic_screen.h"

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

// Screen seeds: real encoder output over the synthetic screen.
class Collect : public orv::ScreenMessageSink {
 public:
  bool SendScreenMessage(orv::ByteView message) override {
    messages.emplace_back(message.begin(), message.end());
    return true;
  }
  std::vector<Bytes> messages;
};

void Append(Bytes& out, std::uint8_t sender, const Bytes& message) {
  if (message.size() > 0xFFFF) return;
  orv::LeWriter writer(out);
  writer.U8(sender);
  writer.U16(static_cast<std::uint16_t>(message.size()));
  writer.Raw(message);
}

// A session of one screen: ScreenInfo, then the updates of a few steps.
Bytes ReceiveSeed(int width, int height, int depth, std::int64_t throughput, int steps) {
  constexpr std::int32_t kOwner = 1;
  orv::SyntheticScreen screen(width, height, static_cast<std::uint32_t>(depth + width));
  orv::ScreenEncoder encoder(kOwner, width, height, orv::BuiltInPalette(std::array<std::uint32_t, orv::kSystemColourSlots>{}));
  orv::ScreenInfo info;
  info.owner = kOwner;
  info.width = static_cast<std::int16_t>(width);
  info.height = static_cast<std::int16_t>(height);
  info.depth = depth;
  Bytes seed;
  Append(seed, kOwner, orv::SerializeScreenInfo(info));
  orv::DirtyList dirty(width, height, 0, 0);
  dirty.MarkWholeScreen();
  for (int step = 0; step <= steps; ++step) {
    Collect sink;
    encoder.EncodePass(screen.Frame(), dirty.TakeBands(), depth, throughput, sink);
    for (const Bytes& message : sink.messages) Append(seed, kOwner, message);
    for (const orv::ScreenRect& rect : screen.Step()) dirty.Add(rect);
  }
  Append(seed, kOwner, orv::SerializeScreenClosed(kOwner));
  return seed;
}

std::vector<Bytes> ReceiveSeeds() {
  Bytes damaged = ReceiveSeed(40, 30, 8, 0, 2);
  damaged[damaged.size() / 2] ^= 0x5A;
  return {ReceiveSeed(40, 30, 4, 0, 3), ReceiveSeed(40, 30, 8, 1 << 20, 3), ReceiveSeed(37, 21, 16, 0, 3),
          ReceiveSeed(120, 16, 8, 0, 1), damaged};
}

// Blocks of the row coder from real frames: [width][height][selector][block].
std::vector<Bytes> DecodeSeeds() {
  std::vector<Bytes> seeds;
  const int depths[3] = {4, 8, 16};
  for (int selector = 0; selector < 3; ++selector) {
    const int depth = depths[selector];
    constexpr int kWidth = 33, kHeight = 17;
    orv::SyntheticScreen screen(kWidth, kHeight, 11);
    orv::ScreenEncoder encoder(1, kWidth, kHeight, orv::BuiltInPalette(std::array<std::uint32_t, orv::kSystemColourSlots>{}));
    const orv::DibImage black(kWidth, kHeight, depth);
    Collect sink;
    const orv::ScreenRect whole{0, 0, kWidth - 1, kHeight - 1};
    encoder.EncodePass(screen.Frame(), std::span(&whole, 1), depth, 0, sink);
    const orv::DibImage& image = encoder.Current(depth);
    const int columns = static_cast<int>(orv::ValuesPerRow(kWidth, depth));
    const orv::CodeBand band{0, 0, columns - 1, kHeight - 1, image.stride};
    Bytes block(static_cast<std::size_t>(orv::EncodeRowsBound(band, depth == 16 ? 2 : 1)));
    const std::int32_t n = depth == 16 ? orv::EncodeRows16(image.bits, black.bits, band, block)
                                       : orv::EncodeRows(image.bits, black.bits, band, block);
    block.resize(static_cast<std::size_t>(n));
    orv::FinishBlockHeader(block, depth, 1, n - orv::kBlockHeaderSize);
    Bytes seed;
    orv::LeWriter writer(seed);
    writer.U16(kWidth - 1);
    writer.U16(kHeight - 1);
    writer.U8(static_cast<std::uint8_t>(selector));
    writer.Raw(block);
    seeds.push_back(seed);
  }
  Bytes shifted = seeds[1];
  shifted[5 + 4] = 16;  // y0 past the image
  seeds.push_back(shifted);
  return seeds;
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
  Write(top / "screen_receive", ReceiveSeeds());
  Write(top / "decode_rows", DecodeSeeds());
  return 0;
}
