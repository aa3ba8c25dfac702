#pragma once
// Finds frames in the byte stream of the relay connection: whatever the
// transport cut it into, and whatever garbage or false magic it carries.
//
// Threads: not thread-safe; the frame receiver calls it under its receive
// lock. The consumer runs inside Scan() and must not call back into the
// scanner.

#include <cstddef>

#include "base/byte_buffer.h"
#include "wire/protocol_frame.h"

namespace orv {

class FrameConsumer {
 public:
  // Called with each frame whose header is complete, whose length is in
  // 0..50,000, whose payload is all there and (when it has one) matches the
  // checksum. `frame` is the header and the payload. Returns true when the
  // frame was consumed (it is removed whole), false when only its header is
  // to be skipped (scanning goes on inside its payload).
  virtual bool OnFrame(const ProtocolFrame& header, ByteView frame) = 0;

 protected:
  ~FrameConsumer() = default;
};

class FrameScanner {
 public:
  // Far above what any transport delivers at once (50,000-byte reads plus
  // one unfinished frame); a larger backlog means the stream is lost anyway.
  static constexpr std::size_t kMaxBuffered = 16 * 1024 * 1024;

  FrameScanner();

  // False (nothing kept) when the chunk would take the backlog past the cap.
  bool Append(ByteView chunk);
  // Hands every complete, checked frame to the consumer in stream order and
  // keeps only what may still become a frame: an unfinished frame, or the
  // last bytes that could start a magic.
  void Scan(FrameConsumer& consumer);
  std::size_t Buffered() const { return buffer_.Size(); }

 private:
  ByteBuffer buffer_;
};

}  // namespace orv
