/*
 * Joins two Endpoint transports through one Shared state, guarded by one lock. WriteBatch on one
 * end applies the fault settings, queues a completion on the writer, and puts copies into the
 * peer's inbox keyed by due time on the injected clock. Each end's worker thread takes due work
 * under the lock, then calls its sink outside the lock. It marks in_callback_ while doing so,
 * which lets SetSink(nullptr) wait for the callbacks to finish. Stop sets `stopped`, then wakes
 * and joins both workers.
 */
#include "net/memory_transport.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace orv {

// State both ends share; one lock guards it and every endpoint's queues.
struct MemoryLink::Shared {
  explicit Shared(Clock& c, std::uint32_t seed) : clock(c), random(seed) {}
  Clock& clock;
  std::mutex lock;
  std::condition_variable callbacks_done;
  std::mt19937 random;
  LinkFaults faults;
  Counters counters;
  bool stopped = false;

  // With a share of 0 no number is drawn. Turning a fault on therefore shifts every later draw
  // from the same generator.
  bool Roll(double share) { return share > 0 && std::uniform_real_distribution<double>(0, 1)(random) < share; }
  // The range is inclusive: 0 through max.
  std::int64_t Draw(std::int64_t max) { return std::uniform_int_distribution<std::int64_t>(0, max)(random); }
};

class MemoryLink::Endpoint final : public Transport {
 public:
  Endpoint(Shared& shared, std::uint32_t seed) : shared_(shared), chunk_random_(seed) {}
  ~Endpoint() override { Join(); }

  void Connect(Endpoint& peer) { peer_ = &peer; }
  void Launch() {
    worker_ = std::thread([this] { Run(); });
  }
  void Wake() { wake_.Set(); }
  void Join() {
    if (worker_.joinable()) worker_.join();
  }

  void SetSink(TransportSink* sink) override {
    std::unique_lock<std::mutex> hold(shared_.lock);
    sink_ = sink;
    // Detaching waits until the worker's current callback returns. After this the old sink gets no
    // further calls.
    if (sink == nullptr) shared_.callbacks_done.wait(hold, [this] { return !in_callback_; });
    wake_.Set();
  }

  bool BeginReading() override {
    std::lock_guard<std::mutex> hold(shared_.lock);
    // Bytes that arrive before this stay in the inbox. Write completions are delivered either way.
    reading_ = true;
    wake_.Set();
    return !shared_.stopped;
  }

  bool WriteBatch(ByteView batch) override {
    std::lock_guard<std::mutex> hold(shared_.lock);
    if (shared_.stopped) return false;
    Counters& counters = shared_.counters;
    const LinkFaults& faults = shared_.faults;
    ++counters.batches;
    const bool failed = shared_.Roll(faults.fail);
    // A completion is queued for every accepted write: false when failed, true otherwise,
    // including dropped batches.
    completions_.push_back(!failed);
    wake_.Set();
    if (failed) {
      ++counters.failed;
      return true;
    }
    if (shared_.Roll(faults.drop)) {
      ++counters.dropped;
      return true;
    }
    // The delay is drawn in milliseconds and converted to microseconds of the clock.
    std::int64_t due = shared_.clock.NowUs() + 1000 * (faults.max_delay_ms > 0 ? shared_.Draw(faults.max_delay_ms) : 0);
    if (shared_.Roll(faults.reorder)) {
      ++counters.reordered;
      // A reordered batch gets a fixed extra delay, so batches written after it can arrive first.
      due += 1000 * faults.reorder_delay_ms;
    }
    const int copies = shared_.Roll(faults.duplicate) ? 2 : 1;
    counters.duplicated += copies - 1;
    // Both copies share one due time. The multimap keeps them in insertion order.
    for (int i = 0; i < copies; ++i) peer_->inbox_.emplace(due, Bytes(batch.begin(), batch.end()));
    peer_->wake_.Set();
    return true;
  }

  bool UsesHttpTunnel() const override { return false; }

 private:
  static constexpr std::int64_t kIdleWaitUs = 3'600'000'000;

  // Lock held. Takes what is due; false when there is nothing to call back.
  bool TakeWork(std::vector<bool>& completions, std::vector<Bytes>& arrived, std::int64_t& next_due) {
    // When nothing is due, the worker sleeps for up to an hour of clock time (3.6e9 µs) unless
    // woken.
    next_due = shared_.clock.NowUs() + kIdleWaitUs;
    // With no sink nothing is taken, so completions and arrivals wait for a sink.
    if (sink_ == nullptr) return false;
    completions.assign(completions_.begin(), completions_.end());
    completions_.clear();
    if (reading_) {
      const std::int64_t now = shared_.clock.NowUs();
      // Only batches whose due time has passed are taken.
      while (!inbox_.empty() && inbox_.begin()->first <= now) {
        arrived.push_back(std::move(inbox_.begin()->second));
        inbox_.erase(inbox_.begin());
      }
      if (!inbox_.empty()) next_due = inbox_.begin()->first;
    }
    return !completions.empty() || !arrived.empty();
  }

