#include "wire/protocol_frame.h"

#include <algorithm>
#include <cstring>

namespace orv {

FrameKind KindOnReceipt(std::uint8_t raw_kind) {
  if (raw_kind == static_cast<std::uint8_t>(FrameKind::kAck)) return FrameKind::kAck;
  if (raw_kind == static_cast<std::uint8_t>(FrameKind::kResendRequest)) return FrameKind::kResendRequest;
  return FrameKind::kData;
}

std::uint32_t PayloadChecksum(ByteView payload) {
  std::uint32_t sum = 0;
  const std::size_t words = payload.size() / 4;
  for (std::size_t i = 0; i < words; ++i) sum += LoadLe32(payload.data() + 4 * i);
  return sum;
}

void AppendFrameHeader(const ProtocolFrame& frame, Bytes& out) {
  LeWriter writer(out);
  writer.Raw(kFrameMagic);
  writer.U8(frame.kind);
  writer.U32(frame.sequence);
  writer.U8(frame.sender);
  writer.U8(frame.target);
  writer.U32(frame.checksum);
  writer.I32(frame.length);
  writer.I16(frame.type);
  writer.I16(frame.index);
  writer.I16(frame.count);
}

bool ReadFrameHeader(ByteView bytes, ProtocolFrame& frame) {
  LeReader reader(bytes);
  ByteView magic;
  if (!reader.Raw(kFrameMagic.size(), magic) || !std::equal(magic.begin(), magic.end(), kFrameMagic.begin())) {
    return false;
  }
  reader.U8(frame.kind);
  reader.U32(frame.sequence);
  reader.U8(frame.sender);
  reader.U8(frame.target);
  reader.U32(frame.checksum);
  reader.I32(frame.length);
  reader.I16(frame.type);
  reader.I16(frame.index);
  reader.I16(frame.count);
  return reader.Ok();
}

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
  return coded_size / per_frame + (coded_size % per_frame != 0 ? 1 : 0);
}

std::vector<Bytes> CutIntoFragments(ByteView coded, std::int16_t type, std::uint8_t sender, std::uint8_t target) {
  const std::size_t count = FragmentCount(coded.size());
  if (count == 0 || count > static_cast<std::size_t>(kMaxMessageFragments)) return {};
  std::vector<Bytes> fragments(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = i * static_cast<std::size_t>(kMaxFramePayload);
    const ByteView payload = coded.subspan(at, std::min<std::size_t>(kMaxFramePayload, coded.size() - at));
    ProtocolFrame frame;
    frame.sender = sender;
    frame.target = AddressedTarget(target);
    frame.checksum = PayloadChecksum(payload);
    frame.length = static_cast<std::int32_t>(payload.size());
    frame.type = type;
    frame.index = static_cast<std::int16_t>(i);
    frame.count = static_cast<std::int16_t>(count);
    Bytes& out = fragments[i];
    out.reserve(kProtocolFrameSize + payload.size());
    AppendFrameHeader(frame, out);
    out.insert(out.end(), payload.begin(), payload.end());
  }
  return fragments;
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
    const void* hit = std::memchr(bytes.data() + at, kFrameMagic[0], bytes.size() - at - magic_size + 1);
    if (hit == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - bytes.data());
    if (std::memcmp(bytes.data() + at, kFrameMagic.data(), magic_size) == 0) return at;
    ++at;
  }
  return bytes.size();
}

std::size_t MagicPrefixAtEnd(ByteView bytes) {
  for (std::size_t keep = std::min(bytes.size(), kFrameMagic.size() - 1); keep > 0; --keep) {
    if (std::memcmp(bytes.data() + bytes.size() - keep, kFrameMagic.data(), keep) == 0) return keep;
  }
  return 0;
}

}  // namespace orv
