#pragma once
// The program's side of the session bar: what the bar asks of the session
// (participants, the controller report, capture, the loop's end) answered
// from the engine and the showing loop's capture.
//
// Threads: Start, Stop, SetCapture on the session loop's thread; the
// SessionBarHost and RemoteViewHost calls as session_bar_win.h and
// remote_view_dialog_win.h name them. The capture pointer
// is guarded, so that a helper thread of the bar never uses a capture that
// the loop has stopped.
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "screen/screen_capture.h"
#include "ui/collaboration_window_win.h"
#include "ui/session_bar_win.h"
#include "view/host_input.h"
#include "view/name_tags_win.h"

namespace orv {

class SessionEngine;
class ProgramEngineHost;

// One name tag per other participant, from the engine's participant list.
std::vector<NameTagPerson> NameTagPeople(SessionEngine& engine);

class ShowingBar final : public SessionBarHost, public RemoteViewHost {
 public:
  // `monitors` keeps the viewers' states; both outlive the bar.
  ShowingBar(SessionEngine& engine, const ProgramEngineHost& monitors) : engine_(engine), monitors_(monitors) {}

  // Decides whether the share-desktop question is due and shows the bar.
  void Start();
  void Stop() { bar_.Stop(); }
  // The loop's capture while it runs; null when it stops.
  void SetCapture(ScreenCapture* capture);
  // The remote input whose held keys go up when the controller changes or
  // capture pauses; it outlives the bar.
  void SetHostInput(HostInput* input) { input_ = input; }
  // The name tags the bar has made again when the participants or the
  // controller change; they outlive the bar.
  void SetNameTags(NameTags* tags) { name_tags_ = tags; }
  // Any thread (the session event thread): the member list changed.
  void ParticipantsChanged() { bar_.PostParticipantsChanged(); }
  // Any thread: the own rights changed; the bar shows or hides its
  // change-direction button.
  void OwnRightsChanged() { bar_.PostOwnRightsChanged(); }

  std::vector<BarParticipant> OtherParticipants() override;
  int MemberCount() override;
  void ReportController(std::int32_t controller_id) override;
  void SharingAgreed() override;
  bool PauseCapture(bool pause) override;
  void ChangeDirection() override;
  bool MayChangeDirection() override;
  bool ConfirmTermination() override;
  void BarEndedByUser() override;
  void RenewNameTags() override;
  void DisplayChanged() override;
  void OpenCollaboration() override;
  // The collaboration window the participants button brings up (null: none);
  // it outlives the bar or is cleared first.
  void SetCollaboration(CollaborationWindow* window) { collaboration_ = window; }
  // Asked before a change of direction: true refuses it (a file transfer
  // runs). Set before the bar starts.
  void SetTransferRefusal(std::function<bool()> refuse) { transfer_refusal_ = std::move(refuse); }
  RemoteViewHost& RemoteView() override { return *this; }

  // RemoteViewHost.
  bool IsMaster() override;
  std::int32_t OwnId() override;
  std::vector<MonitorPerson> Participants() override;
  MonitorTable Monitors() override;
  bool CopyScreenImage(DibImage& out32) override;
  int CaptureDepth() override;
  void SendForceViewMode(bool zoom) override;
  void SetCaptureDepth(int depth) override;

 private:
  SessionEngine& engine_;
  const ProgramEngineHost& monitors_;
  std::mutex capture_lock_;
  ScreenCapture* capture_ = nullptr;
  HostInput* input_ = nullptr;
  NameTags* name_tags_ = nullptr;
  std::atomic<CollaborationWindow*> collaboration_{nullptr};
  std::function<bool()> transfer_refusal_;
  SessionBar bar_;
};

}  // namespace orv
