#pragma once
// The public chat window: a small stand-alone window that the view window
// opens from its system menu. Its input line sends a chat line to every
// participant; its history shows the chat lines received and sent with the
// time and the author's name. It is made hidden at program start and lives
// until the program ends; closing it only hides it.
//
// Threads: Start and Stop on the program's main thread. The window runs on a
// thread of its own (COM initialised) with its own message loop; every
// callback of the setup runs there. Open, Hide and AddChatEntry only store
// and post to the window, from any thread (the receive thread among them),
// and never wait for it.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "base/event.h"
#include "collab/chat_message.h"
#include "wire/session_requests.h"

namespace orv {

// Private messages of the public chat window.
inline constexpr UINT kPublicChatClose = 5027;  // destroys the window at program end
inline constexpr UINT kPublicChatShow = 5031;
inline constexpr UINT kPublicChatHide = 5032;
inline constexpr UINT kPublicChatEntry = 5033;  // entries wait in the window's queue

// Control ids.
inline constexpr int kPublicChatHistory = 1001;
inline constexpr int kPublicChatInput = 1002;
inline constexpr int kPublicChatSend = 1003;

struct PublicChatSetup {
  std::string caption;  // "Public Chat - " and the product name
  // This participant's id, known once the session is joined.
  std::function<std::int32_t()> own_id;
  // The kept participant list, copied under its lock (never waits long);
  // names the authors of the history's entries.
  std::function<ParticipantList()> participants;
  // Sends a chat text (the first 511 bytes travel) to everyone.
  std::function<void(const std::string& text)> send_chat;
  // The window was shown (true) or hidden (false).
  std::function<void(bool shown)> shown_changed;
};

class PublicChatWindow {
 public:
  PublicChatWindow() = default;
  ~PublicChatWindow();  // Stop
  PublicChatWindow(const PublicChatWindow&) = delete;
  PublicChatWindow& operator=(const PublicChatWindow&) = delete;

  // Starts the thread, which makes the window hidden; false when it could
  // not be made.
  bool Start(PublicChatSetup setup);
  // Posts the window its end and waits up to 5 s for its thread, which is
  // then joined. A thread that has not ended by then is left to the end of
  // the process (detached, traced) and false returned: the caller must then
  // keep this object alive, as that thread may still use it.
  bool Stop();

  void Open() { Post(kPublicChatShow); }
  void Hide() { Post(kPublicChatHide); }
  // An entry for the history, under the participant that sent it. At most
  // kMostWaitingEntries wait; more are dropped (a flood cannot grow memory).
  void AddChatEntry(ChatEntry entry);

  static constexpr std::size_t kMostWaitingEntries = 256;

  class State;

 private:
  void Run();
  void Post(UINT message);

  PublicChatSetup setup_;
  std::thread thread_;
  std::atomic<HWND> window_{nullptr};
  Event up_{ResetMode::kManual};
  Event ended_{ResetMode::kManual};
  std::mutex entries_lock_;
  std::deque<ChatEntry> entries_;
};

}  // namespace orv
