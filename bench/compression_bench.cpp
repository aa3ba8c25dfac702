// The two compressors on screen-like data: rows of a synthetic 1024 x 768
// desktop in 16-bit colour (flat background, windows with title bars and
// lines of text-like glyph noise). Argument: the number of rows compressed
// together, from a 64-row band to the whole screen.

#include <benchmark/benchmark.h>

#include <random>

#include "wire/compression.h"

namespace orv {
namespace {

// A pixel's byte offset is (y * kWidth + x) * kBytesPerPixel, so one row is 2,048 bytes and the
// whole screen is 1,572,864.
constexpr int kWidth = 1024, kHeight = 768, kBytesPerPixel = 2;

// Half-open rectangle: Fill and Text include left and top but stop before right and bottom.
struct Window {
  int left, top, right, bottom;
};

// Stores colour little-endian into every pixel of the area. There is no bounds check, so the area
// must lie inside the 1024 x 768 image.
void Fill(Bytes& image, const Window& area, std::uint16_t colour) {
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) StoreLe16(&image[(y * kWidth + x) * kBytesPerPixel], colour);
  }
}

// Lines of 7 x 12 glyph cells with random strokes, words split by blanks.
void Text(Bytes& image, const Window& area, std::mt19937& random) {
  // A text line takes 16 rows and its 12-row cell starts 4 rows in. Lines stop once a full cell no
  // longer fits above area.bottom.
  for (int line = area.top + 4; line + 12 <= area.bottom; line += 16) {
    for (int cell = area.left + 4; cell + 7 <= area.right; cell += 7) {
      // About one cell in six is left blank, and the blank splits words.
      if (random() % 6 == 0) continue;
      // Strokes cover rows 2..10 and columns 0..5 of the 7-wide cell, so column 6 and the outer
      // rows separate glyphs.
      for (int y = line + 2; y < line + 11; ++y) {
        for (int x = cell; x < cell + 6; ++x) {
          if (random() % 10 < 3) StoreLe16(&image[(y * kWidth + x) * kBytesPerPixel], 0x0000);
        }
      }
    }
  }
}

// Built once, on first use, from a fixed seed, so every benchmark and every run compresses the
// same pixels.
const Bytes& Desktop() {
  static const Bytes image = [] {
    Bytes pixels(kWidth * kHeight * kBytesPerPixel);
    std::mt19937 random(11);
    Fill(pixels, {0, 0, kWidth, kHeight}, 0x0410);  // teal background
    // Windows are painted in order, so later ones cover earlier ones where they overlap.
    for (const Window& w : {Window{40, 30, 620, 500}, Window{300, 220, 980, 700}, Window{700, 40, 1000, 200}}) {
      Fill(pixels, w, 0xC618);                                                 // grey frame
      Fill(pixels, {w.left + 3, w.top + 3, w.right - 3, w.top + 22}, 0x001F);  // title bar
      const Window client{w.left + 3, w.top + 25, w.right - 3, w.bottom - 3};
      Fill(pixels, client, 0xFFFF);
      // The generator is shared across windows, so each window's text depends on the windows drawn
      // before it.
      Text(pixels, client, random);
    }
    Fill(pixels, {0, kHeight - 28, kWidth, kHeight}, 0xC618);  // task bar
    return pixels;
  }();
  return image;
}

ByteView Band(int rows) {
  // A partial band starts at row 200, so it crosses windows and text instead of the top margin.
  // For 64 rows: offset 200 * 2048 = 409,600 bytes, length 131,072.
  const int top = rows >= kHeight ? 0 : 200;
  return ByteView(Desktop()).subspan(top * kWidth * kBytesPerPixel, rows * kWidth * kBytesPerPixel);
}

void Report(benchmark::State& state, ByteView plain, std::size_t packed) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
  // Throughput counts uncompressed bytes. The ratio is packed / plain, so 13,107 packed bytes from
  // a 131,072-byte band reports 0.1.
  state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(plain.size());
}

void BM_ZlibCompress(benchmark::State& state) {
  const ByteView plain = Band(static_cast<int>(state.range(0)));
  Bytes packed;
  for (auto _ : state) benchmark::DoNotOptimize(ZlibCompress(plain, packed));
  Report(state, plain, packed.size());
}

void BM_ZlibDecompress(benchmark::State& state) {
  const ByteView plain = Band(static_cast<int>(state.range(0)));
  Bytes packed, unpacked;
  // Compressed once, outside the timed loop, so only decompression is measured.
  ZlibCompress(plain, packed);
  for (auto _ : state) benchmark::DoNotOptimize(ZlibDecompress(packed, plain.size(), unpacked));
  Report(state, plain, packed.size());
}

void BM_BlockCompress(benchmark::State& state) {
  const ByteView plain = Band(static_cast<int>(state.range(0)));
  // Sized to the bound, so compression always has room.
  Bytes packed(BlockCompressBound(plain.size()));
  std::int32_t size = 0;
  for (auto _ : state) benchmark::DoNotOptimize(size = BlockCompress(plain, packed));
  Report(state, plain, static_cast<std::size_t>(size));
}

void BM_BlockDecompress(benchmark::State& state) {
  const ByteView plain = Band(static_cast<int>(state.range(0)));
  Bytes packed(BlockCompressBound(plain.size()));
  // Trimmed to the returned size, so decompression sees only the compressed bytes.
  packed.resize(static_cast<std::size_t>(BlockCompress(plain, packed)));
  Bytes unpacked(plain.size());
  for (auto _ : state) benchmark::DoNotOptimize(BlockDecompress(packed, unpacked));
  Report(state, plain, packed.size());
}

// Each benchmark runs on a 64-row band and on the whole 768-row screen.
BENCHMARK(BM_ZlibCompress)->Arg(64)->Arg(kHeight);
BENCHMARK(BM_ZlibDecompress)->Arg(64)->Arg(kHeight);
BENCHMARK(BM_BlockCompress)->Arg(64)->Arg(kHeight);
BENCHMARK(BM_BlockDecompress)->Arg(64)->Arg(kHeight);

}  // namespace
}  // namespace orv
