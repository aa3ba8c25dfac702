/*
 * Keeps each sender's acknowledgement state in a fixed array of kPeerSlots slots under one mutex.
 * The receive side only moves `newest` or sets `repeat`, while TakeDue scans every slot and marks
 * each due one as acknowledged at now_ms. Sender ids at or past kPeerSlots are ignored by all
 * three note calls.
 */
#include "session/ack_schedule.h"

namespace orv {

void AckSchedule::NoteReceived(std::uint8_t sender, std::uint32_t sequence) {
  if (sender >= kPeerSlots) return;
  std::lock_guard<std::mutex> hold(lock_);
  peers_[sender].newest = sequence;
}

void AckSchedule::NoteDuplicate(std::uint8_t sender) {
  if (sender >= kPeerSlots) return;
  std::lock_guard<std::mutex> hold(lock_);
  peers_[sender].repeat = true;
}

void AckSchedule::Forget(std::uint8_t sender) {
  if (sender >= kPeerSlots) return;
  std::lock_guard<std::mutex> hold(lock_);
  peers_[sender] = PeerAcks{};
}

bool AckSchedule::IsDue(const PeerAcks& peer, std::int64_t now_ms, std::uint32_t step, std::int64_t age_ms) {
  // A newest of 0 means nothing was received since start or Forget, so a duplicate alone never
  // makes a peer due.
  if (peer.newest == 0) return false;
  if (peer.repeat) return true;
  if (peer.newest == peer.acknowledged) return false;
  // The first test keeps the unsigned subtraction from wrapping; with acknowledged 100 and step
  // 15, newest 115 is not far ahead but 116 is.
  const bool far_ahead = peer.newest > peer.acknowledged && peer.newest - peer.acknowledged > step;
  // Strictly older: an acknowledgement made exactly age_ms ago is not yet old.
  const bool old = !peer.ever_acknowledged || now_ms - peer.acknowledged_at_ms > age_ms;
  return far_ahead || old;
}

std::vector<AckSchedule::Due> AckSchedule::TakeDue(std::int64_t now_ms, std::uint32_t step, std::int64_t age_ms) {
  std::vector<Due> due;
  std::lock_guard<std::mutex> hold(lock_);
  for (std::uint8_t id = 0; id < kPeerSlots; ++id) {
    PeerAcks& peer = peers_[id];
    if (!IsDue(peer, now_ms, step, age_ms)) continue;
    due.push_back(Due{id, peer.newest});
    peer.acknowledged = peer.newest;
    peer.acknowledged_at_ms = now_ms;
    peer.ever_acknowledged = true;
    peer.repeat = false;
  }
  return due;
}

}  // namespace orv
