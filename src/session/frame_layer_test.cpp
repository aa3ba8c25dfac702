/*
 * Drives one frame layer with a manual clock and a recording transport, and plays peer 2 by
 * building its frames with a second codec holding the same key. Each case starts the layer, feeds
 * bytes through OnTransportBytes as the transport's receive thread would, and reads the written
 * batches back as frame headers. Writes are completed by hand with OnWriteCompleted, so the next
 * batch goes out only when a case allows it. Time-driven work such as acknowledgements and the
 * producer's pause runs only when the clock is advanced.
 */
#include "session/frame_layer.h"

#include <gtest/gtest.h>

#include <future>

#include "net/transport_test_support.h"
#include "wire/frame_test_support.h"

namespace orv {
namespace {

constexpr std::uint8_t kOwnId = 1;
constexpr std::uint8_t kPeer = 2;

// Both codecs get this same key, so the frames built for the peer decode on the layer's side and
// the reverse.
PayloadCodec::Key TestKey() {
  PayloadCodec::Key key;
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0xA0 + i);
  return key;
}

// Gives deterministic bytes that change with the seed, so messages of equal size can be told apart
// by content.
Bytes Pattern(std::size_t size, std::uint8_t seed = 1) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 13 + i / 251);
  return bytes;
}

// Concatenates frames into one byte stream, as the transport would deliver them back to back.
Bytes Joined(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

struct Received {
  std::int16_t type;
  Bytes data;
  std::uint8_t sender;
};

class FrameLayerTest : public ::testing::Test {
 protected:
  // This is the window's sender, watchdog and acknowledger threads. StartLayer waits until all
  // three sleep on the manual clock, so a later Advance reaches each of them.
  static constexpr int kThreads = 3;

  FrameLayerTest() {
    codec_.SetSessionKey(TestKey());
    peer_codec_.SetSessionKey(TestKey());
  }

  void StartLayer(const QueueLimits& limits = {}) {
    layer_ = std::make_unique<FrameLayer>(codec_, transport_, session_, clock_, WindowTimings{}, limits);
    layer_->SetOwnId(kOwnId);
    ASSERT_TRUE(layer_->ActivatePeer(kPeer));
    // The data-arrived notification (type 0, no data) is only counted. Real messages are recorded
    // and may trigger reply_, which runs on whatever thread called OnTransportBytes.
    ASSERT_TRUE(layer_->Start([this](std::int16_t type, ByteView data, std::uint8_t sender) {
      if (type == 0 && data.empty()) {
        ++notifications_;
        return -1;
      }
      received_.push_back({type, Bytes(data.begin(), data.end()), sender});
      if (reply_) reply_(type);
      return -1;
    }));
    ASSERT_EQ(transport_.Sink(), layer_.get());
    ASSERT_TRUE(clock_.AwaitWaiters(kThreads));
  }

  // The frames peer 2 sends for one message, numbered from `first`.
  std::vector<Bytes> FromPeer(std::int16_t type, const Bytes& plain, std::uint32_t first,
                              std::uint8_t target = kTargetEveryone) {
    // Encoding happens before cutting, and the frames are then renumbered from `first`: three
    // fragments with first 40 become 40, 41 and 42.
    std::vector<Bytes> frames = CutIntoFragments(peer_codec_.Encode(plain), type, kPeer, target);
    for (Bytes& frame : frames) StoreFrameSequence(frame, first++);
    return frames;
  }

  std::vector<ProtocolFrame> Written() {
    std::vector<ProtocolFrame> headers;
    for (const Bytes& batch : transport_.Batches()) {
      for (const ProtocolFrame& header : HeadersIn(batch)) headers.push_back(header);
    }
    return headers;
  }

  // The fillers that follow frames for one participant are left out; the
  // numbering test looks at them.
  std::vector<ProtocolFrame> WrittenOfKind(FrameKind kind) {
    std::vector<ProtocolFrame> out;
    for (const ProtocolFrame& header : Written()) {
      // Fillers are dropped here, so counts and sequence lists see only real frames.
      if (KindOnReceipt(header.kind) == kind && header.type != kSequenceFillerType) out.push_back(header);
    }
    return out;
  }

  // Completes writes (as the transport's thread would) until `count` batches went out.
  void CompleteUntil(std::size_t count) {
    // Each completion lets the window write its next batch. The loop ends early when no new batch
    // appears, so a stalled window cannot spin it forever.
    while (transport_.Batches().size() < count) {
      const std::size_t before = transport_.Batches().size();
      layer_->OnWriteCompleted();
      if (!transport_.AwaitBatches(before + 1)) break;
    }
  }

  ManualClock clock_;
  RecordingTransport transport_;
  TestSessionLink session_;
  PayloadCodec codec_;
  PayloadCodec peer_codec_;
  std::vector<Received> received_;
  int notifications_ = 0;
  std::function<void(std::int16_t)> reply_;
  std::unique_ptr<FrameLayer> layer_;
};

TEST_F(FrameLayerTest, MessagesGoOutCodedCutAndNumberedFromOne) {
  StartLayer();
  const Bytes one_frame = Pattern(49996);   // codes to exactly 50,000 bytes
  const Bytes two_frames = Pattern(49997);  // codes to 50,016 bytes: 50,000 and 16
  // Target 0 is written as 255, the everyone target, while the message for 9 keeps its target.
  ASSERT_TRUE(layer_->SendProtocolMessage(2, one_frame, 0));
  ASSERT_TRUE(layer_->SendProtocolMessage(2, two_frames, 9));
  CompleteUntil(3);
  const std::vector<ProtocolFrame> frames = Written();
  // Each frame for participant 9 is followed by an empty filler for
  // everyone with its number, so the others' count of this sender's frames
  // has no hole.
  const struct {
    std::uint32_t sequence;
    std::int32_t length;
    std::int16_t type, index, count;
    std::uint8_t target;
  } expected[] = {{1, 50000, 2, 0, 1, 255},
                  {2, 50000, 2, 0, 2, 9},
                  {2, 0, kSequenceFillerType, 0, 1, 255},
                  {3, 16, 2, 1, 2, 9},
                  {3, 0, kSequenceFillerType, 0, 1, 255}};
  ASSERT_EQ(frames.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(frames[i].sequence, expected[i].sequence) << i;
    EXPECT_EQ(frames[i].length, expected[i].length) << i;
    EXPECT_EQ(frames[i].type, expected[i].type) << i;
    EXPECT_EQ(frames[i].index, expected[i].index) << i;
    EXPECT_EQ(frames[i].count, expected[i].count) << i;
    EXPECT_EQ(frames[i].target, expected[i].target) << i;
    EXPECT_EQ(frames[i].sender, kOwnId) << i;
  }
  const std::vector<Bytes> batches = transport_.Batches();
  // The payload after the first batch's header decodes back to the first message, so the coded
  // frame carries exactly that message.
  EXPECT_EQ(codec_.Decode(ByteView(batches[0]).subspan(kProtocolFrameSize)), one_frame);
}

TEST_F(FrameLayerTest, RefusedMessagesLeaveNothingQueued) {
  StartLayer();
  std::vector<std::int16_t> hooked;
  layer_->SetSendHook([&](std::int16_t type, ByteView, std::uint8_t) { hooked.push_back(type); });
  // This exceeds the 1,000-fragment limit, so the layer refuses it before queuing anything.
  const Bytes too_long(49'999'997);  // codes to 50,000,016 bytes: 1,001 fragments
  EXPECT_FALSE(layer_->SendProtocolMessage(2, too_long, 0));
  PayloadCodec keyless;
  RecordingTransport other_transport;
  // Without a session key, only KeyUse::kPreJoin messages are accepted.
  FrameLayer before_join(keyless, other_transport, session_, clock_);
  before_join.Start([](std::int16_t, ByteView, std::uint8_t) { return 0; });
  EXPECT_FALSE(before_join.SendProtocolMessage(32, Pattern(10), 0));
  EXPECT_EQ(before_join.Window().State().count, 0u);
  EXPECT_TRUE(before_join.SendProtocolMessage(32, Pattern(10), 0, KeyUse::kPreJoin));
  before_join.Stop(false);
  EXPECT_EQ(layer_->Window().State().count, 0u);
  ASSERT_TRUE(layer_->SendProtocolMessage(4, Pattern(3), 0));
  EXPECT_EQ(Written().back().sequence, 1u);  // the refused message took no numbers
  // The hook saw the refused type 2 as well, so it runs even when the message is then refused; the
  // keyless layer had no hook.
  EXPECT_EQ(hooked, (std::vector<std::int16_t>{2, 4}));
}

TEST_F(FrameLayerTest, MessageFromChunksIsReassembledDecodedAndAcknowledged) {
  StartLayer();
  const Bytes plain = Pattern(120'000, 7);
  const Bytes stream = Joined(FromPeer(2, plain, 40));
  int chunks = 0;
  for (std::size_t at = 0; at < stream.size(); at += 7001, ++chunks) {
    layer_->OnTransportBytes(ByteView(stream).subspan(at, std::min<std::size_t>(7001, stream.size() - at)));
    // The chunk that crosses byte 100,000 completes the second of three fragments; the expected 67
    // is 2 of 3 as a rounded percentage.
    if (at < 100'000 && at + 7001 >= 100'000) {
      EXPECT_EQ(layer_->GetReceiveProgress(2), 67);
    }
  }
  // Every chunk brings one data-arrived notification and one keep-alive, even chunks that complete
  // no frame.
  EXPECT_EQ(notifications_, chunks);
  EXPECT_EQ(layer_->GetReceiveProgress(2), 100);
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].type, 2);
  EXPECT_EQ(received_[0].sender, kPeer);
  EXPECT_EQ(received_[0].data, plain);
  EXPECT_EQ(session_.keep_alive_calls.load(), chunks);

  // Advancing past the acknowledgement age lets the acknowledger send one acknowledgement for 42,
  // the last of 40, 41 and 42.
  clock_.Advance(500);
  ASSERT_TRUE(transport_.AwaitBatches(1));
  const std::vector<ProtocolFrame> acks = WrittenOfKind(FrameKind::kAck);
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0].sequence, 42u);
  EXPECT_EQ(acks[0].target, kPeer);
}

