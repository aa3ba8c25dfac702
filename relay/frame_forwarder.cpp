/*
 * ScanBatch walks a batch header by header, recording each frame's place, sender and target
 * without reading payloads, and stops at the first bad or cut frame. FrameQueue keeps pushed
 * chunks whole in a deque, with a running byte count that Push checks against the cap and Take
 * lowers.
 */
#include "frame_forwarder.h"

namespace orv {

BatchScan ScanBatch(ByteView batch) {
  BatchScan scan;
  std::size_t at = 0;
  while (at < batch.size()) {
    const ByteView rest = batch.subspan(at);
    ProtocolFrame header;
    // A header that cannot be read, a negative or oversized length, or a payload longer than what
    // is left ends the scan with complete set to false.
    if (!ReadFrameHeader(rest, header) || header.length < 0 || header.length > kMaxFramePayload ||
        rest.size() - kProtocolFrameSize < static_cast<std::size_t>(header.length)) {
      scan.complete = false;
      break;
    }
    const std::size_t size = kProtocolFrameSize + static_cast<std::size_t>(header.length);
    scan.frames.push_back({at, size, header.sender, header.target});
    at += size;
  }
  return scan;
}

bool FrameQueue::Push(Bytes chunk) {
  if (chunk.empty()) return true;
  // Checked as a subtraction so the sum cannot overflow; a chunk larger than the cap is refused
  // outright.
  if (chunk.size() > cap_bytes_ || queued_bytes_ > cap_bytes_ - chunk.size()) return false;
  queued_bytes_ += chunk.size();
  chunks_.push_back(std::move(chunk));
  return true;
}

std::size_t FrameQueue::Take(std::size_t max_bytes, Bytes& out) {
  std::size_t taken = 0;
  // The first chunk is taken even when it exceeds max_bytes, so a reader with a small limit still
  // makes progress.
  while (!chunks_.empty() && (taken == 0 || taken + chunks_.front().size() <= max_bytes)) {
    Bytes& front = chunks_.front();
    const std::size_t size = front.size();
    if (out.empty()) {
      // The first chunk is moved rather than copied when out starts empty.
      out = std::move(front);
    } else {
      out.insert(out.end(), front.begin(), front.end());
    }
    taken += size;
    queued_bytes_ -= size;
    chunks_.pop_front();
  }
  return taken;
}

}  // namespace orv
