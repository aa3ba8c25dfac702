#pragma once
// The 26-byte header in front of every fragment that participants exchange
// through the relay, its payload checksum, and the cutting of a coded
// message into numbered data frames.
//
// Layout, little-endian, no padding:
//   0 magic "DIDAZ" | 5 kind | 6 sequence u32 | 10 sender | 11 target |
//   12 checksum u32 | 16 length i32 | 20 type i16 | 22 index i16 | 24 count i16
// Pure functions; no state.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/byte_io.h"

namespace orv {

inline constexpr std::size_t kProtocolFrameSize = 26;
inline constexpr std::int32_t kMaxFramePayload = 50000;
inline constexpr std::int32_t kMaxMessageFragments = 1000;
inline constexpr std::uint8_t kTargetEveryone = 255;
inline constexpr std::uint8_t kPeerSlots = 16;  // participant ids 0..15
inline constexpr std::int16_t kMaxMessageType = 1024;
inline constexpr std::array<std::uint8_t, 5> kFrameMagic = {'D', 'I', 'D', 'A', 'Z'};

// Field offsets, for the few places that patch a header in place.
inline constexpr std::size_t kFrameSequenceOffset = 6;
inline constexpr std::size_t kFrameLengthOffset = 16;

enum class FrameKind : std::uint8_t { kAck = 1, kResendRequest = 2, kData = 3 };

struct ProtocolFrame {
  std::uint8_t kind = static_cast<std::uint8_t>(FrameKind::kData);  // raw byte
  std::uint32_t sequence = 0;
  std::uint8_t sender = 0;
  std::uint8_t target = 0;
  std::uint32_t checksum = 0;
  std::int32_t length = 0;
  std::int16_t type = 0;
  std::int16_t index = 0;
  std::int16_t count = 0;
};

// On receipt 1 and 2 are control frames; every other kind byte means data.
FrameKind KindOnReceipt(std::uint8_t raw_kind);

// The sum, modulo 2^32, of the payload's whole little-endian 32-bit words;
// the 0 to 3 bytes after the last whole word do not count.
std::uint32_t PayloadChecksum(ByteView payload);

void AppendFrameHeader(const ProtocolFrame& frame, Bytes& out);
// Reads a header from the first 26 bytes; false when fewer are there or the
// magic is missing. Fields are taken as they are, not validated.
[[nodiscard]] bool ReadFrameHeader(ByteView bytes, ProtocolFrame& frame);

// A 26-byte acknowledgement or resend request: zero in every field after
// the target.
Bytes BuildControlFrame(FrameKind kind, std::uint32_t sequence, std::uint8_t sender, std::uint8_t target);

// Target 0 cannot address participant 0: it means everyone.
std::uint8_t AddressedTarget(std::uint8_t target);

// ceil(coded_size / 50,000); a message needing more than 1,000 is refused.
std::size_t FragmentCount(std::size_t coded_size);

// The data frames of one coded message: header (sequence 0, stamped when
// the frame is queued) and up to 50,000 payload bytes each. Empty when the
// message is empty or needs more than 1,000 fragments.
std::vector<Bytes> CutIntoFragments(ByteView coded, std::int16_t type, std::uint8_t sender, std::uint8_t target);

void StoreFrameSequence(std::span<std::uint8_t> frame, std::uint32_t sequence);

// A sender numbers all its data frames in one sequence, but the relay hands
// a frame for one participant to that participant only, so every other one
// would see a hole in the numbers and wait for ever for a frame it cannot
// get. Each frame for one participant is therefore followed by a filler for
// everyone with the same number: an empty data frame of a type without
// reassembly storage, which a receiver counts and drops. The addressee has
// the number already and takes the filler as a duplicate.
inline constexpr std::int16_t kSequenceFillerType = 3;
Bytes BuildSequenceFiller(std::uint8_t sender);
// Stamps `sequence` into every whole frame of `entry` (a frame, or a frame
// and its filler).
void StoreEntrySequence(std::span<std::uint8_t> entry, std::uint32_t sequence);

// Offset of the first magic in `bytes`, or bytes.size() when there is none.
std::size_t FindFrameMagic(ByteView bytes);
// How many bytes at the end of `bytes` could still be the start of a magic
// (0 to 4): all that must be kept of a stretch without a magic.
std::size_t MagicPrefixAtEnd(ByteView bytes);

}  // namespace orv
