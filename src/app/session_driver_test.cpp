/*
 * Tests RunProgram against RecordingSteps, a fake that logs each step's name and lets a test
 * script the join result, the role command and how each loop ends. A loop ends because
 * StartHostBar or StartViewerWindow starts a thread that calls the matching request function with
 * the next queued code, and StopHostBar or StopViewerWindow joins that thread again. The driver
 * reads and writes the process-wide Launch, Session and Branding objects, so SetUp resets all
 * three before each test, and any test that runs several cases must call SetUp again between them.
 * The last tests drive ProgramEngineHost directly to check the events and role values that the
 * driver waits on.
 */
#include "app/session_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "app/launch_options.h"
#include "app/program_engine_host.h"
#include "app/session_state.h"
#include "settings/branding_settings.h"
#include "text/text_catalog.h"

namespace orv {
namespace {

// Command-line parsing with one existing directory and nothing else.
class QuietHost : public CommandLineHost {
 public:
  // Only this exact path, trailing backslash included, counts as a directory; every other path is
  // reported as missing.
  bool IsDirectory(std::string_view path) override { return path == "C:\\rec\\"; }
  void ShowPlainBox(std::string_view) override {}
  // No alive event is ever opened, so parsing gets null here.
  std::unique_ptr<AliveEvent> OpenAliveEvent(std::string_view) override { return nullptr; }
  bool CarriesRecording(std::string_view) override { return false; }
  void AskSessionInfo(std::string&) override {}
};

// Records every step the driver takes. The session windows end their loop
// from another thread, as the real ones do, with the next scripted request.
class RecordingSteps : public ProgramSteps {
 public:
  // Step names in call order; SendEndSessionToOthers is logged together with its timeout so that
  // tests can check the value.
  std::vector<std::string> calls;
  // Consumed from the front, one per loop start; once the queue is empty every loop ends with
  // kRequestShutDown.
  std::deque<std::int32_t> loop_requests;  // 3 shut down, 4 change direction
  JoinResult join_result = JoinResult::kSucceeded;
  int assign_role = 1;  // 0: no role command arrives
  bool own_file_is_recording = false;
  bool capture_starts = true;
  bool windows_end_loops = true;  // each session window asks its loop to end
  bool master = false;
  std::string service_update_argument;
  // "(none)" tells a test that StartRecording was never called, which an empty path cannot, since
  // empty means the temporary file.
  std::string recording_path = "(none)";
  std::vector<std::string> boxes;
  std::string started_process;

  // The request thread is joined first, since destroying a joinable std::thread calls
  // std::terminate.
  ~RecordingSteps() override { JoinRequester(); }

  bool Called(const std::string& name) const { return std::find(calls.begin(), calls.end(), name) != calls.end(); }
  // Picks out only the loop-starting steps, which gives the order in which the showing and viewing
  // loops ran.
  std::vector<std::string> LoopsRun() const {
    std::vector<std::string> loops;
    for (const std::string& c : calls)
      if (c == "StartHostBar" || c == "StartViewerWindow") loops.push_back(c);
    return loops;
  }

