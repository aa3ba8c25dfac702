#pragma once
// The file transfer window: the local file system on the left, the peer's on
// the right, with buttons to go up, refresh, make a folder, copy either way
// and cancel, a progress bar and status line, and the progress in its
// caption while a transfer runs. It runs the requesting half of the file
// transfer engine, which it owns, and is the engine's user: it asks the
// permission and overwrite questions and takes the engine's notices.
//
// Every participant makes it hidden for the session; only the viewing side
// shows it. The showing side keeps it hidden, and its thread asks the
// permission question when a viewer wants to browse.
//
// Threads: Start and Stop on the program's main thread. The window runs on
// a thread of its own (COM initialised) with its own message loop, where the
// requesting half and the questions run. OnMessage runs on the receive
// thread; Open, DropFiles and ParticipantLeft post or hand on from any
// thread, and the engine's notices only store and post.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/event.h"
#include "transfer/file_system.h"
#include "transfer/transfer_engine.h"
#include "wire/session_requests.h"

namespace orv {

struct TransferWindowSetup {
  std::string app_title;  // the caption of the window's message boxes
  std::function<std::int32_t()> own_id;
  // The kept participant list, copied under its lock.
  std::function<ParticipantList()> participants;
  // True while this side views: only then are errors and cancels shown.
  std::function<bool()> viewing;
  // True when this side's settings want the access question asked.
  std::function<bool()> ask_access;
};

class TransferWindow final : private TransferUser {
 public:
  // `files` and `link` outlive the window.
  TransferWindow(FileSystem& files, TransferLink& link);
  ~TransferWindow() override;  // Stop
  TransferWindow(const TransferWindow&) = delete;
  TransferWindow& operator=(const TransferWindow&) = delete;

  // Starts the thread, which makes the window hidden; false when it could
  // not be made.
  bool Start(TransferWindowSetup setup);
  // Ends the window's thread (bounded wait, traced) and the engine's
  // sending thread.
  void Stop();

  // The dispatcher's route for file transfer messages.
  void OnMessage(ByteView data, std::uint8_t sender) { engine_.OnFileTransferMessage(data, sender); }
  void ParticipantLeft(std::int32_t id) { engine_.ParticipantLeft(id); }
  bool TransferRunning() const { return engine_.TransferRunning(); }
  // Shows the window (choosing the peer first when nothing runs).
  void Open();
  // Files dropped on the viewer: copied into the peer's desktop folder.
  void DropFiles(PathList paths);

  class State;

 private:
  // TransferUser.
  bool AskPermission(std::int32_t participant) override;
  OverwriteAnswer AskOverwrite(const std::string& destination, bool remote_target) override;
  void AccessWanted() override;
  void ListingArrived(const ListAnswer& answer) override;
  void ExpandArrived() override;
  void CheckArrived() override;
  void MakeDirAnswered(const std::string& error) override;
  void ShowTransferError(const std::string& text) override;
  void TransferCancelled(const std::string& reason) override;
  void ReportProgress(const std::string& text, std::int32_t percent) override;

  void Run();
  void Post(UINT message);

  TransferWindowSetup setup_;
  std::thread thread_;
  std::atomic<HWND> window_{nullptr};
  std::atomic<DWORD> thread_id_{0};
  Event up_{ResetMode::kManual};
  Event ended_{ResetMode::kManual};
  State* state_ = nullptr;  // the window thread's, while it runs

  // What the other threads hand to the window's thread.
  std::mutex notes_lock_;
  std::unique_ptr<ListAnswer> listing_;
  std::string make_dir_error_;
  std::string error_;
  std::string progress_text_;
  std::int32_t progress_percent_ = -1;
  PathList dropped_;

  // Last: its sending thread, which reports here, ends first.
  TransferEngine engine_;
};

}  // namespace orv
