/*
 * Drives a DeliveryWindow with a manual clock, a transport that records every written batch, a
 * test session link and a client that records acknowledgements. Each test starts the window's
 * three threads and waits until all of them block on the clock, so each Advance wakes them at a
 * known point. Writes complete only when a test calls OnWriteCompleted, so at most one batch is in
 * flight and the order of batches can be traced exactly.
 */
#include "session/delivery_window.h"

#include <gtest/gtest.h>

#include <future>

#include "net/transport_test_support.h"
#include "wire/frame_test_support.h"

namespace orv {
namespace {

class RecordingClient final : public WindowClient {
 public:
  bool SendAck(std::uint8_t peer, std::uint32_t sequence) override {
    std::lock_guard<std::mutex> hold(lock_);
    acks_.emplace_back(peer, sequence);
    // Wakes AwaitAcks so it can recheck the count.
    changed_.notify_all();
    return true;
  }
  void OnQueueSpace() override {}
  std::vector<std::pair<int, std::uint32_t>> AwaitAcks(std::size_t count) {
    std::unique_lock<std::mutex> hold(lock_);
    // Waits at most ten real seconds and then returns whatever arrived, so a missing
    // acknowledgement fails the comparison instead of hanging the test.
    changed_.wait_for(hold, std::chrono::seconds(10), [&] { return acks_.size() >= count; });
    return acks_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::pair<int, std::uint32_t>> acks_;
};

// Builds a data frame with the given sequence and a payload of `payload` bytes, all 1; the
// remaining fields are fixed.
Bytes Data(std::uint32_t sequence, std::size_t payload = 20000) {
  return DataFrame(sequence, 1, 255, 2, 0, 1, Bytes(payload, 1));
}

Bytes Control(FrameKind kind, std::uint32_t sequence, std::uint8_t sender = 4) {
  return BuildControlFrame(kind, sequence, sender, 1);
}

// Lists the header sequence number of every frame in one written batch, in order.
std::vector<std::uint32_t> Sequences(const Bytes& batch) {
  std::vector<std::uint32_t> out;
  for (const ProtocolFrame& header : HeadersIn(batch)) out.push_back(header.sequence);
  return out;
}

class DeliveryWindowTest : public ::testing::Test {
 protected:
  static constexpr int kThreads = 3;  // sender, watchdog, acknowledgements

  void StartWindow(const QueueLimits& limits = {}) {
    window_ = std::make_unique<DeliveryWindow>(transport_, session_, clock_, WindowTimings{}, limits);
    ASSERT_TRUE(window_->Start(client_));
    // All three threads must be parked on the clock before the test advances it.
    ASSERT_TRUE(clock_.AwaitWaiters(kThreads));
  }
  void TearDown() override {
    if (window_) window_->Stop(false);
  }

