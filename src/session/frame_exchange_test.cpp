// Two participants exchange a thousand messages each way through their frame layers
// and delivery windows over a faulty in-memory link: batches are lost,
// fail, arrive twice, late or out of order, and the bytes arrive cut at
// random points. Every message must arrive exactly once, intact, and in
// order per type.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "net/memory_transport.h"
#include "net/transport_test_support.h"
#include "session/frame_layer.h"

namespace orv {
namespace {

constexpr int kMessagesEachWay = 1000;
constexpr std::array<std::int16_t, 10> kTypes = {1, 2, 4, 8, 32, 64, 128, 256, 512, 1024};
// The types whose messages may be large (screen, file transfer, clipboard);
// the receiver caps the others at a few KB.
constexpr std::array<std::int16_t, 3> kLargeTypes = {2, 8, 64};

struct Planned {
  std::int16_t type;
  std::size_t size;
  std::uint32_t seed;
};

// Mostly small messages (some empty), one in 50 of up to 300 KB, and
// two large ones of 1.5 and 3 MB each way.
std::vector<Planned> Plan(int side) {
  std::mt19937 random(static_cast<std::uint32_t>(side) + 77);
  std::vector<Planned> plan;
  for (int i = 0; i < kMessagesEachWay; ++i) {
    std::size_t size = std::uniform_int_distribution<std::size_t>(0, 2000)(random);
    if (i % 50 == 7) size = 0;
    if (i % 50 == 3) size = std::uniform_int_distribution<std::size_t>(50'000, 300'000)(random);
    if (i == 400) size = 3'000'000;
    if (i == 800) size = 1'500'000;
    const std::int16_t type =
        size > 2000 ? kLargeTypes[random() % kLargeTypes.size()] : kTypes[random() % kTypes.size()];
    plan.push_back({type, size, static_cast<std::uint32_t>(random())});
  }
  return plan;
}

Bytes Content(const Planned& message) {
  Bytes bytes(message.size);
  std::uint32_t state = message.seed;
  for (std::uint8_t& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(state >> 16);
  }
  return bytes;
}

bool Matches(ByteView data, const Planned& message) {
  const Bytes want = Content(message);
  return std::equal(data.begin(), data.end(), want.begin(), want.end());
}

WindowTimings FastTimings() {
  // The rules are the program's; only the periods are shortened so that the
  // exchange takes seconds.
  WindowTimings timings;
  timings.sender_wait_ms = 20;
  timings.full_retry_ms = 2;
  timings.ack_period_ms = 5;
  timings.ack_age_ms = 15;
  timings.drain_poll_ms = 5;
  timings.unacknowledged_resend_ms = 100;
  timings.resend_interval_ms = 20;
  return timings;
}

// One participant: its codec, session, frame layer, and the check of what
// it receives against the other side's plan.
class Participant {
 public:
  Participant(std::uint8_t id, std::uint8_t peer, Transport& transport, const std::vector<Planned>& expected)
      : id_(id), peer_(peer) {
    PayloadCodec::Key key;
    key.fill(0x3C);
    codec_.SetSessionKey(key);
    for (std::size_t i = 0; i < expected.size(); ++i) expected_[expected[i].type].push_back(expected[i]);
    layer_ = std::make_unique<FrameLayer>(codec_, transport, session_, SystemClock(), FastTimings());
    layer_->SetOwnId(id);
    layer_->ActivatePeer(peer);
    layer_->Start([this](std::int16_t type, ByteView data, std::uint8_t sender) {
      if (type != 0) Check(type, data, sender);
      return -1;
    });
  }

  FrameLayer& Layer() { return *layer_; }

  // Waits until `count` messages arrived; false after the real-time limit.
  bool AwaitReceived(std::size_t count, std::chrono::seconds limit) {
    std::unique_lock<std::mutex> hold(lock_);
    return arrived_.wait_for(hold, limit, [&] { return received_ >= count; });
  }
  std::size_t Received() {
    std::lock_guard<std::mutex> hold(lock_);
    return received_;
  }
  std::vector<std::string> Problems() {
    std::lock_guard<std::mutex> hold(lock_);
    return problems_;
  }