// Frame 5 arrives twice but is delivered once. Frame 6 is for participant 7 and is not delivered,
// and frame 7 is addressed to the own id.
TEST_F(FrameLayerTest, DuplicatesAndMessagesForOthersAreNotDelivered) {
  StartLayer();
  const Bytes frame = Joined(FromPeer(32, Pattern(580), 5));
  layer_->OnTransportBytes(frame);
  layer_->OnTransportBytes(frame);
  layer_->OnTransportBytes(Joined(FromPeer(32, Pattern(580), 6, 7)));  // for participant 7
  layer_->OnTransportBytes(Joined(FromPeer(32, Pattern(580), 7, kOwnId)));
  ASSERT_EQ(received_.size(), 2u);
  EXPECT_EQ(received_[1].data, Pattern(580));
  clock_.Advance(500);
  ASSERT_TRUE(transport_.AwaitBatches(1));
  // The acknowledgement reaches 7 only because frame 6 advanced the sequence although it was not
  // delivered.
  EXPECT_EQ(WrittenOfKind(FrameKind::kAck).at(0).sequence, 7u);  // the one for 7 counted too
}

TEST_F(FrameLayerTest, GapAsksForResendAndTheFrameWaitsForIt) {
  StartLayer();
  layer_->OnTransportBytes(Joined(FromPeer(1, Pattern(8, 1), 10)));
  layer_->OnTransportBytes(Joined(FromPeer(1, Pattern(8, 3), 12)));  // 11 is missing
  // The request for 11 goes out at once, without any clock advance.
  const std::vector<ProtocolFrame> requests = WrittenOfKind(FrameKind::kResendRequest);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].sequence, 11u);
  EXPECT_EQ(requests[0].target, kPeer);
  layer_->OnTransportBytes(Joined(FromPeer(1, Pattern(8, 2), 11)));
  // The peer answers by sending from 11 on, so 12 comes again. Three deliveries in seed order show
  // each frame delivered once, after 11.
  layer_->OnTransportBytes(Joined(FromPeer(1, Pattern(8, 3), 12)));
  ASSERT_EQ(received_.size(), 3u);
  for (std::uint8_t i = 0; i < 3; ++i) EXPECT_EQ(received_[i].data, Pattern(8, i + 1));
}

