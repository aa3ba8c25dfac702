#include "wire/compression.h"

#include <bzlib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace orv {
namespace {

constexpr int kBlockSize100k = 2;
constexpr int kWorkFactor = 5;
constexpr std::size_t kLargestPlain = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
// zlib streams come from libdeflate: at its level 4 screen updates come out
// no larger than from zlib's `compress` (level 6) in under a third of the
// time, and they expand faster too (bench/screen_codec_bench).
constexpr int kDeflateLevel = 4;

// Made once and lent to one call at a time: making a compressor costs more
// than coding a small update, and neither kind may serve two threads at
// once. The pool keeps as many as were ever busy together. (Not thread_local:
// MinGW frees thread storage before such destructors run.)
template <typename Coder, void (*kFree)(Coder*)>
class CoderPool {
 public:
  struct Free {
    void operator()(Coder* coder) const { kFree(coder); }
  };
  using Owned = std::unique_ptr<Coder, Free>;

  // Holds a coder for one call and gives it back to the pool at its end.
  class Lease {
   public:
    Lease(CoderPool& pool, Owned coder) : pool_(pool), coder_(std::move(coder)) {}
    ~Lease() { pool_.GiveBack(std::move(coder_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Coder* get() const { return coder_.get(); }  // null when out of memory

   private:
    CoderPool& pool_;
    Owned coder_;
  };

  template <typename Make>
  Lease Borrow(Make make) {
    std::unique_lock hold(lock_);
    if (idle_.empty()) {
      hold.unlock();
      return Lease(*this, Owned(make()));
    }
    Owned coder = std::move(idle_.back());
    idle_.pop_back();
    return Lease(*this, std::move(coder));
  }

 private:
  void GiveBack(Owned coder) {
    if (!coder) return;
    std::lock_guard hold(lock_);
    idle_.push_back(std::move(coder));
  }

  std::mutex lock_;
  std::vector<Owned> idle_;
};

using CompressorPool = CoderPool<libdeflate_compressor, libdeflate_free_compressor>;
using DecompressorPool = CoderPool<libdeflate_decompressor, libdeflate_free_decompressor>;

CompressorPool& Compressors() {
  static CompressorPool pool;
  return pool;
}

DecompressorPool& Decompressors() {
  static DecompressorPool pool;
  return pool;
}

// The declared uncompressed length, when it is usable for a buffer of
// `capacity` bytes.
bool DeclaredLength(ByteView data, std::size_t capacity, std::size_t& length) {
  if (data.size() <= kCompressedLengthSize) return false;
  const auto declared = static_cast<std::int32_t>(LoadLe32(data.data()));
  if (declared < 0 || static_cast<std::size_t>(declared) > capacity) return false;
  length = static_cast<std::size_t>(declared);
  return true;
}

// bzip2's interface takes non-const pointers for its read-only input, and
// refuses a null one even for no bytes.
char* BzInput(ByteView data) {
  static char nothing = 0;
  return data.empty() ? &nothing : const_cast<char*>(reinterpret_cast<const char*>(data.data()));
}

}  // namespace

bool ZlibCompress(ByteView plain, Bytes& out, std::string* error_text) {
  out.clear();
  if (plain.empty() || plain.size() > kLargestPlain) return false;
  const CompressorPool::Lease lease = Compressors().Borrow([] { return libdeflate_alloc_compressor(kDeflateLevel); });
  libdeflate_compressor* compressor = lease.get();
  std::size_t written = 0;
  if (compressor) {
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor, plain.size());
    out.resize(kCompressedLengthSize + bound);
    written =
        libdeflate_zlib_compress(compressor, plain.data(), plain.size(), out.data() + kCompressedLengthSize, bound);
  }
  if (written == 0) {
    out.clear();
    // In zlib's numbers, which is what the error text has always carried.
    const int error = compressor ? Z_BUF_ERROR : Z_MEM_ERROR;
    if (error_text) *error_text = "Error compressing buffer. zLib err =" + std::to_string(error);
    return false;
  }
  StoreLe32(out.data(), static_cast<std::uint32_t>(plain.size()));
  out.resize(kCompressedLengthSize + written);
  return true;
}

bool ZlibDecompress(ByteView data, std::size_t capacity, Bytes& out) {
  out.clear();
  std::size_t length = 0;
  if (!DeclaredLength(data, capacity, length)) return false;
  const DecompressorPool::Lease lease = Decompressors().Borrow(libdeflate_alloc_decompressor);
  libdeflate_decompressor* decompressor = lease.get();
  if (!decompressor) return false;
  const ByteView stream = data.subspan(kCompressedLengthSize);
  out.resize(length);
  // Without an actual-size pointer the stream must expand to exactly
  // `length` bytes; its Adler-32 is checked too.
  if (libdeflate_zlib_decompress(decompressor, stream.data(), stream.size(), out.data(), length, nullptr) !=
      LIBDEFLATE_SUCCESS) {
    out.clear();
    return false;
  }
  return true;
}

std::size_t BlockCompressBound(std::size_t length) {
  // The library guarantees its output fits in 1% more than the input plus 600.
  return kCompressedLengthSize + length + length / 100 + 601;
}

std::int32_t BlockCompress(ByteView src, std::span<std::uint8_t> dst) {
  if (src.size() > kLargestPlain || dst.size() <= kCompressedLengthSize) return 0;
  const std::size_t room =
      std::min<std::size_t>(dst.size() - kCompressedLengthSize, kLargestPlain - kCompressedLengthSize);
  unsigned int written = static_cast<unsigned int>(room);
  const int result =
      BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(dst.data() + kCompressedLengthSize), &written, BzInput(src),
                               static_cast<unsigned int>(src.size()), kBlockSize100k, 0, kWorkFactor);
  if (result != BZ_OK) return 0;
  StoreLe32(dst.data(), static_cast<std::uint32_t>(src.size()));
  return static_cast<std::int32_t>(written + kCompressedLengthSize);
}

bool BlockDecompressGrowing(ByteView src, std::size_t capacity, Bytes& out) {
  out.clear();
  std::size_t length = 0;
  if (!DeclaredLength(src, capacity, length)) return false;
  const ByteView stream = src.subspan(kCompressedLengthSize);
  if (stream.size() > std::numeric_limits<unsigned int>::max()) return false;
  bz_stream bz{};
  if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) return false;
  bz.next_in = BzInput(stream);
  bz.avail_in = static_cast<unsigned int>(stream.size());
  // One byte of room beyond the declared length shows a stream that yields more.
  const std::size_t most = length + 1;
  constexpr std::size_t kFirstRoom = 64 * 1024;
  std::size_t produced = 0;
  int result = BZ_OK;
  while (result == BZ_OK) {
    if (produced == out.size()) {
      if (out.size() == most) break;
      out.resize(std::min(most, std::max(kFirstRoom, out.size() * 2)));
    }
    const std::size_t room = std::min<std::size_t>(out.size() - produced, std::numeric_limits<unsigned int>::max());
    bz.next_out = reinterpret_cast<char*>(out.data() + produced);
    bz.avail_out = static_cast<unsigned int>(room);
    const unsigned int in_before = bz.avail_in;
    result = BZ2_bzDecompress(&bz);
    produced += room - bz.avail_out;
    // No input left and nothing more coming out: the stream is cut short.
    if (result == BZ_OK && bz.avail_in == 0 && in_before == 0 && bz.avail_out == room) break;
  }
  BZ2_bzDecompressEnd(&bz);
  if (result != BZ_STREAM_END || produced != length) {
    out.clear();
    return false;
  }
  out.resize(produced);
  return true;
}

std::int32_t BlockDecompress(ByteView src, std::span<std::uint8_t> dst) {
  std::size_t length = 0;
  if (!DeclaredLength(src, dst.size(), length)) return 0;
  const ByteView stream = src.subspan(kCompressedLengthSize);
  if (stream.size() > std::numeric_limits<unsigned int>::max()) return 0;
  unsigned int written = static_cast<unsigned int>(length);
  const int result = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(dst.data()), &written, BzInput(stream),
                                                static_cast<unsigned int>(stream.size()), 0, 0);
  if (result != BZ_OK || written != length) return 0;
  return static_cast<std::int32_t>(length);
}

}  // namespace orv