 private:
  void Check(std::int16_t type, ByteView data, std::uint8_t sender) {
    std::lock_guard<std::mutex> hold(lock_);
    ++received_;
    arrived_.notify_all();
    std::size_t& next = next_[type];
    const std::vector<Planned>& of_type = expected_[type];
    std::string problem;
    if (sender != peer_) {
      problem = "sender " + std::to_string(sender);
    } else if (next >= of_type.size()) {
      problem = "one message too many";
    } else if (!Matches(data, of_type[next])) {
      problem = "message " + std::to_string(next) + " of " + std::to_string(data.size()) + " bytes differs";
    }
    ++next;
    if (!problem.empty() && problems_.size() < 10) {
      problems_.push_back("participant " + std::to_string(id_) + ", type " + std::to_string(type) + ": " + problem);
    }
  }

  const std::uint8_t id_;
  const std::uint8_t peer_;
  PayloadCodec codec_;
  TestSessionLink session_;
  std::map<std::int16_t, std::vector<Planned>> expected_;
  std::mutex lock_;  // guards the check's state
  std::condition_variable arrived_;
  std::map<std::int16_t, std::size_t> next_;
  std::size_t received_ = 0;
  std::vector<std::string> problems_;
  std::unique_ptr<FrameLayer> layer_;
};

// Sends the plan's messages of the listed types, in plan order.
void Produce(FrameLayer& layer, const std::vector<Planned>& plan, std::size_t from, std::uint8_t target,
             const std::vector<std::int16_t>& types) {
  for (std::size_t i = from; i < plan.size(); ++i) {
    if (std::find(types.begin(), types.end(), plan[i].type) == types.end()) continue;
    EXPECT_TRUE(layer.SendProtocolMessage(plan[i].type, Content(plan[i]), target)) << i;
  }
}

TEST(FrameExchangeTest, ThousandMessagesEachWaySurviveAFaultyLink) {
  const std::vector<Planned> plans[2] = {Plan(0), Plan(1)};
  MemoryLink link(SystemClock(), 4242);
  Participant one(1, 2, link.End(0), plans[1]);
  Participant two(2, 1, link.End(1), plans[0]);
  Participant* sides[2] = {&one, &two};
  link.End(0).BeginReading();
  link.End(1).BeginReading();

  // A participant takes the first frame it sees from a peer as the start of
  // that peer's stream, so the first message each way goes over a clean link.
  ASSERT_TRUE(one.Layer().SendProtocolMessage(plans[0][0].type, Content(plans[0][0]), 2));
  ASSERT_TRUE(two.Layer().SendProtocolMessage(plans[1][0].type, Content(plans[1][0]), 1));
  ASSERT_TRUE(one.AwaitReceived(1, std::chrono::seconds(10)));
  ASSERT_TRUE(two.AwaitReceived(1, std::chrono::seconds(10)));
  link.SetFaults(LinkFaults{.drop = 0.05,
                            .fail = 0.01,
                            .duplicate = 0.02,
                            .reorder = 0.02,
                            .reorder_delay_ms = 3,
                            .max_delay_ms = 1,
                            .max_chunk = 6000});

  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> producers;
  for (int side = 0; side < 2; ++side) {
    FrameLayer& layer = sides[side]->Layer();
    const std::uint8_t target = static_cast<std::uint8_t>(side == 0 ? 2 : 1);
    // Two producers per side, each with its own types, share the send path.
    producers.emplace_back(Produce, std::ref(layer), std::cref(plans[side]), 1, target,
                           std::vector<std::int16_t>{1, 2, 4, 8, 32});
    producers.emplace_back(Produce, std::ref(layer), std::cref(plans[side]), 1, target,
                           std::vector<std::int16_t>{64, 128, 256, 512, 1024});
  }
  for (std::thread& producer : producers) producer.join();
  EXPECT_TRUE(one.AwaitReceived(kMessagesEachWay, std::chrono::seconds(60)));
  EXPECT_TRUE(two.AwaitReceived(kMessagesEachWay, std::chrono::seconds(60)));
  EXPECT_TRUE(one.Layer().Window().WaitQueueDrained());
  EXPECT_TRUE(two.Layer().Window().WaitQueueDrained());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  one.Layer().Stop(false);
  two.Layer().Stop(false);
  link.Stop();
  const MemoryLink::Counters counters = link.Stats();
  std::printf("exchange: %.2f s, %zu batches (%zu lost, %zu failed, %zu twice, %zu reordered), %zu chunks\n", seconds,
              counters.batches, counters.dropped, counters.failed, counters.duplicated, counters.reordered,
              counters.chunks);
  for (Participant* side : sides) {
    EXPECT_EQ(side->Received(), static_cast<std::size_t>(kMessagesEachWay));
    EXPECT_EQ(side->Problems(), std::vector<std::string>{});
  }
  EXPECT_GT(counters.dropped, 0u);
}

}  // namespace
}  // namespace orv