TEST_F(FrameLayerTest, LargeGapEndsASessionOfThreeButNotOfTwo) {
  const struct {
    std::int32_t participants;
    std::uint32_t next;
    bool ends;
  } cases[] = {{3, 113, true}, {3, 111, false}, {2, 500, false}};
  for (const auto& c : cases) {
    TestSessionLink session;
    session.participants = c.participants;
    RecordingTransport transport;
    FrameLayer layer(codec_, transport, session, clock_);
    layer.SetOwnId(kOwnId);
    layer.ActivatePeer(kPeer);
    layer.Start([](std::int16_t, ByteView, std::uint8_t) { return 0; });
    layer.OnTransportBytes(Joined(FromPeer(1, Pattern(8), 10)));
    layer.OnTransportBytes(Joined(FromPeer(1, Pattern(8), c.next)));
    EXPECT_EQ(session.restart_requested.load(), c.ends) << c.next;
    using Ends = std::vector<std::pair<std::int32_t, std::string>>;
    EXPECT_EQ(session.Ends(), (c.ends ? Ends{{2, ""}} : Ends{}));
    // When the session goes on, the only write is the resend request; when it ends, nothing is
    // written.
    EXPECT_EQ(transport.Batches().empty(), c.ends) << c.next;  // otherwise a resend request went out
  }
}

