#pragma once
// Test helpers that build and take apart frames.

#include <cstdint>
#include <vector>

#include "wire/protocol_frame.h"

namespace orv {

// A data frame with a payload of `payload` (checksum filled in).
inline Bytes DataFrame(std::uint32_t sequence, std::uint8_t sender, std::uint8_t target, std::int16_t type,
                       std::int16_t index, std::int16_t count, ByteView payload) {
  ProtocolFrame frame;
  frame.sequence = sequence;
  frame.sender = sender;
  frame.target = target;
  frame.checksum = PayloadChecksum(payload);
  frame.length = static_cast<std::int32_t>(payload.size());
  frame.type = type;
  frame.index = index;
  frame.count = count;
  Bytes out;
  AppendFrameHeader(frame, out);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// The headers of a stream of whole, well-formed frames.
inline std::vector<ProtocolFrame> HeadersIn(ByteView stream) {
  std::vector<ProtocolFrame> headers;
  ProtocolFrame header;
  while (ReadFrameHeader(stream, header) && header.length >= 0 &&
         stream.size() >= kProtocolFrameSize + static_cast<std::size_t>(header.length)) {
    headers.push_back(header);
    stream = stream.subspan(kProtocolFrameSize + static_cast<std::size_t>(header.length));
  }
  return headers;
}

}  // namespace orv
