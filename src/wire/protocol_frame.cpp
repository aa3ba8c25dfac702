/*
 * Builds and reads the 26-byte frame header and cuts coded messages into frames. Fields lists the
 * header once for both WriteLayout and ReadLayout, so writing and reading share one layout. The
 * other functions build data, control and filler frames on top of AppendFrameHeader, stamp
 * sequence numbers into frames already built, and find the magic in a received stream. No state is
 * kept between calls.
 */
#include "wire/protocol_frame.h"

#include <algorithm>
#include <cstring>

#include "base/byte_layout.h"

namespace orv {

FrameKind KindOnReceipt(std::uint8_t raw_kind) {
  // Only 1 and 2 are control kinds; any other byte, 0 included, is read as data.
  if (raw_kind == static_cast<std::uint8_t>(FrameKind::kAck)) return FrameKind::kAck;
  if (raw_kind == static_cast<std::uint8_t>(FrameKind::kResendRequest)) return FrameKind::kResendRequest;
  return FrameKind::kData;
}

std::uint32_t PayloadChecksum(ByteView payload) {
  std::uint32_t sum = 0;
  const std::size_t words = payload.size() / 4;
  // Unsigned addition wraps, so the sum is taken modulo 2^32. Dividing by 4 drops the 1 to 3
  // trailing bytes.
  for (std::size_t i = 0; i < words; ++i) sum += LoadLe32(payload.data() + 4 * i);
  return sum;
}

void Fields(auto& v, LayoutOf<ProtocolFrame> auto& frame) {
  // The order of these calls is the wire order: magic at 0, kind at 5, sequence at 6, and so on up
  // to count at 24. Moving a call moves that field's offset and breaks kFrameSequenceOffset and
  // every peer's reading.
  v.Tag(kFrameMagic);
  v.Field(frame.kind);
  v.Field(frame.sequence);
  v.Field(frame.sender);
  v.Field(frame.target);
  v.Field(frame.checksum);
  v.Field(frame.length);
  v.Field(frame.type);
  v.Field(frame.index);
  v.Field(frame.count);
}

void AppendFrameHeader(const ProtocolFrame& frame, Bytes& out) { WriteLayout(out, frame); }

bool ReadFrameHeader(ByteView bytes, ProtocolFrame& frame) { return ReadLayout(bytes, frame); }

Bytes BuildControlFrame(FrameKind kind, std::uint32_t sequence, std::uint8_t sender, std::uint8_t target) {
  ProtocolFrame frame;
  frame.kind = static_cast<std::uint8_t>(kind);
  frame.sequence = sequence;
  frame.sender = sender;
  frame.target = target;
  Bytes out;
  out.reserve(kProtocolFrameSize);
  AppendFrameHeader(frame, out);
  return out;
}

std::uint8_t AddressedTarget(std::uint8_t target) { return target == 0 ? kTargetEveryone : target; }

std::size_t FragmentCount(std::size_t coded_size) {
  const auto per_frame = static_cast<std::size_t>(kMaxFramePayload);
  // 50,001 bytes give 1 + 1 = 2 frames. 0 bytes give 0 frames, which CutIntoFragments refuses.
  return coded_size / per_frame + (coded_size % per_frame != 0 ? 1 : 0);
}

std::vector<Bytes> CutIntoFragments(ByteView coded, std::int16_t type, std::uint8_t sender, std::uint8_t target) {
  const std::size_t count = FragmentCount(coded.size());
  // The cap of 1,000 also keeps index and count within their 16-bit fields.
  if (count == 0 || count > static_cast<std::size_t>(kMaxMessageFragments)) return {};
  std::vector<Bytes> fragments(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = i * static_cast<std::size_t>(kMaxFramePayload);
    // Each frame except the last carries 50,000 bytes; the last carries whatever is left.
    const ByteView payload = coded.subspan(at, std::min<std::size_t>(kMaxFramePayload, coded.size() - at));
    ProtocolFrame frame;
    frame.sender = sender;
    frame.target = AddressedTarget(target);
    frame.checksum = PayloadChecksum(payload);
    frame.length = static_cast<std::int32_t>(payload.size());
    frame.type = type;
    // The sequence stays 0 until StoreEntrySequence or StoreFrameSequence stamps it.
    frame.index = static_cast<std::int16_t>(i);
    frame.count = static_cast<std::int16_t>(count);
    Bytes& out = fragments[i];
    out.reserve(kProtocolFrameSize + payload.size());
    AppendFrameHeader(frame, out);
    out.insert(out.end(), payload.begin(), payload.end());
  }
  return fragments;
}

Bytes BuildSequenceFiller(std::uint8_t sender) {
  ProtocolFrame frame;
  frame.sender = sender;
  frame.target = kTargetEveryone;
  frame.type = kSequenceFillerType;
  // With length 0 and count 1, the filler reads as a whole, empty message.
  frame.count = 1;
  Bytes out;
  out.reserve(kProtocolFrameSize);
  AppendFrameHeader(frame, out);
  return out;
}

void StoreEntrySequence(std::span<std::uint8_t> entry, std::uint32_t sequence) {
  std::size_t at = 0;
  ProtocolFrame header;
  // A header that parses has at least 26 bytes after at, so this subtraction cannot wrap. The walk
  // stops at the first bytes that are not a header or whose length overruns the entry. For
  // example, a frame with a 16-byte payload followed by its filler is 42 + 26 = 68 bytes and is
  // stamped at 0 and at 42.
  while (ReadFrameHeader(entry.subspan(at), header) && header.length >= 0 &&
         static_cast<std::size_t>(header.length) <= entry.size() - at - kProtocolFrameSize) {
    StoreFrameSequence(entry.subspan(at), sequence);
    at += kProtocolFrameSize + static_cast<std::size_t>(header.length);
  }
}

void StoreFrameSequence(std::span<std::uint8_t> frame, std::uint32_t sequence) {
  if (frame.size() >= kProtocolFrameSize) StoreLe32(frame.data() + kFrameSequenceOffset, sequence);
}

std::size_t FindFrameMagic(ByteView bytes) {
  // memchr for the first letter, then a compare: far faster than a generic
  // search over the mostly payload bytes of the stream.
  const std::size_t magic_size = kFrameMagic.size();
  std::size_t at = 0;
  while (bytes.size() - at >= magic_size) {
    // The search covers only the starts where a whole magic still fits. After a failed compare it
    // resumes one byte later, so "DIDADIDAZ" gives 4.
    const void* hit = std::memchr(bytes.data() + at, kFrameMagic[0], bytes.size() - at - magic_size + 1);
    if (hit == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - bytes.data());
    if (std::memcmp(bytes.data() + at, kFrameMagic.data(), magic_size) == 0) return at;
    ++at;
  }
  return bytes.size();
}

std::size_t MagicPrefixAtEnd(ByteView bytes) {
  // The longest tail is tried first, and no tail is longer than four bytes, because five matching
  // bytes would be a whole magic that FindFrameMagic would have found.
  for (std::size_t keep = std::min(bytes.size(), kFrameMagic.size() - 1); keep > 0; --keep) {
    if (std::memcmp(bytes.data() + bytes.size() - keep, kFrameMagic.data(), keep) == 0) return keep;
  }
  return 0;
}

}  // namespace orv
