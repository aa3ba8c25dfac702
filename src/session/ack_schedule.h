#pragma once
// When to acknowledge whom. The receive side notes the newest sequence
// number it accepted in order from each sender; the acknowledgement thread
// asks every half second which peers are due for a cumulative
// acknowledgement.
//
// Threads: thread-safe (one small lock).

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "wire/protocol_frame.h"

namespace orv {

class AckSchedule {
 public:
  struct Due {
    std::uint8_t peer;
    std::uint32_t sequence;
  };

  void NoteReceived(std::uint8_t sender, std::uint32_t sequence);
  // A frame arrived again that was already acknowledged or accepted: the
  // sender evidently missed the acknowledgement, so it is repeated at the
  // next look even though the number did not move.
  void NoteDuplicate(std::uint8_t sender);
  void Forget(std::uint8_t sender);

  // The peers to acknowledge now: those whose newest number is more than
  // `step` past the last acknowledgement, whose last acknowledgement is more
  // than age_ms old (or never happened), or that repeat a frame. Each is
  // remembered as acknowledged at now_ms.
  std::vector<Due> TakeDue(std::int64_t now_ms, std::uint32_t step, std::int64_t age_ms);

 private:
  struct PeerAcks {
    std::uint32_t newest = 0;
    std::uint32_t acknowledged = 0;
    std::int64_t acknowledged_at_ms = 0;
    bool ever_acknowledged = false;
    bool repeat = false;
  };

  static bool IsDue(const PeerAcks& peer, std::int64_t now_ms, std::uint32_t step, std::int64_t age_ms);

  std::mutex lock_;
  std::array<PeerAcks, kPeerSlots> peers_;
};

}  // namespace orv
