/*
 * Keeps outgoing frames in one deque whose front transmitted_ entries have been written at least
 * once. TakeBatch joins unwritten frames into one write and marks it in flight, and no new batch
 * is given out until WriteCompleted advances transmitted_ over it or WriteFailed leaves it so the
 * same frames go again. Trim removes written control frames and the acknowledged front of written
 * data, shifts transmitted_ and resend_index_ by what left, and feeds each removed data frame to
 * the throughput estimate. ResendFrom and ResendStale only record where writing restarts;
 * TakeBatch applies it.
 */
#include "session/send_queue.h"

#include <algorithm>
#include <cmath>

namespace orv {

bool SendQueue::Entry::IsData() const { return KindOnReceipt(frame[5]) == FrameKind::kData; }

std::uint32_t SendQueue::Entry::Sequence() const { return LoadLe32(frame.data() + kFrameSequenceOffset); }

// Control frames get control_reserve more entries and that many headers' worth of bytes. With
// defaults, data is full at 100 entries and acknowledgements at 116. Bytes use >=, so after 19
// frames of 50,026 (950,494) a 49,026-byte frame fits (999,520) but another 50,026 does not
// (1,000,520).
bool SendQueue::Full(std::size_t size, bool data) const {
  const std::size_t reserve = data ? 0 : limits_.control_reserve;
  return entries_.size() >= limits_.max_entries + reserve ||
         queued_bytes_ + size >= limits_.max_bytes + reserve * kProtocolFrameSize;
}

QueueAnswer SendQueue::Enqueue(ByteView frame, std::int32_t participants, double now) {
  // Shorter input cannot hold a header to classify, and PayloadLength subtracts the header size
  // from every entry's length.
  if (frame.size() < kProtocolFrameSize) return QueueAnswer::kFailed;
  const bool data = KindOnReceipt(frame[5]) == FrameKind::kData;
  // Forced trimming is tried only when the frame would not fit, and the check is repeated because
  // trimming may free nothing.
  if (participants > 2 && Full(frame.size(), data)) Trim(true, participants, now);
  if (Full(frame.size(), data)) return QueueAnswer::kQueueFull;
  entries_.push_back(Entry{Bytes(frame.begin(), frame.end())});
  queued_bytes_ += frame.size();
  return QueueAnswer::kDone;
}

// A zero entry marks a peer that does not acknowledge, so it is skipped. With acknowledgements 5
// and 2 the result is 2; 0 means nobody has acknowledged.
std::uint32_t SendQueue::LowestAcknowledged() const {
  std::uint32_t lowest = 0;
  for (std::uint32_t acked : acknowledged_) {
    if (acked != 0 && (lowest == 0 || acked < lowest)) lowest = acked;
  }
  return lowest;
}

// Entries with 1,000 payload bytes or fewer, or written less than a microsecond ago, are ignored.
// The rate is clamped before llround, and the new estimate is three quarters old plus one quarter
// new, rounded by the +2. With both terms at most kMaxThroughput, the sum stays within 64 bits.
void SendQueue::Sample(const Entry& entry, double now) {
  const double elapsed = now - entry.written_at;
  if (entry.PayloadLength() <= 1000 || !(elapsed > 0.000001)) return;
  const double rate = std::min(static_cast<double>(entry.PayloadLength()) / elapsed, double(kMaxThroughput));
  const std::int64_t sample = std::llround(rate);
  throughput_ = std::min((3 * throughput_ + sample + 2) / 4, kMaxThroughput);
}

bool SendQueue::Trim(bool forced, std::int32_t participants, double now) {
  if (participants <= 2) forced = false;
  const std::uint32_t lowest = LowestAcknowledged();
  std::deque<Entry> kept;
  std::size_t removed = 0;
  std::size_t removed_before_resend = 0;
  // Once one data frame is kept, no later data frame may leave, so data always leaves as a prefix;
  // written control frames leave wherever they are.
  bool front = true;  // no data entry has been kept yet
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    Entry& entry = entries_[i];
    bool remove = false;
    // Only written entries are candidates, so every removal lies below transmitted_ and the
    // subtractions after the loop cannot go below zero.
    if (i < transmitted_) {
      if (!entry.IsData()) {
        remove = true;
      } else if (front && lowest != 0 && (forced || entry.Sequence() <= lowest)) {
        Sample(entry, now);
        remove = true;
      }
    }
    if (!remove) {
      if (entry.IsData()) front = false;
      kept.push_back(std::move(entry));
      continue;
    }
    queued_bytes_ -= entry.frame.size();
    ++removed;
    if (i < resend_index_) ++removed_before_resend;
  }
  entries_.swap(kept);
  transmitted_ -= removed;
  // A pending resend must still start at the same frame.
  resend_index_ -= removed_before_resend;
  return removed > 0;
}