  void Deliver(TransportSink& sink, const std::vector<bool>& completions, const std::vector<Bytes>& arrived,
               std::size_t max_chunk) {
    for (bool ok : completions) {
      if (ok) {
        sink.OnWriteCompleted();
      } else {
        sink.OnWriteFailed();
      }
    }
    // The pieces are cut and counted before any is delivered, so that a
    // reader who has seen every byte also sees every piece counted.
    Bytes stream;
    std::vector<ByteView> pieces;
    if (max_chunk == 0) {
      for (const Bytes& batch : arrived) pieces.emplace_back(batch);
    } else {
      for (const Bytes& batch : arrived) stream.insert(stream.end(), batch.begin(), batch.end());
      // Example with 10 bytes and max_chunk 4: cuts of 3 and 4 leave 3 bytes, so the last piece is
      // min(cut, 3).
      for (std::size_t at = 0; at < stream.size();) {
        const std::size_t cut = std::uniform_int_distribution<std::size_t>(1, max_chunk)(chunk_random_);
        const std::size_t size = std::min(cut, stream.size() - at);
        // The pieces are views into `stream` or `arrived`, both of which live until this function
        // returns.
        pieces.push_back(ByteView(stream).subspan(at, size));
        at += size;
      }
    }
    {
      std::lock_guard<std::mutex> hold(shared_.lock);
      shared_.counters.chunks += pieces.size();
    }
    for (const ByteView piece : pieces) sink.OnTransportBytes(piece);
  }

  void Run() {
    for (;;) {
      std::vector<bool> completions;
      std::vector<Bytes> arrived;
      std::int64_t next_due = 0;
      TransportSink* sink = nullptr;
      std::size_t max_chunk = 0;
      {
        std::lock_guard<std::mutex> hold(shared_.lock);
        // Stop is checked on each turn, before any work is taken.
        if (shared_.stopped) return;
        if (TakeWork(completions, arrived, next_due)) {
          sink = sink_;
          max_chunk = shared_.faults.max_chunk;
          in_callback_ = true;
        }
      }
      if (sink == nullptr) {
        // The worker sleeps until the next arrival is due or wake_ is set by a write, a sink
        // change, reading or Stop.
        shared_.clock.WaitUntil(wake_, next_due);
        continue;
      }
      Deliver(*sink, completions, arrived, max_chunk);
      std::lock_guard<std::mutex> hold(shared_.lock);
      // The flag is cleared under the lock and the waiters are notified, which releases a
      // SetSink(nullptr) that is waiting.
      in_callback_ = false;
      shared_.callbacks_done.notify_all();
    }
  }

  Shared& shared_;
  Endpoint* peer_ = nullptr;
  std::mt19937 chunk_random_;  // receive thread only
  Event wake_{ResetMode::kAuto};
  std::thread worker_;
  // Guarded by shared_.lock:
  TransportSink* sink_ = nullptr;
  bool reading_ = false;
  bool in_callback_ = false;
  std::deque<bool> completions_;
  std::multimap<std::int64_t, Bytes> inbox_;  // by arrival time; equal times keep their order
};

MemoryLink::MemoryLink(Clock& clock, std::uint32_t seed) : shared_(std::make_unique<Shared>(clock, seed)) {
  // Each end's chunking generator gets its own seed, derived from the link seed, so a run can be
  // repeated.
  ends_[0] = std::make_unique<Endpoint>(*shared_, seed * 2 + 1);
  ends_[1] = std::make_unique<Endpoint>(*shared_, seed * 2 + 2);
  // Both peers are linked before either worker starts.
  ends_[0]->Connect(*ends_[1]);
  ends_[1]->Connect(*ends_[0]);
  ends_[0]->Launch();
  ends_[1]->Launch();
}

MemoryLink::~MemoryLink() { Stop(); }

// Any side other than 0 gives end 1.
Transport& MemoryLink::End(int side) { return *ends_[side == 0 ? 0 : 1]; }

void MemoryLink::SetFaults(const LinkFaults& faults) {
  std::lock_guard<std::mutex> hold(shared_->lock);
  shared_->faults = faults;
}

MemoryLink::Counters MemoryLink::Stats() const {
  std::lock_guard<std::mutex> hold(shared_->lock);
  return shared_->counters;
}

void MemoryLink::Stop() {
  {
    std::lock_guard<std::mutex> hold(shared_->lock);
    shared_->stopped = true;
  }
  // `stopped` is already set, so each woken worker returns on its next turn and the join
  // completes.
  for (auto& end : ends_) {
    end->Wake();
    end->Join();
  }
}

}  // namespace orv
