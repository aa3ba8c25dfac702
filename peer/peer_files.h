#pragma once
// The scripted participant's file transfer (--files ROOT): the engine over
// a folder that stands for the drives, serving the other participants and
// requesting from the one chosen by "files-peer". It answers the questions
// a user would with standing answers ("permission", "overwrite"), prints
// every file-transfer message it receives ("transfer-in FROM ..."), and
// sends hostile requests on demand ("raw").
//
// Lines: "transfer-in FROM list-answer ok|error PATH entries N [ERROR]",
// "transfer-in FROM chunk DEST offset O bytes N last 0|1 end 0|1 [error T]",
// "transfer-in FROM expand-answer TEXT", "transfer-in FROM check-answer TEXT",
// "transfer-in FROM cancel REASON", "transfer-in FROM make-dir-answer ok|error
// [TEXT]", "transfer-in FROM request SUBTYPE"; "permission-asked ID yes|no",
// "overwrite-asked DEST ANSWER", "listing PATH ok|error N", "entry NAME KIND
// SIZE", "transfer-error TEXT", "transfer-cancelled REASON", "transfer-done".
//
// Threads: the route on the receive thread; the steps on the step thread;
// the continuations (permission, overwrite questions, the copies' next
// steps) on a thread of its own, as a window's would run.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/session_engine.h"
#include "base/event.h"
#include "peer_output.h"
#include "peer_script.h"
#include "transfer/rooted_file_system.h"
#include "transfer/transfer_engine.h"

namespace orv {

class PeerFiles final : private TransferLink, private TransferUser {
 public:
  // `root` is the folder standing for the drives (Ok() false when it
  // cannot be opened); `engine` and `out` outlive this.
  PeerFiles(SessionEngine& engine, const std::string& root, PeerOutput& out);
  ~PeerFiles() override;

  bool Ok() const { return files_.Ok(); }
  // The route of message type 8 and what a leaving member ends.
  void OnMessage(ByteView data, std::uint8_t sender);
  void MemberLeft(std::int32_t id) { transfer_.ParticipantLeft(id); }

  static bool Handles(const std::string& verb);
  // False when a wait ran out or an argument was bad (reported).
  bool Play(const PeerStep& step, std::int32_t target);

 private:
  // TransferLink.
  bool Send(ByteView payload, std::uint8_t participant) override;
  void Pace() override;
  void WaitDrained() override;
  // TransferUser.
  bool AskPermission(std::int32_t participant) override;
  OverwriteAnswer AskOverwrite(const std::string& destination, bool remote_target) override;
  void AccessWanted() override {
    Post([this] { transfer_.ServePendingAccess(); });
  }
  void ListingArrived(const ListAnswer& answer) override;
  void ExpandArrived() override {
    Post([this] { transfer_.ContinueDownload(); });
  }
  void CheckArrived() override {
    Post([this] { transfer_.ContinueUpload(); });
  }
  void MakeDirAnswered(const std::string& error) override;
  void ShowTransferError(const std::string& text) override;
  void TransferCancelled(const std::string& reason) override;
  void ReportProgress(const std::string& text, std::int32_t percent) override;

  void Post(std::function<void()> task);
  void RunTasks();
  bool Copy(const PeerStep& step, bool upload);
  bool List(const PeerStep& step);
  bool Raw(const PeerStep& step, std::int32_t target);
  void PrintReceived(ByteView data, std::uint8_t sender);
  bool Wait(const char* what, std::int64_t seconds, const std::function<bool()>& done);

  SessionEngine& engine_;
  PeerOutput& out_;
  RootedFileSystem files_;
  std::atomic<bool> permit_{false};
  std::atomic<OverwriteAnswer> overwrite_{OverwriteAnswer::kYes};
  std::string expand_override_;  // set before the steps that need it; read on the receive thread
  std::atomic<bool> expand_override_set_{false};
  // The sending side's pause after a number of chunks, for a cancel mid-way.
  std::atomic<int> pause_after_{0};
  std::atomic<int> chunks_sent_{0};
  Event paused_{ResetMode::kManual};
  Event release_{ResetMode::kManual};
  // What the steps wait for.
  std::atomic<int> listings_{0};
  std::atomic<int> make_dir_answers_{0};
  std::atomic<int> finished_{0};        // progress -1 reports
  std::atomic<int> chunk_percent_{-1};  // the latest chunk's percentage
  std::mutex tasks_lock_;
  std::condition_variable tasks_changed_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  TransferEngine transfer_;
  std::thread worker_;
};

}  // namespace orv
