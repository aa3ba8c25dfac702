#pragma once
// Test doubles for the frame layer and the delivery window: a session link
// that records what was asked of the session and a transport that records
// every batch. Thread-safe.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <chrono>
#include <condition_variable>

#include "net/session_link.h"
#include "net/transport.h"

namespace orv {

class TestSessionLink final : public SessionLink {
 public:
  std::atomic<std::int32_t> participants{2};
  std::atomic<bool> ending{false};
  std::atomic<int> keep_alive_calls{0};
  std::atomic<bool> restart_requested{false};

  std::int32_t ParticipantCount() override { return participants.load(); }
  bool Ending() override { return ending.load(); }
  void EnsureKeepAlive() override { ++keep_alive_calls; }
  void RequestRestart() override { restart_requested.store(true); }
  void EndSession(std::int32_t reason, std::string_view text) override {
    std::lock_guard<std::mutex> hold(lock_);
    ends_.emplace_back(reason, std::string(text));
    ending.store(true);
  }

  std::vector<std::pair<std::int32_t, std::string>> Ends() {
    std::lock_guard<std::mutex> hold(lock_);
    return ends_;
  }

 private:
  std::mutex lock_;
  std::vector<std::pair<std::int32_t, std::string>> ends_;
};

// Records every batch written. Completions are the test's to report, on
// the thread it chooses (standing in for the transport's receive thread).
class RecordingTransport final : public Transport {
 public:
  std::atomic<bool> accept_writes{true};

  void SetSink(TransportSink* sink) override {
    std::lock_guard<std::mutex> hold(lock_);
    sink_ = sink;
  }
  bool BeginReading() override { return true; }
  bool WriteBatch(ByteView batch) override {
    if (!accept_writes.load()) return false;
    std::lock_guard<std::mutex> hold(lock_);
    batches_.emplace_back(batch.begin(), batch.end());
    written_.notify_all();
    return true;
  }
  bool UsesHttpTunnel() const override { return false; }

  TransportSink* Sink() {
    std::lock_guard<std::mutex> hold(lock_);
    return sink_;
  }
  std::vector<Bytes> Batches() {
    std::lock_guard<std::mutex> hold(lock_);
    return batches_;
  }
  // Waits until `count` batches were written; false after ten seconds of
  // real time (a safety net against a hang, not a timing rule).
  bool AwaitBatches(std::size_t count) {
    std::unique_lock<std::mutex> hold(lock_);
    return written_.wait_for(hold, std::chrono::seconds(10), [&] { return batches_.size() >= count; });
  }

 private:
  std::mutex lock_;
  std::condition_variable written_;
  TransportSink* sink_ = nullptr;
  std::vector<Bytes> batches_;
};

}  // namespace orv