  void RunServiceUpdate(std::string_view argument) override {
    Log("RunServiceUpdate");
    service_update_argument = argument;
  }
  void RegisterTerminateMessage() override { Log("RegisterTerminateMessage"); }
  void BroadcastTerminate() override { Log("BroadcastTerminate"); }
  void RunServiceControlWindow() override { Log("RunServiceControlWindow"); }
  void InstallCrashHandler() override { Log("InstallCrashHandler"); }
  void TakeOverSettings(std::uint32_t) override { Log("TakeOverSettings"); }
  void ApplySettings() override { Log("ApplySettings"); }
  void BringUpSharedServices() override { Log("BringUpSharedServices"); }
  void ParseCommandLine(std::string_view line) override {
    Log("ParseCommandLine");
    // Delegates to the real parser, so options such as /sid, /pid and /record really land in
    // Launch() and Branding().
    orv::ParseCommandLine(line, Launch(), Branding(), host_);
  }
  bool OwnFileCarriesRecording() override { return own_file_is_recording; }
  void MakeSessionUi() override { Log("MakeSessionUi"); }
  void StartNetwork() override { Log("StartNetwork"); }
  void StartChat() override { Log("StartChat"); }
  bool ShiftKeyDown() override { return false; }
  void DumpTransferLog() override { Log("DumpTransferLog"); }
  bool FetchServerList() override {
    Log("FetchServerList");
    return true;
  }
  JoinResult Join() override {
    Log("Join");
    // The role command is delivered inside Join, before it returns, so WaitForRole finds the event
    // already set; with assign_role 0 the wait runs out instead.
    if (join_result == JoinResult::kSucceeded && assign_role != 0) {
      Session().role_to_take = assign_role;
      Session().role_known.Set();
    }
    return join_result;
  }
  void StartRelayChannels() override { Log("StartRelayChannels"); }
  // A fixed time makes the recording file name predictable.
  LocalDateTime LocalNow() override { return {2026, 3, 4, 5, 6, 7}; }
  void StartRecording(const std::string& path) override { recording_path = path; }
  void StartClipboard() override { Log("StartClipboard"); }
  void WriteUserLogStart() override { Log("WriteUserLogStart"); }
  // The status text calls are no-ops and are not logged, which is why they are absent from every
  // expected call list.
  void HideStatusText() override {}
  void ShowStatusText(const std::string&) override {}
  void ShowErrorBox(const std::string& text, bool system_modal) override {
    // The suffix lets a test tell a system-modal box from a plain one.
    boxes.push_back(text + (system_modal ? " [system-modal]" : ""));
  }
  void StartCollaborationWindow() override { Log("StartCollaborationWindow"); }
  bool IsMaster() override { return master; }
  void SendEndSessionToOthers(std::int64_t timeout_ms) override {
    calls.push_back("SendEndSessionToOthers " + std::to_string(timeout_ms));
  }
  void StopClipboardAndChat() override { Log("StopClipboardAndChat"); }
  // Logged under a different name when the end information is asked for, so tests can see which
  // way the driver chose.
  void FinishUserLog(bool ask_info) override { Log(ask_info ? "FinishUserLog(ask)" : "FinishUserLog"); }
  void ShutDownNetwork() override { Log("ShutDownNetwork"); }
  void CloseCollaborationWindow() override { Log("CloseCollaborationWindow"); }
  void ShowSessionEnded() override { Log("ShowSessionEnded"); }
  void ReleaseSharedServices() override { Log("ReleaseSharedServices"); }
  std::string ExecutablePath() override { return "C:\\Program Files\\orv_k.exe"; }
  std::string ProxyCredentialsInUse() override { return ""; }
  void StartProcess(const std::string& line) override { started_process = line; }

  void ReleaseHeldKeys() override {}
  void SetRemoteControlFlag() override {}
  void ReportAliasAndRole() override {}
  void StartCursorThread() override {}
  void StartHostBar() override {
    Log("StartHostBar");
    // Each showing loop started schedules its own end request from another thread.
    RequestLater(RequestShowingLoopEnd);
  }
  void SendShowingStarted() override {}
  bool StartCapture() override { return capture_starts; }
  void StartWindowEvents() override {}
  void StopWindowEvents() override {}
  void StopCapture() override {}
  bool RestartCapture() override { return true; }
  // Joining here ensures the request thread has finished before the loop's window is stopped.
  void StopHostBar() override { JoinRequester(); }
  void StopCursorThread() override {}
  void PrepareCrossCursor() override {}
  void StartViewerWindow() override {
    Log("StartViewerWindow");
    RequestLater(RequestViewingLoopEnd);
  }
  void SignalViewerReady() override {}
  void StopViewerWindow() override { JoinRequester(); }
  void ReleaseCursorResources() override {}

 private:
  void Log(const char* name) { calls.emplace_back(name); }
  // Any earlier request thread is joined first, because assigning to a joinable std::thread calls
  // std::terminate.
  void RequestLater(void (*request)(std::int32_t)) {
    JoinRequester();
    // With window requests switched off no thread is started, and the loop has to end by itself.
    if (!windows_end_loops) return;
    std::int32_t code = kRequestShutDown;
    if (!loop_requests.empty()) {
      code = loop_requests.front();
      loop_requests.pop_front();
    }
    // The request function and code are captured by value, so the thread needs nothing from this
    // object once it has started.
    requester_ = std::thread([request, code] { request(code); });
  }
  void JoinRequester() {
    if (requester_.joinable()) requester_.join();
  }
  std::thread requester_;
  QuietHost host_;
};

class SessionDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The driver works on process-wide objects, so each test begins from freshly reset launch
    // options, session state and branding.
    Launch() = LaunchOptions{};
    Session().Reset();
    ResetBrandingDefaults(Branding());
  }
  // A 50 ms role wait and a 10 ms session-closed wait keep the time-out paths short; the
  // end-command timeout keeps its default of 1.
  int Run(std::string_view line) { return RunProgram(line, steps_, DriverTimings{50, 10}); }
  RecordingSteps steps_;
};

