#pragma once
// What the receiving side keeps per sender: whether the sender is an active
// participant, the sequence number it reached, and one reassembly slot per
// message type that puts fragments back together.
//
// A sender decides what a slot holds, so every slot is bounded: each type may
// grow only to the largest message of that type the program ever sends, a
// slot that has seen no fragment for kSlotIdleMs is emptied, and storage that
// cannot be had drops the message instead of ending the receive thread.
//
// Threads: not thread-safe; the frame receiver holds its receive lock
// around every call.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/byte_buffer.h"
#include "wire/protocol_frame.h"

namespace orv {

enum class SequenceCheck { kAccepted, kDuplicate, kGap };

enum class FragmentOutcome {
  kRefused,   // does not fit its slot: not consumed, the slot keeps waiting
  kTaken,     // stored; the message is not complete yet
  kDropped,   // consumed without effect: no storage for the type, an impossible count or index,
              // a message above its type's cap, or no memory for it
  kComplete,  // the last fragment: the message is handed out, the slot is idle again
};

// Types 0 and the single bits 1..1024 have reassembly storage; other types
// in range are taken into the sequence and dropped.
bool HasReassemblyStorage(std::int16_t type);

// The most a slot of this type may hold (the fragment-0 header and all
// payloads): the largest message of the type plus its coding, 0 for types
// without storage.
std::size_t ReassemblyCap(std::int16_t type);

// A slot with a message in progress that has taken no fragment for this long
// is emptied, so a sender that stops half-way pins nothing.
inline constexpr std::int64_t kSlotIdleMs = 60'000;

class PeerTable {
 public:
  static constexpr std::size_t kSlotsPerPeer = 12;
  // The largest message: 1,000 fragments of 50,000 bytes behind one header.
  static constexpr std::size_t kMaxMessageBuffer =
      kProtocolFrameSize + static_cast<std::size_t>(kMaxMessageFragments) * kMaxFramePayload;

  // True for 0 <= id <= 15 when the peer was inactive: it starts afresh with
  // empty slots and nothing received.
  bool Activate(std::int32_t id);
  // Releases the peer's slots and makes it inactive (0 <= id <= 15).
  void Reset(std::int32_t id);
  bool IsActive(std::uint8_t id) const;

  // The sequence rule for a data frame of an active sender. On a gap,
  // `last` receives the highest number accepted in order so far.
  SequenceCheck CheckSequence(std::uint8_t sender, std::uint32_t sequence, std::uint32_t& last);

  // Stores an accepted data fragment (`frame` is header and payload) at time
  // now_ms. On kComplete, `message` holds the header of fragment 0 with its
  // length raised to the whole coded message, followed by that message.
  FragmentOutcome AddFragment(std::uint8_t sender, const ProtocolFrame& header, ByteView frame, Bytes& message,
                              std::int64_t now_ms = 0);
  // Empties every slot whose message has been waiting for its next fragment
  // longer than kSlotIdleMs at now_ms. Returns the number emptied.
  int DropIdleSlots(std::int64_t now_ms);
  // Bytes held by all slots (for tests and measurements).
  std::size_t HeldBytes() const;

 private:
  struct Slot {
    std::int32_t next_index = 0;         // index of the last fragment stored
    std::int32_t count = 0;              // 0: no message in progress
    std::int64_t last_ms = 0;            // when the last fragment was stored
    std::unique_ptr<ByteBuffer> buffer;  // made on the first fragment of the type
  };
  struct Peer {
    bool active = false;
    std::uint32_t last_received = 0;  // 0: nothing yet
    std::array<Slot, kSlotsPerPeer> slots;
  };

  static bool FitsSlot(Slot& slot, const ProtocolFrame& header);
  static bool Store(Slot& slot, const ProtocolFrame& header, ByteView frame);
  static void Empty(Slot& slot);

  std::array<Peer, kPeerSlots> peers_;
};

}  // namespace orv