TEST_F(FrameLayerTest, PeerResendRequestAndAcknowledgementDriveTheQueue) {
  StartLayer();
  // Each 30,000-byte message is one frame, numbered 1 to 3.
  for (std::uint8_t i = 0; i < 3; ++i) ASSERT_TRUE(layer_->SendProtocolMessage(8, Pattern(30'000, i), kPeer));
  CompleteUntil(3);
  // Completing the third write leaves the window idle before the requests arrive.
  layer_->OnWriteCompleted();
  layer_->OnTransportBytes(BuildControlFrame(FrameKind::kResendRequest, 2, kPeer, 5));  // not for us
  // A resend request addressed to participant 5 changes nothing.
  EXPECT_EQ(transport_.Batches().size(), 3u);
  layer_->OnTransportBytes(BuildControlFrame(FrameKind::kResendRequest, 2, kPeer, kOwnId));
  CompleteUntil(5);
  std::vector<std::uint32_t> sequences;
  for (const ProtocolFrame& header : WrittenOfKind(FrameKind::kData)) sequences.push_back(header.sequence);
  EXPECT_EQ(sequences, (std::vector<std::uint32_t>{1, 2, 3, 2, 3}));  // each with its filler
  layer_->OnWriteCompleted();
  // One acknowledgement of 3 clears all three frames, since it covers every frame up to that
  // number.
  layer_->OnTransportBytes(BuildControlFrame(FrameKind::kAck, 3, kPeer, kTargetEveryone));
  EXPECT_EQ(layer_->Window().State().count, 0u);
}

TEST_F(FrameLayerTest, ResetPeerIsIgnoredUntilActivatedAgain) {
  StartLayer();
  layer_->OnTransportBytes(Joined(FromPeer(32, Pattern(5), 100)));
  layer_->ResetPeer(kPeer);
  layer_->OnTransportBytes(Joined(FromPeer(32, Pattern(5), 101)));
  EXPECT_EQ(received_.size(), 1u);
  ASSERT_TRUE(layer_->ActivatePeer(kPeer));
  layer_->OnTransportBytes(Joined(FromPeer(32, Pattern(5), 3)));  // a fresh start, any number
  EXPECT_EQ(received_.size(), 2u);
  EXPECT_FALSE(layer_->ActivatePeer(kPeer));
  EXPECT_FALSE(layer_->ActivatePeer(16));
}

// A handler on the receive thread replies while a producer waits for room
// in a full queue (holding the send lock). The receive thread must neither
// wait nor lose the reply, and must still take the acknowledgements that
// make room.
TEST_F(FrameLayerTest, ReceiveThreadNeverWaitsForQueueSpace) {
  // With these limits, two queued messages leave the third sender waiting for room.
  StartLayer(QueueLimits{2, 1'000'000, 4, 50'000});
  ASSERT_TRUE(layer_->SendProtocolMessage(8, Pattern(10, 1), kPeer));
  ASSERT_TRUE(layer_->SendProtocolMessage(8, Pattern(10, 2), kPeer));
  auto producer = std::async(std::launch::async, [&] { return layer_->SendProtocolMessage(8, Pattern(10, 3), kPeer); });
  // Four waiters means the window's three threads plus the producer, which is asleep on the clock.
  ASSERT_TRUE(clock_.AwaitWaiters(kThreads + 1));  // the producer sleeps on the full queue

  reply_ = [&](std::int16_t type) {
    if (type == 32) {
      EXPECT_TRUE(layer_->SendProtocolMessage(64, Pattern(4, 9), kPeer));
    }
  };
  // This thread plays the transport's receive thread: the type 32 message triggers the reply, two
  // write completions free the window, and the peer's acknowledgement of 2 empties the queue.
  auto receiving = std::async(std::launch::async, [&] {
    layer_->OnTransportBytes(Joined(FromPeer(32, Pattern(580), 1)));
    layer_->OnWriteCompleted();
    layer_->OnWriteCompleted();
    layer_->OnTransportBytes(BuildControlFrame(FrameKind::kAck, 2, kPeer, kOwnId));
  });
  ASSERT_EQ(receiving.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(layer_->Window().State().count, 0u);  // acknowledged while the producer waited

  clock_.Advance(100);  // the producer's pause ends; it queues, then moves the reply in
  EXPECT_TRUE(producer.get());
  CompleteUntil(4);
  std::vector<std::pair<std::int16_t, std::uint32_t>> sent;
  for (const ProtocolFrame& header : WrittenOfKind(FrameKind::kData)) sent.emplace_back(header.type, header.sequence);
  // The reply was neither lost nor put ahead of the producer: it got number 4, after the
  // producer's 3.
  EXPECT_EQ(sent, (std::vector<std::pair<std::int16_t, std::uint32_t>>{{8, 1}, {8, 2}, {8, 3}, {64, 4}}));
}

// Without a producer, a reply that finds the queue full waits in the outbox
// until the sender thread has room for it.
TEST_F(FrameLayerTest, ReplyFindingTheQueueFullIsSentOnceRoomIsMade) {
  StartLayer(QueueLimits{1, 1'000'000, 4, 50'000});
  ASSERT_TRUE(layer_->SendProtocolMessage(8, Pattern(10), kPeer));
  reply_ = [&](std::int16_t) { EXPECT_TRUE(layer_->SendProtocolMessage(64, Pattern(4), kPeer)); };
  layer_->OnTransportBytes(Joined(FromPeer(32, Pattern(580), 1)));
  // The reply found the one slot taken, so it waits in the outbox instead of the queue.
  EXPECT_EQ(layer_->Window().State().count, 1u);
  layer_->OnWriteCompleted();
  layer_->OnTransportBytes(BuildControlFrame(FrameKind::kAck, 1, kPeer, kOwnId));
  // The acknowledgement frees the slot, and the sender thread's next pass drains the outbox and
  // writes the reply as the second batch.
  ASSERT_TRUE(transport_.AwaitBatches(2));
  EXPECT_EQ(WrittenOfKind(FrameKind::kData).back().type, 64);
}

}  // namespace
}  // namespace orv