TEST_F(SessionDriverTest, JoinedSessionRunsStartUpInOrderThenTheShowingLoop) {
  // No DumpTransferLog, because ShiftKeyDown is false; no TakeOverSettings, because there is no
  // /pid; and the host bar, because Join assigns role 1.
  EXPECT_EQ(Run("/sid:12345 /username:anna"), 0);
  const std::vector<std::string> expected = {"RegisterTerminateMessage",
                                             "InstallCrashHandler",
                                             "ApplySettings",
                                             "BringUpSharedServices",
                                             "ParseCommandLine",
                                             "MakeSessionUi",
                                             "StartNetwork",
                                             "StartChat",
                                             "FetchServerList",
                                             "Join",
                                             "StartRelayChannels",
                                             "StartClipboard",
                                             "WriteUserLogStart",
                                             "StartCollaborationWindow",
                                             "StartHostBar",
                                             "StopClipboardAndChat",
                                             "FinishUserLog",
                                             "ShutDownNetwork",
                                             "CloseCollaborationWindow",
                                             "ShowSessionEnded",
                                             "ReleaseSharedServices"};
  EXPECT_EQ(steps_.calls, expected);
  EXPECT_EQ(Session().role, 1);
  EXPECT_TRUE(steps_.boxes.empty());
  EXPECT_EQ(Launch().user_name.View(), "anna");
}

TEST_F(SessionDriverTest, ChangeOfDirectionSwapsTheLoopsInTheSameSession) {
  steps_.assign_role = 2;
  // Starting as viewer, the first change gives the host bar, the second the viewer again, and the
  // shutdown ends the session: three loops.
  steps_.loop_requests = {kRequestChangeDirection, kRequestChangeDirection, kRequestShutDown};
  Run("/sid:1");
  const std::vector<std::string> expected = {"StartViewerWindow", "StartHostBar", "StartViewerWindow"};
  EXPECT_EQ(steps_.LoopsRun(), expected);
}

TEST_F(SessionDriverTest, ShowingSideThatCannotCaptureEndsTheSession) {
  // Capture fails and no window sends a request, so the test relies on the showing loop ending by
  // itself; one loop is run and the session still ends normally.
  steps_.capture_starts = false;
  steps_.windows_end_loops = false;
  Run("/sid:1");
  EXPECT_EQ(steps_.LoopsRun().size(), 1u);
  EXPECT_TRUE(steps_.Called("ShowSessionEnded"));
}

TEST_F(SessionDriverTest, FailedJoinShowsConnErrUnlessCancelledOrAlreadyShown) {
  struct Case {
    bool cancelled;
    bool shown;
    bool expect_box;
  } cases[] = {{false, false, true}, {true, false, false}, {false, true, false}};
  for (const Case& c : cases) {
    // Each case needs fresh global state and a fresh fake, because the run before it changed both.
    SetUp();
    RecordingSteps steps;
    steps.join_result = JoinResult::kFailed;
    Session().start_cancelled = c.cancelled;
    Session().error_shown = c.shown;
    // Set to true so the test can show that a failed join clears it: the log is finished without
    // asking.
    Launch().ask_info_at_end = true;
    RunProgram("/sid:1 /infoend", steps, DriverTimings{50, 10});
    ASSERT_EQ(steps.boxes.size(), c.expect_box ? 1u : 0u);
    if (c.expect_box) {
      EXPECT_EQ(steps.boxes[0], LookupText("CONNERR") + " [system-modal]");
    }
    EXPECT_TRUE(steps.Called("DumpTransferLog"));
    EXPECT_TRUE(steps.Called("FinishUserLog"));  // the end information is not asked for
    EXPECT_FALSE(steps.Called("ShowSessionEnded"));
    EXPECT_FALSE(steps.Called("StartClipboard"));
    // The network is still shut down after a failed join, because this is not playback.
    EXPECT_TRUE(steps.Called("ShutDownNetwork"));
  }
}

