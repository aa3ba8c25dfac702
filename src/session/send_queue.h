#pragma once
// The bounded queue of outgoing frames: every data fragment and control
// frame waits here until it has been written and, for data, until every
// peer that acknowledges has acknowledged it. The queue decides what the
// next write carries, where a resend starts again, and estimates the
// throughput from the entries that leave it.
//
// Threads: not thread-safe; the delivery window holds its queue lock around
// every call. Times are seconds on the window's clock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "base/byte_io.h"
#include "wire/protocol_frame.h"

namespace orv {

enum class QueueAnswer : std::int32_t { kFailed = 0, kDone = 1, kQueueFull = 2 };

struct QueueLimits {
  std::size_t max_entries = 100;
  std::size_t max_bytes = 1'000'000;  // queued bytes stay below this
  // Room kept for acknowledgements and resend requests beyond the limits
  // above: when both ends' queues are full of data waiting for the other's
  // acknowledgement, these are what lets either queue drain again.
  std::size_t control_reserve = 16;
  std::size_t max_batch = 50'000;  // one write stays below this, unless one frame is larger
};

class SendQueue {
 public:
  // The throughput estimate saturates here instead of overflowing.
  static constexpr std::int64_t kMaxThroughput = INT64_MAX / 4;

  explicit SendQueue(const QueueLimits& limits = {}) : limits_(limits) {}

  // Takes a copy of a complete frame. With more than two participants a
  // full queue is first trimmed by force.
  QueueAnswer Enqueue(ByteView frame, std::int32_t participants, double now);
  // Removes written control frames, and written data frames from the front
  // up to the first one that some acknowledging peer has not acknowledged
  // (forced, with more than two participants: all written data frames, as
  // long as any peer has acknowledged anything). True when something went.
  bool Trim(bool forced, std::int32_t participants, double now);
  // The next batch to write, from the first unwritten entry; false when one
  // is in flight or everything has been written.
  bool TakeBatch(double now, Bytes& batch);
  void WriteCompleted();
  void WriteFailed();  // the batch is written again by a later TakeBatch
  // Writing starts again at the first queued data frame numbered `sequence`
  // or higher, once no batch is in flight.
  void ResendFrom(std::uint32_t sequence);
  // Starts writing again at the first written data frame that has waited
  // `age` seconds for its acknowledgement: the frame or the acknowledgement
  // was lost, and no later frame may follow that would reveal the gap.
  bool ResendStale(double now, double age);

  void SetAcknowledged(std::uint8_t peer, std::uint32_t sequence);
  void ForgetPeer(std::uint8_t peer);

  // Producer pacing: 0 ms when empty, up to 1,000 ms when full.
  std::uint32_t ThrottleMs() const;
  std::int64_t Throughput() const { return throughput_; }
  std::size_t Count() const { return entries_.size(); }
  std::size_t QueuedBytes() const { return queued_bytes_; }
  std::size_t Transmitted() const { return transmitted_; }
  bool InFlight() const { return in_flight_; }

 private:
  struct Entry {
    Bytes frame;
    double written_at = 0;
    bool written = false;  // at least once
    bool IsData() const;
    std::uint32_t Sequence() const;
    std::size_t PayloadLength() const { return frame.size() - kProtocolFrameSize; }
  };

  bool Full(std::size_t size, bool data) const;
  std::uint32_t LowestAcknowledged() const;
  void Sample(const Entry& entry, double now);

  QueueLimits limits_;
  std::deque<Entry> entries_;
  std::size_t queued_bytes_ = 0;
  std::size_t transmitted_ = 0;  // entries from the front written at least once
  std::size_t resend_index_ = 0;
  bool resend_pending_ = false;
  bool in_flight_ = false;
  std::size_t batch_count_ = 0;
  std::int64_t throughput_ = 0;  // bytes per second
  std::array<std::uint32_t, kPeerSlots> acknowledged_{};
};

}  // namespace orv
