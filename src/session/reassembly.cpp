#include "session/reassembly.h"

#include <bit>

namespace orv {
namespace {

// Type 0 in slot 0, type 2^k in slot k + 1.
std::size_t SlotOf(std::int16_t type) {
  return type == 0 ? 0 : static_cast<std::size_t>(std::countr_zero(static_cast<std::uint16_t>(type))) + 1;
}

bool ValidId(std::int32_t id) { return id >= 0 && id < kPeerSlots; }

// A count outside 1..1,000 or an index outside 0..count-1 cannot belong to
// any message; such a frame must never reach a slot, or an idle slot would
// keep appending to its buffer without ever completing.
bool PlausibleFragment(const ProtocolFrame& header) {
  return header.count >= 1 && header.count <= kMaxMessageFragments && header.index >= 0 &&
         header.index < header.count;
}

}  // namespace

bool HasReassemblyStorage(std::int16_t type) {
  return type == 0 || (type > 0 && type <= kMaxMessageType && std::has_single_bit(static_cast<std::uint16_t>(type)));
}

bool PeerTable::Activate(std::int32_t id) {
  if (!ValidId(id) || peers_[id].active) return false;
  Peer& peer = peers_[id];
  peer = Peer{};
  for (Slot& slot : peer.slots) slot.buffer = std::make_unique<ByteBuffer>(1000, 1000, kMaxMessageBuffer);
  peer.active = true;
  return true;
}

void PeerTable::Reset(std::int32_t id) {
  if (ValidId(id)) peers_[id] = Peer{};
}

bool PeerTable::IsActive(std::uint8_t id) const { return id < kPeerSlots && peers_[id].active; }

SequenceCheck PeerTable::CheckSequence(std::uint8_t sender, std::uint32_t sequence, std::uint32_t& last) {
  Peer& peer = peers_[sender % kPeerSlots];
  last = peer.last_received;
  if (sequence <= last) return SequenceCheck::kDuplicate;
  // The first frame from a newly activated peer starts its sequence,
  // whatever its number.
  if (last != 0 && sequence != last + 1) return SequenceCheck::kGap;
  peer.last_received = sequence;
  return SequenceCheck::kAccepted;
}

bool PeerTable::FitsSlot(Slot& slot, const ProtocolFrame& header) {
  if (slot.count == 0) {
    if (header.index != 0) return false;
    slot.count = header.count;
    slot.next_index = 0;
    return true;
  }
  if (header.index != slot.next_index + 1 || header.index >= slot.count) return false;
  slot.next_index = header.index;
  return true;
}

bool PeerTable::Store(Slot& slot, const ProtocolFrame& header, ByteView frame) {
  if (header.index == 0) return slot.buffer->Append(frame);
  if (!slot.buffer->Append(frame.subspan(kProtocolFrameSize))) return false;
  // The stored header of fragment 0 carries the length of all payloads so far.
  slot.buffer->Visit([&](std::span<std::uint8_t> data) {
    std::uint8_t* field = data.data() + kFrameLengthOffset;
    StoreLe32(field, LoadLe32(field) + static_cast<std::uint32_t>(header.length));
  });
  return true;
}

FragmentOutcome PeerTable::AddFragment(std::uint8_t sender, const ProtocolFrame& header, ByteView frame,
                                       Bytes& message) {
  if (!HasReassemblyStorage(header.type) || !PlausibleFragment(header)) return FragmentOutcome::kDropped;
  Peer& peer = peers_[sender % kPeerSlots];
  Slot& slot = peer.slots[SlotOf(header.type)];
  if (!slot.buffer || !FitsSlot(slot, header)) return FragmentOutcome::kRefused;
  if (!Store(slot, header, frame)) {
    // Cannot happen within the caps above; give the message up rather than
    // keep a slot whose content no longer matches its header.
    slot.buffer->Reset();
    slot.count = 0;
    slot.next_index = 0;
    return FragmentOutcome::kDropped;
  }
  if (header.index + 1 != slot.count) return FragmentOutcome::kTaken;
  message = slot.buffer->TakeAll();
  slot.count = 0;
  slot.next_index = 0;
  return FragmentOutcome::kComplete;
}

}  // namespace orv
