/*
 * Answers the session bar's questions from the engine and from the showing loop's capture. Start
 * fills a SessionBarSetup from the session state and the branding, then hands the bar this object
 * as its host. The bar's calls read participant lists, report the controller, pause or refresh
 * capture, and end or turn the showing loop. Every use of capture_ takes capture_lock_, so
 * SetCapture(nullptr) from the loop waits until any call already in progress is finished.
 */
#include "app/showing_bar_win.h"

#include <windows.h>

#include "app/direction_change_win.h"
#include "app/launch_options.h"
#include "app/program_engine_host.h"
#include "app/session_engine.h"
#include "app/session_loops.h"
#include "app/session_state.h"
#include "app/terminate_win.h"
#include "base/trace.h"
#include "collab/control_commands.h"
#include "session/dispatcher.h"
#include "settings/branding_settings.h"
#include "text/text_catalog.h"
#include "ui/session_bar_rules.h"
#include "ui/session_end_win.h"
#include "view/view_state.h"

namespace orv {

namespace {

constexpr std::uint32_t kCaptureReportWaitMs = 5'000;

}  // namespace

void ShowingBar::Start() {
  SessionState& session = Session();
  const BrandingSettings& branding = Branding();
  const bool master = session.is_master;
  // The master and the other participants each have their own warning switch in the branding
  // settings.
  const bool warning_switch = (master ? branding.m_desktop_warning : branding.c_desktop_warning) != 0;
  SessionBarSetup setup;
  setup.session_number = Launch().session_number;
  setup.view_only = session.view_only;
  setup.session_owner = &session.session_owner;
  setup.show_version = branding.small_bitmap_set == 0;
  // The bar shows the warning only while the consent helper reports that the question is still
  // being asked; the setup passes pointers to the live session fields, so the bar updates them in
  // place.
  setup.warning_due = ConsentAtBarStart(warning_switch, session.sharing_confirmed) == Consent::kAsking;
  setup.warning_text = branding.desktop_warning_text.Str();
  setup.title = AppTitle();
  setup.terminate_message = TerminateMessageId();
  setup.consent = &session.sharing;
  setup.controller = &session.controller_id;
  setup.sharing_confirmed = &session.sharing_confirmed;
  Trace(setup.warning_due ? "session bar: share-desktop warning due, sharing held"
                          : "session bar: no share-desktop warning");
  bar_.Start(setup, *this);
}

void ShowingBar::SetCapture(ScreenCapture* capture) {
  std::lock_guard<std::mutex> lock(capture_lock_);
  capture_ = capture;
}

std::vector<BarParticipant> ShowingBar::OtherParticipants() {
  const ParticipantList list = engine_.Client().ParticipantListCopy();  // a copy: no lock is held after this
  const std::int32_t own = engine_.OwnId();
  std::vector<BarParticipant> others;
  // The own record is skipped: with participants 3 and 5 and own id 5, only 3 is returned.
  for (const ParticipantRecord& record : list.records) {
    if (record.id != own) others.push_back({record.id, record.name});
  }
  return others;
}

int ShowingBar::MemberCount() { return engine_.Client().ParticipantCount(); }

void ShowingBar::ReportController(std::int32_t controller_id) {
  // Held remote keys go up before the new controller is reported.
  if (input_) input_->ControllerChanged();
  engine_.Client().ReportAliasAndRole(Session().role, controller_id);
}

void ShowingBar::SharingAgreed() {
  TraceStub("window list rescan");
  std::lock_guard<std::mutex> lock(capture_lock_);
  if (!capture_) return;
  // Refreshes only if the capture worker reports that it started within five seconds; the lock is
  // held during that wait, so SetCapture blocks meanwhile.
  if (capture_->WorkerStartedEvent().Wait(kCaptureReportWaitMs)) {
    capture_->RefreshAllScreens();
    capture_->SignalScreenChanges();
    Trace("session bar: sharing agreed, every screen marked");
  } else {
    Trace("session bar: sharing agreed, capture did not report");
  }
}

bool ShowingBar::PauseCapture(bool pause) {
  std::lock_guard<std::mutex> lock(capture_lock_);
  const bool done = capture_ && capture_->RequestCaptureState(pause ? CaptureState::kPaused : CaptureState::kRunning);
  // Pausing releases held input even when there is no capture to pause; the return value only
  // tells whether the capture accepted the new state.
  if (pause && input_) input_->ReleaseAll();
  return done;
}

// The own rights were written for this loop just before the bar starts, and
// a later record from the master changes them.
bool ShowingBar::MayChangeDirection() { return engine_.Rights().Entry(engine_.OwnId()).may_change_direction != 0; }

void ShowingBar::ChangeDirection() {
  if (transfer_refusal_ && transfer_refusal_()) return;
  if (!DirectionChangeAllowedHere(engine_, engine_.OwnId(), kDirectionViewing)) return;
  // With two members, a swap command is sent to everyone; with more, the showing loop ends with a
  // change-direction request.
  if (MemberCount() <= 2) {
    engine_.Commands().SendControlCommandToAll(kSwapDirections, 0);
  } else {
    RequestShowingLoopEnd(kRequestChangeDirection);
  }
}

bool ShowingBar::ConfirmTermination() {
  return ConfirmEndOfSession(Session().is_master, MemberCount(), [this] { OpenCollaboration(); });
}

void ShowingBar::BarEndedByUser() { RequestShowingLoopEnd(kRequestShutDown); }

void ShowingBar::OpenCollaboration() {
  if (CollaborationWindow* window = collaboration_.load()) window->Show();
}

void ShowingBar::RenewNameTags() {
  if (name_tags_) name_tags_->Renew(NameTagPeople(engine_));
}

// The session loop rebuilds the capture (it owns its start and stop); the
// bar only asks, so it never waits on a capture that is stopping.
void ShowingBar::DisplayChanged() {
  {
    std::lock_guard<std::mutex> lock(capture_lock_);
    // There is nothing to rebuild without a running capture; the lock is released before the loop
    // is asked.
    if (!capture_ || capture_->State() == CaptureState::kStopped) return;
  }
  ShowingLoop().AskCaptureRestart();
}

std::vector<NameTagPerson> NameTagPeople(SessionEngine& engine) {
  std::vector<NameTagPerson> people;
  const std::int32_t own = engine.OwnId();
  for (const ParticipantRecord& record : engine.Client().ParticipantListCopy().records) {
    if (record.id != own) people.push_back({record.id, record.name});
  }
  return people;
}

bool ShowingBar::IsMaster() { return Session().is_master; }

std::int32_t ShowingBar::OwnId() { return engine_.OwnId(); }

std::vector<MonitorPerson> ShowingBar::Participants() {
  std::vector<MonitorPerson> people;
  // Unlike OtherParticipants, this list includes the own record.
  for (const ParticipantRecord& record : engine_.Client().ParticipantListCopy().records) {
    people.push_back({record.id, record.name});
  }
  return people;
}

MonitorTable ShowingBar::Monitors() { return monitors_.Monitors(); }

bool ShowingBar::CopyScreenImage(DibImage& out32) {
  std::lock_guard<std::mutex> lock(capture_lock_);
  // Returns false when no capture is set, and out32 is left untouched.
  return capture_ && capture_->CopyCurrentImage(out32);
}

int ShowingBar::CaptureDepth() {
  std::lock_guard<std::mutex> lock(capture_lock_);
  // A depth of 0 means there is no capture.
  return capture_ ? capture_->CurrentDepth() : 0;
}

void ShowingBar::SendForceViewMode(bool zoom) {
  // The zoom flag goes out as 1 or 0 in a viewer-state message.
  const Bytes payload = EncodeForceViewMode({zoom ? 1 : 0});
  engine_.Frames().SendProtocolMessage(kMessageViewerState, payload, 0);
}

void ShowingBar::SetCaptureDepth(int depth) {
  const int command = CommandForCaptureDepth(depth);
  std::lock_guard<std::mutex> lock(capture_lock_);
  // Only positive commands are passed on to the capture; any other value is dropped.
  if (command > 0 && capture_) capture_->OnControlCommand(command);
}

}  // namespace orv
