#pragma once
// The showing side's session bar: a skinned strip at the top of the screen,
// above every window, that says the screen is shared, carries the showing
// side's buttons and slides up to a 6-pixel strip while the pointer is not
// on it; and the share-desktop question it asks when it starts.
//
// Threads: Start and Stop on the session loop's thread. The bar, the
// question and the lock menu run on the bar's own thread; the host's slow
// actions (sharing agreed, pause, change of direction) run on a helper thread
// so that the bar keeps sliding, painting and answering. No thread is ever
// suspended: Stop posts the close message and joins.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/event.h"
#include "base/sharing_gate.h"
#include "ui/remote_view_dialog_win.h"

namespace orv {

struct BarParticipant {
  std::int32_t id = 0;
  std::string name;
};

// What the bar asks of the session. The thread of each call is named.
class SessionBarHost {
 public:
  virtual ~SessionBarHost() = default;
  // Bar thread: the other participants, copied under the participant lock
  // (never held while the menu is open), and the member count.
  virtual std::vector<BarParticipant> OtherParticipants() = 0;
  virtual int MemberCount() = 0;
  // Bar thread: the controller id changed; report it with the role.
  virtual void ReportController(std::int32_t controller_id) = 0;
  // Helper thread: the user agreed; wait (bounded) for capture and mark
  // every screen.
  virtual void SharingAgreed() = 0;
  // Helper thread: pause (true) or resume capture; true when done.
  virtual bool PauseCapture(bool pause) = 0;
  // Helper thread: the change-direction button.
  virtual void ChangeDirection() = 0;
  // Bar thread: whether the own rights let this side change its direction
  // now (the change-direction button follows it). Must not wait.
  virtual bool MayChangeDirection() = 0;
  // Bar thread, modal: may the Exit button end the session?
  virtual bool ConfirmTermination() = 0;
  // What the eye button's "Remote View" dialog asks (its thread is the bar's).
  virtual RemoteViewHost& RemoteView() = 0;
  // Bar thread, after the bar ended by the user (Exit, "ORVTERM"): ask the
  // showing loop to shut down.
  virtual void BarEndedByUser() = 0;
  // Bar thread: the participant list or the controller changed; the name
  // tags are made again for the other participants. Must not wait.
  virtual void RenewNameTags() = 0;
  // Bar thread: the screen's resolution changed; a running capture is built
  // again for the new geometry. Must not wait.
  virtual void DisplayChanged() = 0;
  // Bar thread: the participants button; brings up the collaboration
  // window (posts only).
  virtual void OpenCollaboration() = 0;
};

struct SessionBarSetup {
  std::int32_t session_number = 0;
  bool view_only = false;
  const std::atomic<bool>* session_owner = nullptr;  // process-wide; read at every change of members
  bool show_version = true;  // smallbitmapset is 0
  bool warning_due = false;  // decided by the caller before Start
  std::string warning_text;  // the branded text, else the table's
  std::string title;
  unsigned terminate_message = 0;                   // the registered "ORVTERM"
  SharingGate* consent = nullptr;                   // held by Start when the warning is due
  std::atomic<std::int32_t>* controller = nullptr;  // process-wide controller id
  std::atomic<bool>* sharing_confirmed = nullptr;   // process-wide
};

class SessionBar {
 public:
  SessionBar() = default;
  ~SessionBar();
  SessionBar(const SessionBar&) = delete;
  SessionBar& operator=(const SessionBar&) = delete;

  // Holds the consent gate when the warning is due, starts the bar thread and
  // waits up to 15 s for the bar. The setup's pointers and the host outlive
  // the bar.
  void Start(const SessionBarSetup& setup, SessionBarHost& host);
  // Posts the close message and joins the bar and helper threads.
  void Stop();
  // Any thread: posts the participant-list message to the bar, when it runs.
  void PostParticipantsChanged();
  // Any thread: the own rights changed; the bar asks MayChangeDirection
  // again, when it runs.
  void PostOwnRightsChanged();

  static constexpr unsigned kCloseMessage = 5025;
  static constexpr unsigned kParticipantsChanged = 5026;
  static constexpr unsigned kOwnRightsChanged = 5028;
  static constexpr std::uint32_t kReadyWaitMs = 15'000;

 private:
  friend struct BarWindow;
  void Run();
  void RunOffBar(std::function<void()> work);

  SessionBarSetup setup_;
  SessionBarHost* host_ = nullptr;
  std::thread thread_;
  std::mutex helpers_lock_;
  std::vector<std::thread> helpers_;
  Event ready_{ResetMode::kManual};
  std::atomic<void*> window_{nullptr};  // HWND
};

}  // namespace orv
