/*
 * Packs byte buffers into frames made of a little-endian 32-bit uncompressed length followed by a
 * zlib or bzip2 stream, and unpacks such frames into buffers of known size. Compression stores the
 * length prefix only after the library succeeds. Decompression accepts the prefix only after
 * DeclaredLength checks it against the caller's capacity, and then requires the library to produce
 * exactly that many bytes. The zlib pair works on growable Bytes; the block pair writes into
 * caller-provided spans and reports sizes as int32, with 0 meaning failure.
 */
#include "protocol/compression.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <limits>

namespace orv {
namespace {

constexpr int kBlockSize100k = 2;
constexpr int kWorkFactor = 5;
constexpr std::size_t kLargestPlain = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

// The declared uncompressed length, when it is usable for a buffer of
// `capacity` bytes.
bool DeclaredLength(ByteView data, std::size_t capacity, std::size_t& length) {
  // At least one stream byte must follow the prefix.
  if (data.size() <= kCompressedLengthSize) return false;
  // The prefix is read as signed, so a stored value with the top bit set comes out negative and is
  // refused below; a length above INT32_MAX never reaches the capacity test.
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
  // Empty input is refused without error text. The upper limit keeps the stored length a
  // non-negative int32, which DeclaredLength requires when the frame is read back.
  if (plain.empty() || plain.size() > kLargestPlain) return false;
  // compressBound gives zlib's worst-case output size. `written` goes in as the available room and
  // comes back as the number of bytes actually produced.
  uLongf written = compressBound(static_cast<uLong>(plain.size()));
  out.resize(kCompressedLengthSize + written);
  const int result = compress(out.data() + kCompressedLengthSize, &written, plain.data(),
                              static_cast<uLong>(plain.size()));
  if (result != Z_OK) {
    out.clear();
    if (error_text) *error_text = "Error compressing buffer. zLib err =" + std::to_string(result);
    return false;
  }
  // The prefix is written only after compression succeeds, and the buffer is then cut down to the
  // prefix plus the real output.
  StoreLe32(out.data(), static_cast<std::uint32_t>(plain.size()));
  out.resize(kCompressedLengthSize + written);
  return true;
}

bool ZlibDecompress(ByteView data, std::size_t capacity, Bytes& out) {
  out.clear();
  std::size_t length = 0;
  if (!DeclaredLength(data, capacity, length)) return false;
  const ByteView stream = data.subspan(kCompressedLengthSize);
  // uLong may be narrower than size_t, so a larger stream could not be passed to zlib without
  // truncation.
  if (stream.size() > std::numeric_limits<uLong>::max()) return false;
  // The output is sized to the declared length up front. A stream that inflates to more bytes
  // makes uncompress fail, and one that inflates to fewer fails the length check, so `out` is left
  // empty in both cases.
  out.resize(length);
  uLongf written = static_cast<uLongf>(length);
  const int result = uncompress(out.data(), &written, stream.data(), static_cast<uLong>(stream.size()));
  if (result != Z_OK || written != length) {
    out.clear();
    return false;
  }
  return true;
}

// Example: 10000 bytes give the prefix plus 10000 + 100 + 601 = 10701 bytes.
std::size_t BlockCompressBound(std::size_t length) {
  // The library guarantees its output fits in 1% more than the input plus 600.
  return kCompressedLengthSize + length + length / 100 + 601;
}

std::int32_t BlockCompress(ByteView src, std::span<std::uint8_t> dst) {
  // Returns 0 when the input is too large for the int32 prefix or when dst has no room past the
  // prefix.
  if (src.size() > kLargestPlain || dst.size() <= kCompressedLengthSize) return 0;
  // Capping the room keeps written plus the prefix within int32, so the return value cannot
  // overflow.
  const std::size_t room =
      std::min<std::size_t>(dst.size() - kCompressedLengthSize, kLargestPlain - kCompressedLengthSize);
  unsigned int written = static_cast<unsigned int>(room);
  const int result = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(dst.data() + kCompressedLengthSize),
                                              &written, BzInput(src), static_cast<unsigned int>(src.size()),
                                              kBlockSize100k, 0, kWorkFactor);
  // A dst too small for the output makes bzip2 return BZ_OUTBUF_FULL, which also ends here as 0.
  if (result != BZ_OK) return 0;
  StoreLe32(dst.data(), static_cast<std::uint32_t>(src.size()));
  // The result includes the prefix, so it is the frame's full size in dst.
  return static_cast<std::int32_t>(written + kCompressedLengthSize);
}

std::int32_t BlockDecompress(ByteView src, std::span<std::uint8_t> dst) {
  std::size_t length = 0;
  // dst's size is the capacity. A declared length beyond it, or a frame with no stream bytes,
  // yields 0.
  if (!DeclaredLength(src, dst.size(), length)) return 0;
  const ByteView stream = src.subspan(kCompressedLengthSize);
  if (stream.size() > std::numeric_limits<unsigned int>::max()) return 0;
  // Only the declared length is offered as room, so bzip2 never writes past it even when dst is
  // larger.
  unsigned int written = static_cast<unsigned int>(length);
  const int result = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(dst.data()), &written, BzInput(stream),
                                                static_cast<unsigned int>(stream.size()), 0, 0);
  // A frame that declares and yields 0 bytes also returns 0, the same value as a failure.
  if (result != BZ_OK || written != length) return 0;
  return static_cast<std::int32_t>(length);
}

}  // namespace orv
