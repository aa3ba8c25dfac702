#pragma once
// Test doubles for the connection layer: a transfer log host that records
// what reaches the file, and a reconnect status window that counts how it
// is shown and hands out its cancel event. Thread-safe.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/event.h"
#include "net/reconnect_policy.h"
#include "net/transfer_log.h"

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

}  // namespace orv::test
