#pragma once
// What the relay knows of frames: where each frame of a batch begins and
// ends, who claims to have sent it and whom it is for. Payloads are never
// looked into. Also the bounded per-participant queue that holds frames
// until the participant's reading connection takes them.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "base/byte_io.h"
#include "wire/protocol_frame.h"

namespace orv {

struct FrameSpan {
  std::size_t offset = 0;  // of the header within the batch
  std::size_t size = 0;    // header and payload
  std::uint8_t sender = 0;
  std::uint8_t target = 0;
};

struct BatchScan {
  std::vector<FrameSpan> frames;
  // False when the batch ended in a malformed or cut header: the frames
  // before it are usable, nothing after it is.
  bool complete = true;
};

// Walks the batch frame by frame: magic "DIDAZ", payload length 0..50,000
// and the whole frame present, or the scan stops.
[[nodiscard]] BatchScan ScanBatch(ByteView batch);

// Frames in arrival order, held as the batches they came in. Not
// thread-safe: its owner (the session registry) locks around it.
class FrameQueue {
 public:
  explicit FrameQueue(std::size_t cap_bytes) : cap_bytes_(cap_bytes) {}

  // Queues a chunk of whole frames. False, with nothing queued, when the
  // chunk would take the queue past its cap: the chunk is dropped whole, so
  // the reader never sees a cut frame.
  bool Push(Bytes chunk);
  // Appends whole chunks to `out` while they fit in max_bytes (always at
  // least one, when any is queued). Returns the bytes taken.
  std::size_t Take(std::size_t max_bytes, Bytes& out);
  std::size_t QueuedBytes() const { return queued_bytes_; }
  bool Empty() const { return chunks_.empty(); }

 private:
  const std::size_t cap_bytes_;
  std::size_t queued_bytes_ = 0;
  std::deque<Bytes> chunks_;
};

}  // namespace orv