  ManualClock clock_;
  RecordingTransport transport_;
  TestSessionLink session_;
  RecordingClient client_;
  std::unique_ptr<DeliveryWindow> window_;
};

TEST_F(DeliveryWindowTest, MailboxOperationsDriveWritesTrimsAndResends) {
  StartWindow();
  // Frame 1 is written at once as its own batch; 2 and 3 queue behind it while it is in flight.
  for (std::uint32_t i = 1; i <= 3; ++i) ASSERT_EQ(window_->Enqueue(Data(i)), QueueAnswer::kDone);
  window_->OnWriteCompleted();
  // The acknowledgement of 1 trims it, leaving 2 and 3 (count 2), which were flushed as one batch
  // by the completion.
  ASSERT_EQ(window_->PeerAcked(Control(FrameKind::kAck, 1)), QueueAnswer::kDone);
  EXPECT_EQ(window_->State().count, 2u);
  ASSERT_EQ(window_->ResendFrom(Control(FrameKind::kResendRequest, 2)), QueueAnswer::kDone);  // in flight: later
  // Completing the {2, 3} write lets the deferred resend write {2, 3} again as the third batch.
  window_->OnWriteCompleted();
  ASSERT_TRUE(transport_.AwaitBatches(3));
  const std::vector<Bytes> batches = transport_.Batches();
  EXPECT_EQ(Sequences(batches[0]), (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(Sequences(batches[1]), (std::vector<std::uint32_t>{2, 3}));
  EXPECT_EQ(Sequences(batches[2]), (std::vector<std::uint32_t>{2, 3}));

  const Bytes ack = Control(FrameKind::kAck, 1);
  // Each call below is malformed: a 20-byte acknowledgement, a sender id of 16, a resend request
  // that is a data frame rather than a 26-byte frame, a 25-byte control frame and an empty frame.
  EXPECT_EQ(window_->PeerAcked(ByteView(ack).first(20)), QueueAnswer::kFailed);
  EXPECT_EQ(window_->PeerAcked(Control(FrameKind::kAck, 1, 16)), QueueAnswer::kFailed);
  EXPECT_EQ(window_->ResendFrom(Data(1, 4)), QueueAnswer::kFailed);
  EXPECT_EQ(window_->SendControl(ByteView(ack).first(25)), QueueAnswer::kFailed);
  EXPECT_EQ(window_->Enqueue({}), QueueAnswer::kFailed);
}

TEST_F(DeliveryWindowTest, EachPeersResendsAreHonouredAtMostOncePerInterval) {
  StartWindow();
  ASSERT_EQ(window_->Enqueue(Data(1)), QueueAnswer::kDone);
  // Frame 1 goes out alone; the first completion writes frame 2, and the second leaves nothing in
  // flight.
  ASSERT_EQ(window_->Enqueue(Data(2)), QueueAnswer::kDone);
  window_->OnWriteCompleted();
  ASSERT_TRUE(transport_.AwaitBatches(2));
  window_->OnWriteCompleted();
  const std::int64_t interval = window_->Timings().resend_interval_ms;
  const struct {
    std::int64_t advance_ms;
    std::uint8_t peer;
    bool rewrites;
  } requests[] = {
      {0, 4, true},
      {0, 4, false},
      {0, 5, true},  // another peer has its own interval
      {interval - 1, 4, false},
      {1, 4, true},
      {0, 4, false},
      {0, 5, true},
  };
  std::size_t batches = 2;
  for (const auto& r : requests) {
    clock_.Advance(r.advance_ms);
    ASSERT_EQ(window_->ResendFrom(Control(FrameKind::kResendRequest, 1, r.peer)), QueueAnswer::kDone);
    if (r.rewrites) {
      ASSERT_TRUE(transport_.AwaitBatches(++batches));
      EXPECT_EQ(Sequences(transport_.Batches().back()), (std::vector<std::uint32_t>{1, 2}));
      window_->OnWriteCompleted();
    }
    // Also proves that refused requests wrote no extra batch.
    EXPECT_EQ(transport_.Batches().size(), batches) << int{r.peer} << " after " << r.advance_ms;
  }
}

TEST_F(DeliveryWindowTest, ControlFrameWaitsWhenFullAndTheLatestReplacesIt) {
  // With these limits the queue holds data frames 1 and 2 plus one control frame (count 3); the
  // control frames after that wait as pending.
  StartWindow(QueueLimits{2, 1'000'000, 1, 50'000});
  ASSERT_EQ(window_->Enqueue(Data(1)), QueueAnswer::kDone);  // written at once
  ASSERT_EQ(window_->Enqueue(Data(2)), QueueAnswer::kDone);
  ASSERT_EQ(window_->SendControl(Control(FrameKind::kAck, 5)), QueueAnswer::kDone);  // the reserve
  ASSERT_EQ(window_->SendControl(Control(FrameKind::kAck, 6)), QueueAnswer::kDone);  // pending
  ASSERT_EQ(window_->SendControl(Control(FrameKind::kAck, 7)), QueueAnswer::kDone);  // replaces 6
  EXPECT_EQ(window_->State().count, 3u);
  // Completing 1 writes 2 together with the queued control frame 5; 7 stays pending because the
  // queue is still full.
  window_->OnWriteCompleted();  // writes 2 and 5
  ASSERT_TRUE(transport_.AwaitBatches(2));
  // Completing that batch frees room, so the pending frame 7 is queued and written alone; 6 was
  // replaced and never sent.
  window_->OnWriteCompleted();  // 5 leaves: room for 7
  ASSERT_TRUE(transport_.AwaitBatches(3));
  const std::vector<Bytes> batches = transport_.Batches();
  EXPECT_EQ(Sequences(batches[1]), (std::vector<std::uint32_t>{2, 5}));
  EXPECT_EQ(Sequences(batches[2]), (std::vector<std::uint32_t>{7}));
}

TEST_F(DeliveryWindowTest, AcknowledgementThreadReportsWhatArrivedInOrder) {
  StartWindow();
  window_->NoteReceived(3, 8);
  // One acknowledgement period of 500 ms makes sequence 8 due, since sender 3 was never
  // acknowledged before.
  clock_.Advance(500);
  EXPECT_EQ(client_.AwaitAcks(1), (std::vector<std::pair<int, std::uint32_t>>{{3, 8}}));
}

TEST_F(DeliveryWindowTest, WatchdogEndsASessionOnlyAfterTwoMinutesOfSilence) {
  StartWindow();
  // Without any receipt the watchdog does not end the session, however long the silence.
  clock_.Advance(200'000);  // nothing was ever received
  ASSERT_TRUE(clock_.AwaitWaiters(kThreads));
  window_->NoteChunkReceived(10);
  // 119 seconds after the last receipt is within the 120-second limit.
  clock_.Advance(119'000);
  ASSERT_TRUE(clock_.AwaitWaiters(kThreads));
  EXPECT_TRUE(session_.Ends().empty());
  // Now 129 seconds have passed without a receipt, more than the limit, so the next watchdog round
  // ends the session with code -1 and "timeout".
  clock_.Advance(10'000);
  window_->Stop(false);  // joins the watchdog
  EXPECT_EQ(session_.Ends(), (std::vector<std::pair<std::int32_t, std::string>>{{-1, "timeout"}}));
}

TEST_F(DeliveryWindowTest, WaitQueueDrainedGivesUpAfterTenSecondsOnTheClock) {
  StartWindow();
  ASSERT_EQ(window_->Enqueue(Data(1)), QueueAnswer::kDone);
  window_->OnWriteCompleted();  // written, never acknowledged
  const std::int64_t start = clock_.NowMs();
  std::int64_t gave_up_at = 0;
  auto drained = std::async(std::launch::async, [&] {
    const bool result = window_->WaitQueueDrained();
    gave_up_at = clock_.NowMs();
    return result;
  });
  for (int step = 0; step < 100; ++step) {
    // One waiter more than the window's threads: the drain loop also sleeps on the clock, 100 ms
    // per round.
    ASSERT_TRUE(clock_.AwaitWaiters(kThreads + 1)) << "stopped waiting after " << step * 100 << " ms";
    clock_.Advance(100);
  }
  // After 100 rounds of 100 ms the drain gives up at exactly 10,000 ms on the clock.
  EXPECT_FALSE(drained.get());
  EXPECT_EQ(gave_up_at, start + 10'000);

  // The acknowledgement trims frame 1, so the next drain finds the queue empty at once.
  window_->PeerAcked(Control(FrameKind::kAck, 1));
  EXPECT_TRUE(window_->WaitQueueDrained());
}

TEST_F(DeliveryWindowTest, RatesAreMeasuredOverTheLastInterval) {
  StartWindow();
  window_->NoteChunkReceived(6000);
  ASSERT_EQ(window_->Enqueue(Data(1, 2974)), QueueAnswer::kDone);  // a 3,000-byte batch
  window_->OnWriteCompleted();
  ASSERT_TRUE(clock_.AwaitWaiters(kThreads));
  clock_.Advance(3000);  // the sender thread's longest sleep
  ASSERT_TRUE(clock_.AwaitWaiters(kThreads));
  // 3,000 bytes written over 3,000 ms give 1,000 per second, and the 6,000 bytes received give
  // 2,000.
  EXPECT_EQ(window_->SentRate(), 1000);
  EXPECT_EQ(window_->ReceivedRate(), 2000);
}

TEST_F(DeliveryWindowTest, StoppedWindowRefusesWork) {
  StartWindow();
  window_->Stop(false);
  EXPECT_EQ(window_->Enqueue(Data(1)), QueueAnswer::kFailed);
  EXPECT_EQ(window_->SendControl(Control(FrameKind::kAck, 1)), QueueAnswer::kFailed);
  // TrimQueue refuses even when forced, since the window has stopped.
  EXPECT_FALSE(window_->TrimQueue(true));
}

}  // namespace
}  // namespace orv