TEST_F(SessionDriverTest, NoRoleInTimeShowsClientNoReactAndSkipsTheLoop) {
  // No role command arrives, so WaitForRole gives up after the 50 ms role wait.
  steps_.assign_role = 0;
  Run("/sid:1");
  ASSERT_EQ(steps_.boxes.size(), 1u);
  EXPECT_EQ(steps_.boxes[0], LookupText("CLIENTNOREACT"));
  EXPECT_TRUE(steps_.LoopsRun().empty());
  // The loops are skipped, and with them the collaboration window.
  EXPECT_FALSE(steps_.Called("StartCollaborationWindow"));
  // The join itself succeeded, so the session-ended window is still shown.
  EXPECT_TRUE(steps_.Called("ShowSessionEnded"));
}

TEST_F(SessionDriverTest, SpecialModesEndRightAfterTheirStep) {
  {
    RecordingSteps steps;
    // Default timings are harmless here, because each special mode returns before any wait.
    RunProgram("/terminate", steps);
    EXPECT_EQ(steps.calls, (std::vector<std::string>{"RegisterTerminateMessage", "BroadcastTerminate"}));
  }
  {
    RecordingSteps steps;
    // The colon inside the path survives, because only the first colon after the option splits it.
    RunProgram("/serviceupdate:1234$C:\\svc\\orvsvc.exe", steps);
    EXPECT_EQ(steps.calls, (std::vector<std::string>{"RunServiceUpdate"}));
    EXPECT_EQ(steps.service_update_argument, "1234$C:\\svc\\orvsvc.exe");
  }
  {
    RecordingSteps steps;
    // /scm is handled after the command line has been parsed, so earlier steps are logged but the
    // network never starts.
    RunProgram("/scm", steps);
    EXPECT_EQ(steps.calls.back(), "RunServiceControlWindow");
    EXPECT_FALSE(steps.Called("StartNetwork"));
  }
}

TEST_F(SessionDriverTest, ParentSettingsAreTakenOverOnlyWithPid) {
  Run("/sid:1 /pid:77");
  EXPECT_TRUE(steps_.Called("TakeOverSettings"));
  EXPECT_EQ(Launch().parent_process_id, 77u);
  EXPECT_EQ(Launch().user_name.View(), "Client");  // no default user name in the settings
}

TEST_F(SessionDriverTest, PlaybackSkipsNetworkJoinAndEndWindowAndViews) {
  steps_.own_file_is_recording = true;
  steps_.loop_requests = {kRequestChangeDirection};  // ignored in playback: one round only
  // An empty command line: playback comes only from the program's own file.
  Run("");
  EXPECT_FALSE(steps_.Called("StartNetwork"));
  EXPECT_FALSE(steps_.Called("Join"));
  EXPECT_FALSE(steps_.Called("ShutDownNetwork"));
  EXPECT_FALSE(steps_.Called("ShowSessionEnded"));
  EXPECT_EQ(steps_.LoopsRun(), (std::vector<std::string>{"StartViewerWindow"}));
  EXPECT_EQ(Session().role, 2);
}

TEST_F(SessionDriverTest, ServiceClientRecordsOnlyWhenAskedTo) {
  {
    RecordingSteps steps;
    // Service client, recording on and the directory "C:\rec\": the name combines session 42 with
    // the fixed time.
    RunProgram("/sid:42 /serviceclient /record:C:\\rec", steps, DriverTimings{50, 10});
    EXPECT_EQ(steps.recording_path, "C:\\rec\\Session 42 2026-03-04 05.06.07.exe");
  }
  SetUp();
  {
    RecordingSteps steps;
    // Without /serviceclient the same options never call StartRecording.
    RunProgram("/sid:42 /record:C:\\rec", steps, DriverTimings{50, 10});
    EXPECT_EQ(steps.recording_path, "(none)");
  }
}

