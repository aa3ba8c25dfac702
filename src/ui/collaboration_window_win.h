#pragma once
// The collaboration window: a tab control with the chat page, the file board
// page and the participants page, the Set Password button with its hint and
// a close button. It is made hidden once the session is joined and lives
// until the session's clean-up; closing it only hides it.
//
// Threads: Start, Stop on the session's start-up thread. The window, its
// pages and every callback of the setup run on a thread of the window's own
// (COM initialised), except cell_clicked and set_password: those master
// actions wait for answers (up to 30 seconds for an acknowledgement) and
// show boxes, so they run one at a time on an action worker of the
// window's, which leaves chat entries and repaints going. Show,
// RefreshParticipants, AddChatEntry and SetChatAllowed only store and post
// to the window, from any thread (the receive thread among them), and never
// wait for it.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/event.h"
#include "collab/chat_message.h"
#include "collab/file_board.h"
#include "collab/participants_page.h"
#include "wire/session_requests.h"

namespace orv {

// Private messages of the collaboration window.
inline constexpr UINT kCollabChatEntry = 61025;  // entries wait in the window's queue
inline constexpr UINT kCollabDestroy = 61026;
inline constexpr UINT kCollabRefill = 61029;
inline constexpr UINT kCollabShow = 61030;
inline constexpr UINT kCollabChatAllowed = 61031;    // wParam: non-zero when this participant may chat
inline constexpr UINT kCollabBoardProgress = 61027;  // wParam: -1 when a download just succeeded
inline constexpr UINT kCollabBoardEntries = 61028;
inline constexpr UINT kCollabBoardRights = 61033;  // wParam: 1 may upload, 2 may remove

// Control ids.
inline constexpr int kCollabTabs = 1000;
inline constexpr int kCollabSetPassword = 1020;
inline constexpr int kCollabHint = 1021;
inline constexpr int kCollabClose = 1022;

struct CollaborationSetup {
  std::int32_t own_id = 0;
  bool playing_back = false;
  // The kept participant list, copied under its lock (never waits long).
  std::function<ParticipantList()> participants;
  // Asks the relay for a fresh list; runs on a worker of the window, which
  // asks for a refill when it has the answer.
  std::function<void()> fetch_participants;
  std::function<bool()> is_master;
  // Sends a chat text (the first 511 bytes travel) to everyone.
  std::function<void(const std::string& text)> send_chat;
  // The participants page's rights; outlives the window.
  RightsSource* rights = nullptr;
  // A click on a drawn cell of the participants page, with the row's id,
  // and the Set Password button; both on the action worker (`owner` is the
  // window, on another thread: boxes are shown without an owner).
  std::function<void(HWND owner, CellAction action, std::int32_t participant_id)> cell_clicked;
  std::function<void(HWND owner)> set_password;
  // The file board's requests and local files and the session's codec;
  // without them the page offers nothing. They outlive the window.
  BoardRequests* board_requests = nullptr;
  BoardFiles* board_files = nullptr;
  PayloadCodec* codec = nullptr;
  // The own upload right and master flag as the window starts; later
  // changes come through SetBoardRights.
  std::function<bool()> may_upload;
};

class CollaborationWindow {
 public:
  CollaborationWindow() = default;
  ~CollaborationWindow();  // Stop
  CollaborationWindow(const CollaborationWindow&) = delete;
  CollaborationWindow& operator=(const CollaborationWindow&) = delete;

  // Starts the thread, which makes the window hidden; false when it could
  // not be made.
  bool Start(CollaborationSetup setup);
  // Destroys the window and joins its thread and worker.
  void Stop();

  // Refreshes the participant list, refills the page, rebuilds the tabs and
  // brings the window up with the chat page and the focus in its input.
  void Show();
  // Refills the participants page from the kept list.
  void RefreshParticipants();
  // Shows an entry in the chat history and brings the window up. At most
  // kMostWaitingEntries wait; more are dropped (a flood cannot grow memory).
  void AddChatEntry(ChatEntry entry);
  void SetChatAllowed(bool allowed);
  // Lists the file board on the calling thread; the page is refilled.
  void RefreshBoard();
  // Upload follows the own right, Remove the own master flag.
  void SetBoardRights(bool may_upload, bool master);

  static constexpr std::size_t kMostWaitingEntries = 256;

  class State;

 private:
  void Run();
  void RunFetcher();
  void RunActor();
  // Hands a master action to the worker; false (nothing done) while one
  // still runs.
  bool Act(std::function<void()> action);
  // Ends the boxes and dialogs the action worker shows (the program's end
  // must not wait for a user's answer).
  void DismissActorWindows();
  void Post(UINT message, WPARAM wparam = 0);

  CollaborationSetup setup_;
  std::thread thread_;
  std::atomic<HWND> window_{nullptr};
  Event up_{ResetMode::kManual};
  std::mutex entries_lock_;
  std::deque<ChatEntry> entries_;
  // The worker that fetches participant lists off the window's thread.
  std::thread fetcher_;
  Event fetch_wanted_{ResetMode::kAuto};
  // The worker of the master actions and the one action it runs.
  std::thread actor_;
  std::atomic<DWORD> actor_thread_id_{0};
  std::mutex action_lock_;
  std::function<void()> action_;
  bool acting_ = false;  // guarded by action_lock_
  Event action_wanted_{ResetMode::kAuto};
  Event action_done_{ResetMode::kAuto};
  std::atomic<bool> stopping_{false};
  // The board's transfers; their worker is joined before the window goes.
  std::unique_ptr<FileBoardClient> board_;
};

}  // namespace orv
