/*
 * Prepares a request for the relay. Requests with no body after the header, or with a code in
 * kUncodedCodes, go out unchanged. Any other request keeps its header, has its body coded by
 * PayloadCodec, its code negated and its length field rewritten. The expected answer length is
 * raised to the coded size, and DecodeAnswer turns the answer back into plain bytes.
 */
#include "wire/request_coding.h"

#include <limits>

#include "wire/payload_coding.h"

namespace orv {
namespace {

constexpr std::int16_t kUncodedCodes[] = {0, 1, 2, 10, 16, 17, 20, 21};
constexpr std::size_t kTotalLengthOffset = 2;

bool TravelsUncoded(ByteView request) {
  // With nothing after the header, there is no body to code.
  if (request.size() <= kRequestHeaderSize) return true;
  const auto code = static_cast<std::int16_t>(LoadLe16(request.data()));
  for (const std::int16_t uncoded : kUncodedCodes) {
    if (code == uncoded) return true;
  }
  return false;
}

}  // namespace

std::optional<RelayRequest> EncodeRequest(const PayloadCodec& codec, ByteView request, std::int32_t answer_length) {
  if (TravelsUncoded(request)) return RelayRequest{Bytes(request.begin(), request.end()), answer_length, false};

  const std::size_t total = kRequestHeaderSize + CodedPayloadSize(request.size() - kRequestHeaderSize);
  // The 4 length bytes and up to 15 padding bytes add at most 19, so the coded size of any answer
  // up to this limit stays within int32.
  const std::int32_t largest_answer = std::numeric_limits<std::int32_t>::max() - 19;
  // The total length field at offset 2 is 16 bits wide, so a coded request over 65,535 bytes is
  // refused.
  if (total > std::numeric_limits<std::uint16_t>::max() || answer_length < 0 || answer_length > largest_answer) {
    return std::nullopt;
  }
  const Bytes tail = codec.Encode(request.subspan(kRequestHeaderSize));
  RelayRequest coded;
  coded.bytes.assign(request.begin(), request.begin() + kRequestHeaderSize);
  coded.bytes.insert(coded.bytes.end(), tail.begin(), tail.end());
  const auto code = static_cast<std::int16_t>(LoadLe16(request.data()));
  // A negated code marks the request as coded: code 5 goes out as -5, which is 0xFFFB.
  StoreLe16(coded.bytes.data(), static_cast<std::uint16_t>(-static_cast<std::int32_t>(code)));
  StoreLe16(coded.bytes.data() + kTotalLengthOffset, static_cast<std::uint16_t>(coded.bytes.size()));
  // For example, an answer of 20 bytes becomes 4 + 20 = 24, rounded up to 32.
  coded.answer_length = static_cast<std::int32_t>(CodedPayloadSize(static_cast<std::size_t>(answer_length)));
  coded.coded = true;
  return coded;
}

std::optional<RelayRequest> EncodeRequest(ByteView request, std::int32_t answer_length) {
  return EncodeRequest(SessionCodec(), request, answer_length);
}

Bytes DecodeAnswer(const PayloadCodec& codec, ByteView answer) { return codec.Decode(answer); }
Bytes DecodeAnswer(ByteView answer) { return DecodeAnswer(SessionCodec(), answer); }

}  // namespace orv
