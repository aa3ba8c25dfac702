#include "session/reassembly.h"

#include <algorithm>
#include <bit>
#include <new>

#include "wire/payload_coding.h"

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
  return header.count >= 1 && header.count <= kMaxMessageFragments && header.index >= 0 && header.index < header.count;
}

// The largest plain message of each kind the program sends, with room to
// spare: control commands, rights, input events, viewer states and special
// commands are a few dozen bytes, a chat message 580; a cursor message is at
// most 16 bytes, 8,192 bytes of image and 100 zero bytes. Screen updates,
// file transfer and clipboard text may fill the whole fragment range.
constexpr std::size_t kSmallMessage = 4 * 1024;
constexpr std::size_t kCursorMessage = 16 * 1024;

std::size_t CappedSlot(std::size_t plain) { return kProtocolFrameSize + CodedPayloadSize(plain); }

}  // namespace

std::size_t ReassemblyCap(std::int16_t type) {
  if (!HasReassemblyStorage(type)) return 0;
  switch (type) {
    case 2:   // screen
    case 8:   // file transfer
    case 64:  // clipboard
      return PeerTable::kMaxMessageBuffer;
    case 128:  // cursor
      return CappedSlot(kCursorMessage);
    default:
      return CappedSlot(kSmallMessage);
  }
}

bool HasReassemblyStorage(std::int16_t type) {
  return type == 0 || (type > 0 && type <= kMaxMessageType && std::has_single_bit(static_cast<std::uint16_t>(type)));
}

bool PeerTable::Activate(std::int32_t id) {
  if (!ValidId(id) || peers_[id].active) return false;
  Peer& peer = peers_[id];
  peer = Peer{};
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

void PeerTable::Empty(Slot& slot) {
  // Released, not only cleared: an abandoned large message must not keep
  // its memory until the next message of the type.
  slot.buffer.reset();
  slot.count = 0;
  slot.next_index = 0;
}

int PeerTable::DropIdleSlots(std::int64_t now_ms) {
  int dropped = 0;
  for (Peer& peer : peers_) {
    for (Slot& slot : peer.slots) {
      if (slot.count != 0 && now_ms - slot.last_ms > kSlotIdleMs) {
        Empty(slot);
        ++dropped;
      }
    }
  }
  return dropped;
}

std::size_t PeerTable::HeldBytes() const {
  std::size_t held = 0;
  for (const Peer& peer : peers_) {
    for (const Slot& slot : peer.slots) held += slot.buffer ? slot.buffer->Size() : 0;
  }
  return held;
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

FragmentOutcome PeerTable::AddFragment(std::uint8_t sender, const ProtocolFrame& header, ByteView frame, Bytes& message,
                                       std::int64_t now_ms) {
  if (!HasReassemblyStorage(header.type) || !PlausibleFragment(header)) return FragmentOutcome::kDropped;
  Peer& peer = peers_[sender % kPeerSlots];
  if (!peer.active) return FragmentOutcome::kRefused;
  Slot& slot = peer.slots[SlotOf(header.type)];
  if (slot.count != 0 && now_ms - slot.last_ms > kSlotIdleMs) Empty(slot);
  if (!FitsSlot(slot, header)) return FragmentOutcome::kRefused;
  // A message that cannot fit its type's cap, even with one byte per later
  // fragment, is given up before anything is stored.
  const std::size_t cap = ReassemblyCap(header.type);
  if (header.index == 0 && frame.size() + static_cast<std::size_t>(header.count - 1) > cap) {
    Empty(slot);
    return FragmentOutcome::kDropped;
  }
  if (!slot.buffer) {
    slot.buffer.reset(new (std::nothrow) ByteBuffer(std::min<std::size_t>(1000, cap), 1000, cap));
  }
  if (!slot.buffer || !Store(slot, header, frame)) {
    // Above the cap, or no memory: give the message up rather than keep a
    // slot whose content no longer matches its header.
    Empty(slot);
    return FragmentOutcome::kDropped;
  }
  slot.last_ms = now_ms;
  if (header.index + 1 != slot.count) return FragmentOutcome::kTaken;
  message = slot.buffer->TakeAll();
  slot.count = 0;
  slot.next_index = 0;
  return FragmentOutcome::kComplete;
}

}  // namespace orv
