#pragma once
// Test doubles for the connection layer: transfer log hosts (one that
// records what reaches the file, one without a file), a reconnect status
// window that counts how it is shown and hands out its cancel event, a clock
// whose waits end at once, and a sink that collects what a transport
// delivers. Thread-safe.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/event.h"
#include "net/reconnect_policy.h"
#include "net/transfer_log.h"
#include "net/transport.h"

namespace orv::test {

// What a RecordingLogHost saw; the test keeps it, the log owns the host.
struct LogFileRecord {
  std::mutex lock;
  bool can_open = true;
  int opens = 0;
  std::vector<std::string> writes;

  std::vector<std::string> Writes() {
    std::lock_guard<std::mutex> hold(lock);
    return writes;
  }
};

// A fixed date, time and thread id, and one process line.
class RecordingLogHost final : public TransferLogHost {
 public:
  explicit RecordingLogHost(LogFileRecord& record) : record_(record) {}
  bool OpenFile() override {
    std::lock_guard<std::mutex> hold(record_.lock);
    ++record_.opens;
    return record_.can_open;
  }
  void WriteFile(std::string_view bytes) override {
    std::lock_guard<std::mutex> hold(record_.lock);
    record_.writes.emplace_back(bytes);
  }
  std::vector<std::string> ProcessLines() override { return {"relay.exe", "    5.01            c:\\x.dll"}; }
  std::string Date() override { return "01.02.2024"; }
  std::string Time() override { return "10:11:12"; }
  std::int64_t SecondsSinceMidnight() override { return 36672; }
  std::uint32_t ThreadId() override { return 77; }

 private:
  LogFileRecord& record_;
};

inline std::unique_ptr<TransferLog> MakeRecordingLog(LogFileRecord& record) {
  return std::make_unique<TransferLog>(std::make_unique<RecordingLogHost>(record), "Orvalo 2.34");
}

// No file and no processes, a fixed date and time: the lines stay in the
// log's memory (MemoryText).
class NoFileLogHost final : public TransferLogHost {
 public:
  bool OpenFile() override { return false; }
  void WriteFile(std::string_view) override {}
  std::vector<std::string> ProcessLines() override { return {}; }
  std::string Date() override { return "01.01.2024"; }
  std::string Time() override { return "00:00:00"; }
  std::int64_t SecondsSinceMidnight() override { return 0; }
  std::uint32_t ThreadId() override { return 1; }
};

class CountingStatus final : public ReconnectStatus {
 public:
  void ShowReconnecting(Event& cancel) override {
    std::lock_guard<std::mutex> hold(lock_);
    ++shows_;
    cancel_ = &cancel;
  }
  void HideReconnecting() override {
    std::lock_guard<std::mutex> hold(lock_);
    ++hides_;
  }
  int Shows() {
    std::lock_guard<std::mutex> hold(lock_);
    return shows_;
  }
  int Hides() {
    std::lock_guard<std::mutex> hold(lock_);
    return hides_;
  }
  // The user's cancel button; false while the window was never shown.
  bool PressCancel() {
    std::lock_guard<std::mutex> hold(lock_);
    if (cancel_ == nullptr) return false;
    cancel_->Set();
    return true;
  }

 private:
  std::mutex lock_;
  int shows_ = 0;
  int hides_ = 0;
  Event* cancel_ = nullptr;
};

// Waits end at once and move the time to their deadline, so that the
// reconnect policy's pauses cost nothing.
class InstantClock final : public Clock {
 public:
  std::int64_t NowUs() const override { return now_us_.load(); }
  bool WaitUntil(Event& event, std::int64_t deadline_us) override {
    if (event.Wait(0)) return true;
    MoveTo(deadline_us);
    return false;
  }
  int WaitFirstUntil(Event& first, Event& second, std::int64_t deadline_us) override {
    const int taken = Event::WaitFirst(first, second, 0);
    if (taken < 0) MoveTo(deadline_us);
    return taken;
  }
  void SleepUntil(std::int64_t deadline_us) override { MoveTo(deadline_us); }

 private:
  void MoveTo(std::int64_t deadline_us) {
    std::int64_t now = now_us_.load();
    while (now < deadline_us && !now_us_.compare_exchange_weak(now, deadline_us)) {}
  }
  std::atomic<std::int64_t> now_us_{1'000'000'000};
};

// Collects what a transport delivers and the threads it delivered on. Its
// waits give up after `safety_net` of real time: a guard against a hang,
// not a timing rule.
class CollectingSink final : public TransportSink {
 public:
  explicit CollectingSink(std::chrono::milliseconds safety_net = std::chrono::seconds(10)) : safety_net_(safety_net) {}

  void OnTransportBytes(ByteView chunk) override {
    Record([&] {
      if (chunk.empty()) ++empty_chunks_;
      largest_chunk_ = std::max(largest_chunk_, chunk.size());
      stream_.insert(stream_.end(), chunk.begin(), chunk.end());
    });
  }
  void OnWriteCompleted() override {
    Record([&] { ++completed_; });
  }
  void OnWriteFailed() override {
    Record([&] { ++failed_; });
  }

  // The stream so far, once it holds `size` bytes (or the safety net ran out).
  Bytes AwaitBytes(std::size_t size) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait_for(hold, safety_net_, [&] { return stream_.size() >= size; });
    return stream_;
  }
  // True once exactly these counts were reached.
  bool AwaitWrites(int completed, int failed) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait_for(hold, safety_net_, [&] { return completed_ >= completed && failed_ >= failed; });
    return completed_ == completed && failed_ == failed;
  }
  // The stream so far; the sink starts collecting anew.
  Bytes TakeBytes() {
    std::lock_guard<std::mutex> hold(lock_);
    return std::exchange(stream_, {});
  }

  int Completed() { return Locked(completed_); }
  int Failed() { return Locked(failed_); }
  int Calls() { return Locked(calls_); }  // callbacks of every kind
  std::size_t LargestChunk() { return Locked(largest_chunk_); }
  std::size_t EmptyChunks() { return Locked(empty_chunks_); }
  std::set<std::thread::id> Threads() { return Locked(threads_); }

 private:
  template <typename Change>
  void Record(Change change) {
    std::lock_guard<std::mutex> hold(lock_);
    change();
    ++calls_;
    threads_.insert(std::this_thread::get_id());
    changed_.notify_all();
  }
  template <typename T>
  T Locked(const T& value) {
    std::lock_guard<std::mutex> hold(lock_);
    return value;
  }

  const std::chrono::milliseconds safety_net_;
  std::mutex lock_;
  std::condition_variable changed_;
  Bytes stream_;
  std::size_t largest_chunk_ = 0;
  std::size_t empty_chunks_ = 0;
  int completed_ = 0;
  int failed_ = 0;
  int calls_ = 0;
  std::set<std::thread::id> threads_;
};

}  // namespace orv::test
