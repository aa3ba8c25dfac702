#include "wire/frame_scanner.h"

namespace orv {
namespace {

// Offset up to which the stream is dealt with: everything before it has been
// consumed or skipped. A bad header costs one byte (the search starts again
// just after the first byte of its magic); a frame that was not consumed
// costs its header.
std::size_t ScanFrom(ByteView data, FrameConsumer& consumer) {
  std::size_t at = 0;
  for (;;) {
    const ByteView rest = data.subspan(at);
    const std::size_t start = FindFrameMagic(rest);
    if (start == rest.size()) return data.size() - MagicPrefixAtEnd(rest);
    at += start;
    const ByteView candidate = data.subspan(at);
    ProtocolFrame header;
    if (!ReadFrameHeader(candidate, header)) return at;  // header not complete yet
    if (header.length < 0 || header.length > kMaxFramePayload) {
      at += 1;
      continue;
    }
    const std::size_t whole = kProtocolFrameSize + static_cast<std::size_t>(header.length);
    if (candidate.size() < whole) return at;  // payload not complete yet
    const ByteView frame = candidate.first(whole);
    if (header.length > 0 && header.checksum != PayloadChecksum(frame.subspan(kProtocolFrameSize))) {
      at += 1;
      continue;
    }
    at += consumer.OnFrame(header, frame) ? whole : kProtocolFrameSize;
  }
}

}  // namespace

FrameScanner::FrameScanner() : buffer_(1000, 1000, kMaxBuffered) {}

bool FrameScanner::Append(ByteView chunk) { return buffer_.Append(chunk); }

void FrameScanner::Scan(FrameConsumer& consumer) {
  // Compacted once per chunk rather than after every frame: a burst of
  // frames in one chunk then costs one move of the rest, not one per frame.
  const std::size_t done = buffer_.Visit([&](std::span<std::uint8_t> data) { return ScanFrom(data, consumer); });
  buffer_.ConsumePrefix(done);
}

}  // namespace orv
