#pragma once
// The two compressors of screen, cursor and file data. Both write the same
// layout: a 4-byte little-endian length of the uncompressed data, then the
// compressor's own output (a zlib stream, or a block-sorting stream with
// block size 2 and work factor 5). Both ends of a session use the same ones.
//
// Decompression never trusts the length word: it must be 0 or more, fit the
// caller's capacity, and be exactly what the data expands to.
//
// Thread-safe: the calls share no state (each compresses into its caller's
// buffer), so they need no lock and any thread may call them at once.

#include <cstdint>
#include <span>
#include <string>

#include "base/byte_io.h"

namespace orv {

inline constexpr std::size_t kCompressedLengthSize = 4;

// Compresses non-empty `plain` into `out` (replacing its contents; a buffer
// kept by the caller is reused without reallocating). False with `out` empty
// for empty input or a zlib error; for the latter `error_text`, if given,
// receives "Error compressing buffer. zLib err =" and the error number.
bool ZlibCompress(ByteView plain, Bytes& out, std::string* error_text = nullptr);

// Expands `data` (longer than 4 bytes) into `out`. False, with `out` empty,
// when the declared length is negative or above `capacity`, or the stream is
// damaged or does not expand to exactly the declared length.
bool ZlibDecompress(ByteView data, std::size_t capacity, Bytes& out);

// The size `dst` must have for BlockCompress of `length` bytes always to fit.
std::size_t BlockCompressBound(std::size_t length);

// Writes the length word and the compressed stream into `dst`; returns the
// bytes written (compressed size + 4), or 0 when it does not fit `dst`.
std::int32_t BlockCompress(ByteView src, std::span<std::uint8_t> dst);

// Expands `src` into `dst`; returns the bytes written, or 0 when `src` is
// damaged, shorter than 5 bytes, or its declared length is negative, above
// dst.size() or not what the stream expands to. (An empty original also
// gives 0: either way there is nothing to apply.)
std::int32_t BlockDecompress(ByteView src, std::span<std::uint8_t> dst);

// The same into `out`, which grows only as the stream yields bytes instead
// of being sized to the declared length first, so a short stream that
// declares much costs little. False, with `out` empty, where BlockDecompress
// gives 0 for a fault (declared length negative or above `capacity`, a
// damaged stream, a length other than declared); true with `out` empty for
// an empty original. Memory that cannot be had throws std::bad_alloc.
bool BlockDecompressGrowing(ByteView src, std::size_t capacity, Bytes& out);

}  // namespace orv
