#pragma once
// Coding of requests on the relay's request channel. A request starts with a
// 16-bit operation code. Most requests longer than their 16-byte header
// travel coded: the header is kept with the code negated and the 16-bit word
// at offset 2 set to the coded request's total length, and the bytes after
// the header are replaced by EncodePayload of them. The answer to a coded
// request is one coded payload. Stateless apart from the session key.

#include <cstdint>
#include <optional>

#include "base/byte_io.h"

namespace orv {

class PayloadCodec;

inline constexpr std::size_t kRequestHeaderSize = 16;

struct RelayRequest {
  Bytes bytes;                     // what to send (its size is the send length)
  std::int32_t answer_length = 0;  // the answer length to expect
  bool coded = false;              // the answer goes through DecodeAnswer
};

// Requests with code 0, 1, 2, 10, 16, 17, 20 or 21, and requests of 16 bytes
// or fewer, come back unchanged. Nothing (nullopt) when a coded request would
// not fit its 16-bit length word or the answer length is negative or too large
// to round up.
std::optional<RelayRequest> EncodeRequest(ByteView request, std::int32_t answer_length);
// The same with a given codec (a process may hold several participants).
std::optional<RelayRequest> EncodeRequest(const PayloadCodec& codec, ByteView request, std::int32_t answer_length);

// DecodePayload of the whole answer: empty when malformed.
Bytes DecodeAnswer(ByteView answer);
Bytes DecodeAnswer(const PayloadCodec& codec, ByteView answer);

}  // namespace orv