bool SendQueue::TakeBatch(double now, Bytes& batch) {
  if (in_flight_) return false;
  if (resend_pending_) {
    // A resend may move the written mark forward only over frames that were
    // written before; frames never written would be skipped.
    std::size_t reach = transmitted_;
    while (reach < resend_index_ && reach < entries_.size() && entries_[reach].written) ++reach;
    // Example: with frame 1 written and frame 2 not, a resend at index 2 stops reach at 1, so
    // writing continues with frame 2. A resend index below transmitted_ simply moves it back.
    transmitted_ = std::min(resend_index_, reach);
    resend_pending_ = false;
  }
  if (transmitted_ >= entries_.size()) return false;
  batch.clear();
  std::size_t next = transmitted_;
  // The first frame always goes, even one at or above max_batch; later frames join only while the
  // total stays below it. Two 20,026-byte frames make 40,052, and a third would pass 50,000.
  do {
    Entry& entry = entries_[next++];
    batch.insert(batch.end(), entry.frame.begin(), entry.frame.end());
    entry.written_at = now;
    entry.written = true;
  } while (next < entries_.size() && batch.size() + entries_[next].frame.size() < limits_.max_batch);
  // transmitted_ moves only when the write completes, so after a failed write these frames are
  // still first in line.
  batch_count_ = next - transmitted_;
  in_flight_ = true;
  return true;
}

void SendQueue::WriteCompleted() {
  if (!in_flight_) return;
  in_flight_ = false;
  // Clamped to the entry count so transmitted_ never points past the end.
  transmitted_ = std::min(transmitted_ + batch_count_, entries_.size());
  batch_count_ = 0;
}

void SendQueue::WriteFailed() {
  in_flight_ = false;
  batch_count_ = 0;
}

// When no data frame reaches the number, nothing is scheduled; a number older than the front
// restarts writing from the front.
void SendQueue::ResendFrom(std::uint32_t sequence) {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    // Only data frames: a control frame's number counts the peer's frames.
    if (entries_[i].IsData() && entries_[i].Sequence() >= sequence) {
      resend_index_ = i;
      resend_pending_ = true;
      return;
    }
  }
}

// Only the oldest written data frame is examined: if it is younger than age the scan ends with
// false, otherwise writing restarts there. Nothing is scheduled while a write or a resend is
// pending.
bool SendQueue::ResendStale(double now, double age) {
  if (in_flight_ || resend_pending_) return false;
  for (std::size_t i = 0; i < transmitted_; ++i) {
    const Entry& entry = entries_[i];
    if (!entry.IsData()) continue;
    if (now - entry.written_at < age) return false;
    resend_index_ = i;
    resend_pending_ = true;
    return true;
  }
  return false;
}

void SendQueue::SetAcknowledged(std::uint8_t peer, std::uint32_t sequence) {
  // Ids at or beyond kPeerSlots are ignored.
  if (peer < kPeerSlots) acknowledged_[peer] = sequence;
}

// LowestAcknowledged skips zero, so a forgotten peer no longer holds back Trim.
void SendQueue::ForgetPeer(std::uint8_t peer) { SetAcknowledged(peer, 0); }

// The entry share is added to the byte share. One 5,000-byte entry gives 0.01 + 0.005, rounded to
// 15 per mille and halved to 7.5, which llround makes 8.
std::uint32_t SendQueue::ThrottleMs() const {
  const double fill = static_cast<double>(entries_.size()) / static_cast<double>(limits_.max_entries) +
                      static_cast<double>(queued_bytes_) / static_cast<double>(limits_.max_bytes);
  const double rounded = static_cast<double>(std::llround(1000.0 * fill));
  // The control reserve may take the fill a little past full; the pause stays within a second.
  return static_cast<std::uint32_t>(std::min<long long>(std::llround(0.5 * rounded), 1000));
}

}  // namespace orv