TEST_F(SessionDriverTest, MasterClosesTheSessionAndRestartRejoins) {
  steps_.master = true;
  // Set after SetUp's reset, so the end sequence sees a restart request.
  Session().restart_requested = true;
  Run("/sid:31337 /username:bob /pwd:pw");
  // Each other participant is waited for 1 ms, not the commands' 30 s.
  EXPECT_TRUE(steps_.Called("SendEndSessionToOthers 1"));
  // A requested restart suppresses the session-ended window.
  EXPECT_FALSE(steps_.Called("ShowSessionEnded"));
  // The proxy credentials are empty, so the restart line has no /httpauth part.
  EXPECT_EQ(steps_.started_process, "\"C:\\Program Files\\orv_k.exe\" /sid:31337 /username:bob /pwd:pw");
}

TEST_F(SessionDriverTest, UpdateAndQuitEndsAfterTheUserLog) {
  steps_.join_result = JoinResult::kUpdateAndQuit;
  Run("/sid:1");
  // The user log is the last step; the session phase and end sequence never run.
  EXPECT_EQ(steps_.calls.back(), "FinishUserLog");
  EXPECT_FALSE(steps_.Called("ShutDownNetwork"));
}

// A status text that goes nowhere: the test needs only the engine host.
class SilentStatus final : public StatusTextUi {
 public:
  void ShowStatusText(const std::string&, StatusCancel) override {}
  void HideStatusText() override {}
};

TEST_F(SessionDriverTest, TheEnginesSessionClosedReportSetsTheEventTheMastersEndWaitsFor) {
  SilentStatus status;
  ProgramEngineHost host(status);
  EXPECT_FALSE(Session().session_closed.IsSet());
  // The engine's session-closed report is what sets the event that the master's end sequence waits
  // on.
  host.SessionClosed();
  EXPECT_TRUE(Session().session_closed.IsSet());
}

// A QuitSession that arrives between the role command and the start-up
// thread's taking over of the role must still reach the loop of that role.
TEST_F(SessionDriverTest, AnAssignedRoleCountsBeforeTheStartUpThreadTakesItOver) {
  SilentStatus status;
  ProgramEngineHost host(status);
  EXPECT_EQ(host.Role(), 0);
  // The role assigned through the host shows at once in host.Role(), even though Session().role is
  // still 0 until the start-up thread copies it.
  host.AssignRole(1, false);
  EXPECT_EQ(Session().role, 0);
  EXPECT_EQ(host.Role(), 1);
  // Once Session().role is set, host.Role() reports it, so a later change of direction is
  // followed.
  Session().role = 2;  // a change of direction later on
  EXPECT_EQ(host.Role(), 2);
}

// The rights as the engine would keep them, sending to a list.
class RecordingRightsHost final : public RightsHost {
 public:
  std::vector<ParticipantRights> sent;
  // Fixed ids: this participant is 2 and the known master is 1.
  std::int32_t OwnId() override { return 2; }
  std::int32_t KnownMasterId() override { return 1; }
  bool OwnMaster() override { return Session().is_master; }
  bool ViewOnly() override { return false; }
  std::int32_t Role() override { return 2; }
  bool PlayingBack() override { return false; }
  // Each record sent is decoded back, so the test checks rights and not bytes; a record that fails
  // to decode fails the test.
  bool SendRights(ByteView record) override {
    ParticipantRights rights;
    EXPECT_TRUE(DecodeRights(record, rights));
    sent.push_back(rights);
    return true;
  }
  void ShowOwnRights(const ParticipantRights&, bool) override {}
  void RightsChanged() override {}
};

TEST_F(SessionDriverTest, BecomingMasterAppliesAndBroadcastsTheOwnRights) {
  SilentStatus status;
  ProgramEngineHost host(status);
  RecordingRightsHost rights_host;
  ParticipantRightsTable rights(rights_host);
  // With a rights table attached, becoming master sends exactly one record: this participant's own
  // id 2, marked as master.
  host.SetRights(&rights);
  host.BecomeMaster();
  EXPECT_TRUE(Session().is_master);
  ASSERT_EQ(rights_host.sent.size(), 1u);
  EXPECT_EQ(rights_host.sent[0].participant_id, 2);
  EXPECT_EQ(rights_host.sent[0].is_master, kRightYes);
  host.SetRights(nullptr);
  host.BecomeMaster();  // without the engine only the flag is set
  EXPECT_EQ(rights_host.sent.size(), 1u);
}

}  // namespace
}  // namespace orv
