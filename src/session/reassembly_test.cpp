/*
 * Exercises PeerTable on the receiving side: the sequence rule for one sender, activation by id,
 * and reassembly of typed fragments into one message behind the header of fragment 0. Every
 * fragment comes from Piece, which builds a data frame as sender 3 and reads its header back. Add
 * hands it to AddFragment for that same sender, so each test first activates id 3. The later tests
 * pin the bounds a sender cannot push past: refused or dropped fragments, per-type caps, the idle
 * timeout and failed allocations.
 */
#include "session/reassembly.h"

#include <gtest/gtest.h>

#include "base/test_allocator.h"
#include "wire/frame_test_support.h"

namespace orv {
namespace {

struct Fragment {
  ProtocolFrame header;
  Bytes frame;
};

// The built frame is parsed back so that header and frame agree as AddFragment expects; a frame
// that fails to parse marks the test failed, but the piece is still returned. The sequence stays 1
// by default because these tests call AddFragment directly and never CheckSequence.
Fragment Piece(std::int16_t type, std::int16_t index, std::int16_t count, Bytes payload, std::uint32_t sequence = 1) {
  Fragment f;
  f.frame = DataFrame(sequence, 3, 255, type, index, count, payload);
  EXPECT_TRUE(ReadFrameHeader(f.frame, f.header));
  return f;
}

FragmentOutcome Add(PeerTable& peers, const Fragment& f, Bytes& message, std::int64_t now_ms = 0) {
  return peers.AddFragment(3, f.header, f.frame, message, now_ms);
}

TEST(PeerTableTest, SequenceStartsAnywhereThenFollowsByOne) {
  PeerTable peers;
  ASSERT_TRUE(peers.Activate(3));
  // Each step starts with last at 99, so a check that left it unwritten would show. The trace: 500
  // opens the sequence with nothing before it (0), 501 follows by one, 501 again and the older 17
  // are duplicates, 503 skips 502 and reports 501 as the highest in order, and 502 then closes the
  // gap.
  const struct {
    std::uint32_t sequence;
    SequenceCheck check;
    std::uint32_t last;
  } steps[] = {{500, SequenceCheck::kAccepted, 0},    {501, SequenceCheck::kAccepted, 500},
               {501, SequenceCheck::kDuplicate, 501}, {17, SequenceCheck::kDuplicate, 501},
               {503, SequenceCheck::kGap, 501},       {502, SequenceCheck::kAccepted, 501}};
  for (const auto& s : steps) {
    std::uint32_t last = 99;
    EXPECT_EQ(peers.CheckSequence(3, s.sequence, last), s.check) << s.sequence;
    EXPECT_EQ(last, s.last) << s.sequence;
  }
}

// -1 and 16 lie outside 0..15, and a second Activate of an active id is refused. After Reset and
// Activate, 2 is accepted even though 40 was seen before, which shows the received number went
// back to nothing.
TEST(PeerTableTest, ActivationIsForInactiveIdsUpToFifteen) {
  PeerTable peers;
  EXPECT_FALSE(peers.Activate(-1));
  EXPECT_FALSE(peers.Activate(16));
  EXPECT_TRUE(peers.Activate(15));
  EXPECT_FALSE(peers.Activate(15));
  EXPECT_TRUE(peers.IsActive(15));
  std::uint32_t last = 0;
  peers.CheckSequence(15, 40, last);
  peers.Reset(15);
  EXPECT_FALSE(peers.IsActive(15));
  EXPECT_TRUE(peers.Activate(15));
  EXPECT_EQ(peers.CheckSequence(15, 2, last), SequenceCheck::kAccepted);  // starts afresh
}

// Payloads of 2, 1 and 3 bytes join into one of 6, and the returned header's length is that total,
// not the 2 bytes fragment 0 carried.
TEST(PeerTableTest, FragmentsInOrderMakeOneMessageBehindOneHeader) {
  PeerTable peers;
  peers.Activate(3);
  Bytes message;
  EXPECT_EQ(Add(peers, Piece(2, 0, 3, {1, 2}), message), FragmentOutcome::kTaken);
  EXPECT_EQ(Add(peers, Piece(2, 1, 3, {3}), message), FragmentOutcome::kTaken);
  EXPECT_EQ(Add(peers, Piece(2, 2, 3, {4, 5, 6}), message), FragmentOutcome::kComplete);
  ProtocolFrame header;
  ASSERT_TRUE(ReadFrameHeader(message, header));
  EXPECT_EQ(header.length, 6);
  EXPECT_EQ(Bytes(message.begin() + kProtocolFrameSize, message.end()), (Bytes{1, 2, 3, 4, 5, 6}));
  // The slot is idle again: a new message starts with its fragment 0.
  EXPECT_EQ(Add(peers, Piece(2, 0, 1, {9}), message), FragmentOutcome::kComplete);
}

// Type 4 expects fragment 0 first and then each index in turn; anything else is refused and leaves
// the slot unchanged. Slots are per type, so type 8 completes while type 4 is stuck, and only
// Reset frees the stuck slot.
TEST(PeerTableTest, FragmentsThatDoNotFitTheirSlotAreRefused) {
  PeerTable peers;
  peers.Activate(3);
  Bytes message;
  EXPECT_EQ(Add(peers, Piece(4, 1, 2, {1}), message), FragmentOutcome::kRefused);  // no fragment 0 yet
  EXPECT_EQ(Add(peers, Piece(4, 0, 3, {1}), message), FragmentOutcome::kTaken);
  EXPECT_EQ(Add(peers, Piece(4, 0, 1, {2}), message), FragmentOutcome::kRefused);  // one in progress
  // Fragment 1 was lost: the slot keeps waiting for it and refuses the rest.
  EXPECT_EQ(Add(peers, Piece(4, 2, 3, {3}), message), FragmentOutcome::kRefused);
  EXPECT_EQ(Add(peers, Piece(8, 0, 1, {4}), message), FragmentOutcome::kComplete);  // other types go on
  peers.Reset(3);
  peers.Activate(3);
  EXPECT_EQ(Add(peers, Piece(4, 0, 1, {5}), message), FragmentOutcome::kComplete);
}

// Types 3, 1000 and -2 are neither 0 nor a single bit up to 1024, so they have no slot. The
// impossible pairs cover a count of zero or below, a count above the 1,000-fragment limit, a
// negative index, and an index at or past the count.
TEST(PeerTableTest, TypesWithoutStorageAndImpossibleCountsAreDropped) {
  PeerTable peers;
  peers.Activate(3);
  Bytes message;
  EXPECT_EQ(Add(peers, Piece(3, 0, 1, {1}), message), FragmentOutcome::kDropped);
  EXPECT_EQ(Add(peers, Piece(1000, 0, 1, {1}), message), FragmentOutcome::kDropped);
  const struct { std::int16_t index, count; } impossible[] = {{0, 0}, {0, -1}, {0, 1001}, {-1, 3}, {3, 3}, {5, 2}};
  for (const auto& c : impossible) {
    // Repeated many times, none of these may make the slot grow.
    for (int i = 0; i < 100; ++i) {
      EXPECT_EQ(Add(peers, Piece(2, c.index, c.count, Bytes(1000, 7)), message), FragmentOutcome::kDropped)
          << c.index << "/" << c.count;
    }
  }
  // The slot is untouched: a proper message still goes through whole.
  EXPECT_EQ(Add(peers, Piece(2, 0, 1, {42}), message), FragmentOutcome::kComplete);
  EXPECT_EQ(message.size(), kProtocolFrameSize + 1);
  EXPECT_TRUE(HasReassemblyStorage(0));
  EXPECT_TRUE(HasReassemblyStorage(1024));
  EXPECT_FALSE(HasReassemblyStorage(2048));
  EXPECT_FALSE(HasReassemblyStorage(-2));
}

TEST(PeerTableTest, EachTypeHoldsAtMostItsLargestRealMessage) {
  // For each type the cap is checked against ReassemblyCap and then driven to its edge; the large
  // types instead take four fragments of full payload, far beyond the small caps.
  const struct {
    std::int16_t type;
    std::size_t cap;
  } caps[] = {{0, 4138},
              {1, 4138},
              {4, 4138},
              {16, 4138},
              {32, 4138},
              {128, 16426},
              {256, 4138},
              {512, 4138},
              {1024, 4138},
              {2, PeerTable::kMaxMessageBuffer},
              {8, PeerTable::kMaxMessageBuffer},
              {64, PeerTable::kMaxMessageBuffer}};
  for (const auto& c : caps) {
    EXPECT_EQ(ReassemblyCap(c.type), c.cap) << c.type;
    PeerTable peers;
    peers.Activate(3);
    Bytes message;
    if (c.cap == PeerTable::kMaxMessageBuffer) {
      // Large types take messages far above any small cap.
      for (std::int16_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Add(peers, Piece(c.type, i, 4, Bytes(kMaxFramePayload, 1)), message), FragmentOutcome::kTaken);
      }
      EXPECT_EQ(Add(peers, Piece(c.type, 3, 4, Bytes(kMaxFramePayload, 1)), message), FragmentOutcome::kComplete);
      EXPECT_EQ(message.size(), kProtocolFrameSize + 4 * static_cast<std::size_t>(kMaxFramePayload));
      continue;
    }
    // Exactly the cap in two fragments is a message; one byte more is dropped
    // and the slot is free again at once.
    const std::size_t payload = c.cap - kProtocolFrameSize;
    // The payload is the cap less the header, so fragment 0 with payload-1 bytes and fragment 1
    // with one byte fill the cap exactly. With two bytes in fragment 1 the total is cap+1, and the
    // whole message is dropped, leaving HeldBytes at 0.
    EXPECT_EQ(Add(peers, Piece(c.type, 0, 2, Bytes(payload - 1, 1)), message), FragmentOutcome::kTaken) << c.type;
    EXPECT_EQ(Add(peers, Piece(c.type, 1, 2, {2}), message), FragmentOutcome::kComplete) << c.type;
    EXPECT_EQ(message.size(), c.cap);
    EXPECT_EQ(Add(peers, Piece(c.type, 0, 2, Bytes(payload - 1, 1)), message), FragmentOutcome::kTaken) << c.type;
    EXPECT_EQ(Add(peers, Piece(c.type, 1, 2, {2, 3}), message), FragmentOutcome::kDropped) << c.type;
    EXPECT_EQ(peers.HeldBytes(), 0u) << c.type;
    // A fragment 0 that cannot fit with its count (at least one byte for
    // each later fragment) is dropped before storage.
    EXPECT_EQ(Add(peers, Piece(c.type, 0, 1000, Bytes(payload - 998, 1)), message), FragmentOutcome::kDropped)
        << c.type;
    // With count 1000, fragment 0 carries payload-998 bytes and the 999 later fragments need at
    // least 999 more, so header plus payloads come to cap+1, one byte over.
    EXPECT_EQ(peers.HeldBytes(), 0u) << c.type;
    // A single-fragment message afterwards completes, so neither drop left the slot busy.
    EXPECT_EQ(Add(peers, Piece(c.type, 0, 1, {7}), message), FragmentOutcome::kComplete) << c.type;
  }
}

TEST(PeerTableTest, SlotsIdleLongerThanTheBoundAreEmptied) {
  PeerTable peers;
  peers.Activate(3);
  Bytes message;
  const std::int64_t start = 5'000;
  // Fragments are stamped with now_ms: type 2 at 5,000 and type 8 at 5,010.
  ASSERT_EQ(Add(peers, Piece(2, 0, 3, Bytes(kMaxFramePayload, 1)), message, start), FragmentOutcome::kTaken);
  ASSERT_EQ(Add(peers, Piece(8, 0, 3, Bytes(100, 1)), message, start + 10), FragmentOutcome::kTaken);
  EXPECT_GT(peers.HeldBytes(), static_cast<std::size_t>(kMaxFramePayload));
  // A slot is emptied only when it has been idle strictly longer than kSlotIdleMs. At start+60,000
  // neither goes; at +60,001 type 2 has waited 60,001 ms; at +60,002 type 8 has waited only
  // 59,992; at +60,011 it reaches 60,001 too.
  const struct {
    std::int64_t at;
    int dropped;
  } sweeps[] = {{start + kSlotIdleMs, 0},
                {start + kSlotIdleMs + 1, 1},
                {start + kSlotIdleMs + 2, 0},
                {start + kSlotIdleMs + 11, 1}};
  for (const auto& s : sweeps) EXPECT_EQ(peers.DropIdleSlots(s.at), s.dropped) << s.at;
  EXPECT_EQ(peers.HeldBytes(), 0u);
  // A slot that went quiet gives way to a new message without any sweep.
  ASSERT_EQ(Add(peers, Piece(4, 0, 2, {1}), message, start), FragmentOutcome::kTaken);
  EXPECT_EQ(Add(peers, Piece(4, 0, 1, {2}), message, start + kSlotIdleMs), FragmentOutcome::kRefused);
  EXPECT_EQ(Add(peers, Piece(4, 0, 1, {3}), message, start + kSlotIdleMs + 1), FragmentOutcome::kComplete);
  EXPECT_EQ(message.back(), 3);
}

// Under the 64 KiB FailAllocationsAbove guard, fragment 0 of 50,000 bytes is stored, but fragment
// 1 drops the whole message and releases its storage. Meanwhile a 580-byte type-32 message within
// its cap completes. Refused() rising shows the guard acted, and once it leaves scope the same
// three fragments complete.
TEST(PeerTableTest, StorageThatCannotBeHadDropsTheMessageOnly) {
  PeerTable peers;
  peers.Activate(3);
  Bytes message;
  const int refused_before = FailAllocationsAbove::Refused();
  {
    FailAllocationsAbove limit(64 * 1024);
    EXPECT_EQ(Add(peers, Piece(2, 0, 3, Bytes(kMaxFramePayload, 1)), message), FragmentOutcome::kTaken);
    EXPECT_EQ(Add(peers, Piece(2, 1, 3, Bytes(kMaxFramePayload, 1)), message), FragmentOutcome::kDropped);
    EXPECT_EQ(peers.HeldBytes(), 0u);
    // Small messages still go through meanwhile.
    EXPECT_EQ(Add(peers, Piece(32, 0, 1, Bytes(580, 1)), message), FragmentOutcome::kComplete);
  }
  EXPECT_GT(FailAllocationsAbove::Refused(), refused_before);
  for (std::int16_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Add(peers, Piece(2, i, 3, Bytes(kMaxFramePayload, 1)), message),
              i == 2 ? FragmentOutcome::kComplete : FragmentOutcome::kTaken);
  }
}

}  // namespace
}  // namespace orv
