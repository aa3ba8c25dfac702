#include "app/program_steps_win.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "app/command_line_host_win.h"
#include "app/direction_change_win.h"
#include "app/launch_options.h"
#include "app/message_box_win.h"
#include "app/program_engine_host.h"
#include "app/program_session_ui.h"
#include "app/session_engine.h"
#include "app/session_state.h"
#include "app/showing_bar_win.h"
#include "app/terminate_win.h"
#include "app/user_log_win.h"
#include "base/clock.h"
#include "base/os_version_win.h"
#include "base/scoped_handle_win.h"
#include "base/trace.h"
#include "collab/chat_message.h"
#include "collab/clipboard_window_win.h"
#include "collab/control_commands.h"
#include "collab/file_board.h"
#include "collab/master_handover.h"
#include "collab/session_board_requests.h"
#include "collab/session_password.h"
#include "maint/crash_handler_win.h"
#include "net/http_frame_stream_win.h"
#include "net/http_tunnel_win.h"
#include "net/proxy_dialog_win.h"
#include "net/server_list.h"
#include "net/stream_socket.h"
#include "net/transfer_log.h"
#include "net/tunnel_url.h"
#include "net/wininet_session_win.h"
#include "screen/cursor_reporter.h"
#include "screen/cursor_source_win.h"
#include "screen/screen_capture.h"
#include "session/dispatcher.h"
#include "session/frame_layer.h"
#include "settings/branding_settings.h"
#include "settings/handover_win.h"
#include "text/text_catalog.h"
#include "transfer/win_file_system_win.h"
#include "ui/collaboration_window_win.h"
#include "ui/dialog_kit_win.h"
#include "ui/public_chat_window_win.h"
#include "ui/rr_button_state.h"
#include "ui/rr_button_win.h"
#include "ui/session_end_win.h"
#include "ui/session_info_dialog_win.h"
#include "ui/session_number_dialog_win.h"
#include "ui/set_password_dialog_win.h"
#include "ui/skin_win.h"
#include "ui/status_window_win.h"
#include "ui/transfer_window_win.h"
#include "view/host_input.h"
#include "view/input_injector_win.h"
#include "view/name_tags_win.h"
#include "view/view_screens.h"
#include "view/view_window_win.h"
#include "wire/payload_coding.h"

namespace orv {

namespace {

// Screen messages of the showing side go to every participant.
class FrameLayerScreenSink final : public ScreenMessageSink {
 public:
  bool SendScreenMessage(ByteView message) override {
    FrameLayer* frames = ProcessFrameLayer();
    return frames && frames->SendProtocolMessage(kMessageScreen, message, 0);
  }
};

// The engine's HTTP parts on the process's WinINet session.
class WindowsTunnelMaker final : public HttpTunnelMaker {
 public:
  WindowsTunnelMaker(WinInetSession& http, RandomSource& random) : http_(http), random_(random) {}

  std::unique_ptr<HttpTunnel> MakeTunnel(ReconnectPolicy& reconnect) override {
    return std::make_unique<WinHttpTunnel>(http_, reconnect, random_);
  }
  std::unique_ptr<TunnelFrameStream> MakeFrameStream(ReconnectPolicy& reconnect, SessionLink& session,
                                                     std::function<std::string()> host2,
                                                     std::function<SessionIdentity()> identity,
                                                     FrameStreamCallbacks callbacks) override {
    return std::make_unique<HttpFrameStream>(http_, reconnect, session, random_, std::move(host2), std::move(identity),
                                             std::move(callbacks));
  }

 private:
  WinInetSession& http_;
  RandomSource& random_;
};

// The seed of the URLs' random numbers: the time of day.
std::uint64_t TimeOfDaySeed() {
  return static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

bool ShiftHeld() { return (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0; }

// The participants page shows the engine's rights table.
class TableRights final : public RightsSource {
 public:
  ShownRights RightsOf(std::int32_t participant_id) override {
    ShownRights shown;
    SessionEngine* engine = engine_.load();
    if (!engine) return shown;
    const ParticipantRights entry = engine->Rights().Entry(participant_id);
    shown.is_master = entry.is_master != 0;
    shown.may_chat = entry.may_chat != 0;
    shown.may_upload = entry.may_upload != 0;
    return shown;
  }
  void SetEngine(SessionEngine* engine) { engine_ = engine; }

 private:
  std::atomic<SessionEngine*> engine_{nullptr};
};

// File transfer messages travel as protocol messages to one participant,
// paced by the frame layer's send queue.
class FrameTransferLink final : public TransferLink {
 public:
  explicit FrameTransferLink(SessionEngine& engine) : engine_(engine) {}
  bool Send(ByteView payload, std::uint8_t participant) override {
    return engine_.Frames().SendProtocolMessage(kMessageFileTransfer, payload, participant);
  }
  void Pace() override { engine_.Frames().Window().Throttle(nullptr); }
  void WaitDrained() override { engine_.Frames().Window().WaitQueueDrained(); }

 private:
  SessionEngine& engine_;
};

// The hand-over as the program makes it: the engine's list and commands,
// the process's flags and system-modal boxes captioned with the application
// title. Runs on the collaboration window's action worker.
class ProgramHandOver final : public MasterHandOverHost {
 public:
  explicit ProgramHandOver(SessionEngine& engine) : engine_(engine) {}

  ParticipantList Participants() override { return engine_.Client().ParticipantListCopy(); }
  std::int32_t OwnId() override { return engine_.OwnId(); }
  bool OwnMaster() override { return Session().is_master; }
  bool SendBecomeMaster(std::int32_t participant_id, std::int64_t timeout_ms) override {
    return engine_.Commands().SendControlCommand(kBecomeMaster, participant_id, timeout_ms);
  }
  void GiveUpMaster() override {
    Session().is_master = false;
    Session().session_owner = false;
  }
  void ShowBox(HandOverBox box, const std::string& name) override {
    const bool selected = box == HandOverBox::kMasterSelected;
    const std::string text = selected ? LookupText(HandOverBoxKey(box), name) : LookupText(HandOverBoxKey(box));
    ShowMessageBox(text, AppTitle(), MB_OK | MB_SYSTEMMODAL | (selected ? MB_ICONINFORMATION : MB_ICONEXCLAMATION));
  }

 private:
  SessionEngine& engine_;
};

// The Set Password button: the master types the session's password, which
// is kept only once the relay took it; the relay's refusal is shown.
void SetSessionPasswordByDialog(SessionEngine& engine) {
  if (!Session().is_master) {
    ShowMessageBox(LookupText("MASTERONLY"), AppTitle(), MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
    return;
  }
  std::string current = engine.Client().Password();
  std::string typed;
  const bool taken = AskSessionPassword(AppTitle(), current, kSessionPasswordMost, typed);
  Wipe(current);
  if (!taken) return;
  std::string password = SessionPasswordFromInput(typed);
  Wipe(typed);
  std::string error;
  const bool set = engine.Client().SetSessionPassword(password, error);
  Wipe(password);
  if (set) {
    Trace("collaboration: session password set");
    return;
  }
  Trace("collaboration: the relay refused the session password: " + error);
  ShowMessageBox(error, AppTitle(), MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
}

// A chat text to every participant; only its first 511 bytes travel.
void SendChat(SessionEngine& engine, const std::string& text) {
  engine.Frames().SendProtocolMessage(kMessageChat, EncodeChatMessage(engine.OwnId(), text), 0);
}

// A right flipped by the master: 0 becomes yes, anything else no.
std::int32_t Flipped(std::int32_t right) { return right == 0 ? kRightYes : 0; }

// A click on a drawn cell of the participants page. Only the master acts; a
// refused click sends nothing (broadcasting the row's rights then would let
// anyone who clicks repeat records about others). After the master's click
// the row's entry is broadcast and the own rights applied again. Runs on the
// collaboration window's action worker: a hand-over waits for its answer.
void ActOnParticipant(SessionEngine& engine, DirectionChanges& directions, CellAction action, std::int32_t id) {
  const unsigned warning = MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL;
  if (!Session().is_master) {
    ShowMessageBox(LookupText("MASTERONLY"), AppTitle(), warning);
    return;
  }
  ParticipantRightsTable& rights = engine.Rights();
  ParticipantRights entry = rights.Entry(id);
  switch (action) {
    case CellAction::kHandOverMaster:
      if (ShowMessageBox(LookupText("MASTERWARNING"), AppTitle(), MB_YESNO | MB_ICONQUESTION | MB_SYSTEMMODAL) ==
          IDYES) {
        ProgramHandOver host(engine);
        HandOverMaster(id, host, rights);
        entry = rights.Entry(id);  // as the new master's own record may have set it meanwhile
      }
      break;
    case CellAction::kChangeDirection:
      directions.ChangeDirectionOf(id);  // waits for an answer: off this window's thread
      return;
    case CellAction::kToggleChat:
      entry.may_chat = Flipped(entry.may_chat);
      break;
    case CellAction::kToggleUpload:
      entry.may_upload = Flipped(entry.may_upload);
      break;
    case CellAction::kDisconnect:
      Trace("collaboration: disconnecting participant " + std::to_string(id));
      engine.Client().DisconnectParticipant(id);
      break;
    case CellAction::kNone:
      return;
  }
  entry.participant_id = id;
  rights.Store(entry);
  rights.BroadcastRights(entry);
  rights.ApplyOwnRights();
}

// The orange-red of a pin button that calls for attention.
constexpr COLORREF kAlertColour = RGB(240, 50, 0);
constexpr std::int32_t kRefreshCommand = 9;
// The relay's information item that carries the end information text.
constexpr std::int32_t kEndInfoItem = 3;

// The program's session user interface with the Windows keyboard, message
// box, status window and session-number dialog.
class WindowsSessionUi final : public ProgramSessionUi {
 public:
  explicit WindowsSessionUi(StatusWindow& status) : ProgramSessionUi(status, AskSessionNumberInDialog) {}
  bool ShiftKeyDown() override { return ShiftHeld(); }
  void ShowJoinError(JoinError, const std::string& text) override {
    ShowMessageBox(text, AppTitle(), MB_OK | MB_ICONEXCLAMATION);
  }
  // Members who left give up the keys they hold down here, and control,
  // and their file transfer ends; the participants page shows the new list
  // and the showing side's bar makes its name tags again.
  void ParticipantsChanged(const ParticipantChange& change) override {
    if (HostInput* input = input_.load()) {
      for (const std::int32_t id : change.left) input->ParticipantLeft(id);
    }
    {
      std::lock_guard<std::mutex> hold(transfer_lock_);
      for (const std::int32_t id : change.left) {
        if (!transfer_) break;
        Trace("file transfer: participant " + std::to_string(id) + " left");
        transfer_->ParticipantLeft(id);
      }
    }
    if (CollaborationWindow* window = collaboration_.load()) window->RefreshParticipants();
    if (ShowingBar* bar = bar_.load()) bar->ParticipantsChanged();
  }
  // The box waits for the user on a thread of its own: the engine's worker
  // that welcomes newcomers goes on with the next.
  void NewcomerWelcomed(std::int32_t id, bool answered) override {
    if (!answered) {
      Trace("session: newcomer " + std::to_string(id) + " does not respond");
      boxes_.Show(kNewcomerSilentText, AppTitle(), MB_OK | MB_ICONSTOP | MB_SYSTEMMODAL);
    }
    if (CollaborationWindow* window = collaboration_.load()) window->RefreshParticipants();
    if (ProgramEngineHost* host = host_.load()) host->RefreshViewer();
    if (ShowingBar* bar = bar_.load()) bar->ParticipantsChanged();
  }
  void SetHostInput(HostInput* input) { input_ = input; }
  void SetBar(ShowingBar* bar) { bar_ = bar; }
  void SetCollaboration(CollaborationWindow* window) { collaboration_ = window; }
  void SetEngineHost(ProgramEngineHost* host) { host_ = host; }

  // A participant that left ends its file-transfer grant and transfer;
  // clearing waits for a change being handed on.
  void SetTransfer(TransferWindow* transfer) {
    std::lock_guard<std::mutex> hold(transfer_lock_);
    transfer_ = transfer;
  }

 private:
  static constexpr const char* kNewcomerSilentText = "A new client connected, but doesn't respond to requests.";
  std::mutex transfer_lock_;
  TransferWindow* transfer_ = nullptr;
  std::atomic<HostInput*> input_{nullptr};
  std::atomic<ShowingBar*> bar_{nullptr};
  std::atomic<CollaborationWindow*> collaboration_{nullptr};
  std::atomic<ProgramEngineHost*> host_{nullptr};
  BoxesOnOwnThreads boxes_;
};

class WindowsProgramSteps : public ProgramSteps {
 public:
  ~WindowsProgramSteps() override { ReleaseSharedServices(); }

  // Special modes.
  void RunServiceUpdate(std::string_view) override { TraceStub("service-update step"); }
  void RegisterTerminateMessage() override { orv::RegisterTerminateMessage(); }
  void BroadcastTerminate() override { orv::BroadcastTerminate(); }
  void RunServiceControlWindow() override { TraceStub("service control window"); }

  // Process-wide services.
  void InstallCrashHandler() override {
    orv::InstallCrashHandler();
    TraceStub("recorder lock");
  }
  void TakeOverSettings(std::uint32_t parent_process_id) override { orv::TakeOverSettings(parent_process_id); }
  void ApplySettings() override { orv::ApplySettings(); }
  void BringUpSharedServices() override;
  void ParseCommandLine(std::string_view line) override {
    WinCommandLineHost host;
    orv::ParseCommandLine(line, Launch(), Branding(), host);
  }
  bool OwnFileCarriesRecording() override {
    TraceStub("recording inside the program file");
    return false;
  }
  void MakeSessionUi() override;
  void StartNetwork() override;
  void StartChat() override;

  // Joining.
  bool ShiftKeyDown() override { return ShiftHeld(); }
  void DumpTransferLog() override { ProcessTransferLog().Dump(); }
  bool FetchServerList() override;
  JoinResult Join() override;
  void StartRelayChannels() override {
    if (!engine_->StartRelayChannels()) Trace("session: the frame stream could not be opened");
  }
  LocalDateTime LocalNow() override;
  void StartRecording(const std::string&) override { TraceStub("session recording"); }

  // Session phase.
  void StartClipboard() override;
  void WriteUserLogStart() override;
  void ShowStatusText(const std::string& text) override {
    if (session_ui_) session_ui_->ShowStatusText(text, nullptr);
  }
  void HideStatusText() override {
    if (session_ui_) session_ui_->HideStatusText();
  }
  void ShowErrorBox(const std::string& text, bool system_modal) override { ShowErrorMessage(text, system_modal); }
  void StartCollaborationWindow() override;
  bool IsMaster() override { return Session().is_master; }
  void SendEndSessionToOthers(std::int64_t timeout_ms) override {
    engine_->Commands().SendControlCommandToAll(kQuitSession, timeout_ms);
  }

  // End sequence.
  void StopClipboardAndChat() override {
    StopClipboard();
    StopFileTransfer();
    if (engine_) engine_->Commands().Stop();
  }
  void FinishUserLog(bool ask_info) override;
  void ShutDownNetwork() override;
  void CloseCollaborationWindow() override;
  void ShowSessionEnded() override { ShowSessionEndedWindow(); }
  void ReleaseSharedServices() override;
  std::string ExecutablePath() override;
  std::string ProxyCredentialsInUse() override { return Launch().proxy_credentials.Str(); }
  void StartProcess(const std::string& command_line) override;

  // Both loops.
  void ReleaseHeldKeys() override {
    if (host_input_) host_input_->ReleaseLocalModifiers();
  }

  // Showing loop.
  // Remote control is on at the start unless this participant views only or
  // its branding says otherwise (m_startcontrol for a master, c_startcontrol
  // for the others).
  void SetRemoteControlFlag() override {
    const SessionState& session = Session();
    const std::int32_t start = session.is_master ? Branding().m_start_control : Branding().c_start_control;
    Session().controller_id = session.view_only || start == 0 ? kControlNobody : kControlEverybody;
  }
  void ReportAliasAndRole() override { engine_->Client().ReportAliasAndRole(Session().role, Session().controller_id); }
  void StartCursorThread() override;
  void StartHostBar() override;
  // Each member gets the usual 30 seconds to acknowledge, so that a silent
  // one cannot keep the showing side from starting.
  void SendShowingStarted() override { engine_->Commands().SendControlCommandToAll(kShowingStarted, 0); }
  bool StartCapture() override;
  void StartWindowEvents() override {
    if (capture_) capture_->StartWindowEvents();
  }
  void StopWindowEvents() override {
    if (capture_) capture_->StopWindowEvents();
  }
  void StopCapture() override;
  bool RestartCapture() override;
  void StopHostBar() override {
    if (bar_) bar_->Stop();
  }
  void StopCursorThread() override {
    if (cursor_reporter_) cursor_reporter_->Stop();
    cursor_reporter_.reset();
    cursor_source_.reset();
  }

  // Viewing loop.
  void PrepareCrossCursor() override {}
  void StartViewerWindow() override;
  void StartOwnRights();
  void SignalViewerReady() override { Session().viewer_ready.Set(); }
  void StopViewerWindow() override;
  void ReleaseCursorResources() override {}

 private:
  void StopClipboard();
  void StopPublicChat();
  // File transfer runs in every role from the join to the end sequence.
  void StartFileTransfer();
  void StopFileTransfer();
  // True, after telling the user, while a file transfer runs: the
  // direction stays as it is.
  bool RefuseWhileTransferRuns();
  // Received chat entries go to whichever chat windows exist.
  void RouteChat();
  // A control command that gets no acknowledgement (refresh, depth) goes to
  // every other participant as a plain message: nothing waits for an
  // answer, so neither the receive thread nor the view window can block.
  void SendToOthersWithoutWaiting(std::int32_t code);
  ViewWindowSetup MakeViewSetup();
  CollaborationSetup MakeCollaborationSetup();
  // One name tag per other participant while the screen is shown.
  void StartNameTags(ScreenCapture* capture);

  ScopedModule rich_edit_;
  // Made before the network starts; all three outlive the engine.
  std::unique_ptr<StatusWindow> status_window_;
  std::unique_ptr<WindowsSessionUi> session_ui_;
  // The showing side's remote input outlives the engine that feeds it; the
  // name tags outlive the injector that moves them.
  NameTags name_tags_;
  std::unique_ptr<InputInjector> injector_;
  std::unique_ptr<HostInput> host_input_;
  std::unique_ptr<ProgramEngineHost> engine_host_;
  std::unique_ptr<SocketApi> sockets_;
  // The HTTP side outlives the engine, whose tunnel and frame stream use it;
  // the server list download ends before the WinINet session closes.
  std::unique_ptr<ProxyCredentialsDialog> credentials_prompt_;
  std::unique_ptr<WinInetSession> http_;
  std::unique_ptr<SeededRandom> random_;
  std::unique_ptr<WindowsTunnelMaker> tunnel_maker_;
  ServerList server_list_;
  std::unique_ptr<ServerListDownload> server_list_download_;
  std::unique_ptr<SessionEngine> engine_;
  // The changes of direction asked for here; made with the engine, ended
  // before it.
  std::unique_ptr<DirectionChanges> direction_;
  // Runs from the join to the end sequence; stopped before the engine goes.
  std::unique_ptr<ClipboardWindow> clipboard_;
  FrameLayerScreenSink screen_sink_;
  // Written on the session loop's thread under capture_lock_, which the
  // cursor reporter takes to ask whether the capture runs.
  std::mutex capture_lock_;
  std::unique_ptr<ScreenCapture> capture_;
  // The pointer's reporter runs while showing; its source outlives it.
  std::unique_ptr<CursorSource> cursor_source_;
  std::unique_ptr<CursorReporter> cursor_reporter_;
  // The viewing side: the screens outlive the window that paints them.
  std::unique_ptr<ViewScreens> view_screens_;
  std::unique_ptr<ViewWindow> view_window_;
  ScopedFont pin_font_;
  std::unique_ptr<ShowingBar> bar_;
  UserLogFile user_log_;
  TableRights rights_;
  // The file board's requests and local files; outlive the window.
  std::unique_ptr<SessionBoardRequests> board_requests_;
  std::unique_ptr<BoardFiles> board_files_;
  // Outlives the bar and the view window, which bring it up.
  std::unique_ptr<CollaborationWindow> collaboration_;
  // From program start to its end; outlives the view window, which opens it.
  std::unique_ptr<PublicChatWindow> public_chat_;
  // File transfer: the machine's file system and the link outlive the
  // window, which owns the engine; stopped before the engine goes.
  std::unique_ptr<FileSystem> transfer_files_;
  std::unique_ptr<FrameTransferLink> transfer_link_;
  std::unique_ptr<TransferWindow> transfer_;
};

CollaborationSetup WindowsProgramSteps::MakeCollaborationSetup() {
  CollaborationSetup setup;
  SessionEngine* engine = engine_.get();
  setup.own_id = engine->OwnId();
  setup.playing_back = Launch().is_playback;
  setup.participants = [engine] { return engine->Client().ParticipantListCopy(); };
  setup.fetch_participants = [engine] { engine->Client().FetchParticipantList(); };
  setup.is_master = [] { return Session().is_master.load(); };
  setup.send_chat = [engine](const std::string& text) { SendChat(*engine, text); };
  rights_.SetEngine(engine);
  setup.rights = &rights_;
  DirectionChanges* directions = direction_.get();
  setup.cell_clicked = [engine, directions](HWND, CellAction action, std::int32_t id) {
    ActOnParticipant(*engine, *directions, action, id);
  };
  setup.set_password = [engine](HWND) { SetSessionPasswordByDialog(*engine); };
  if (!board_requests_) board_requests_ = std::make_unique<SessionBoardRequests>(engine->Client());
  if (!board_files_) board_files_ = MakeBoardFiles();
  setup.board_requests = board_requests_.get();
  setup.board_files = board_files_.get();
  setup.codec = &SessionCodec();
  setup.may_upload = [engine] { return engine->Rights().Entry(engine->OwnId()).may_upload != 0; };
  return setup;
}

void WindowsProgramSteps::StartCollaborationWindow() {
  if (!engine_ || collaboration_) return;
  collaboration_ = std::make_unique<CollaborationWindow>();
  if (!collaboration_->Start(MakeCollaborationSetup())) {
    collaboration_.reset();
    return;
  }
  RouteChat();
  CollaborationWindow* collaboration = collaboration_.get();
  engine_host_->SetFileBoardRoutes(
      [collaboration] { collaboration->RefreshBoard(); },
      [collaboration](bool may_upload, bool master) { collaboration->SetBoardRights(may_upload, master); });
  if (bar_) bar_->SetCollaboration(collaboration_.get());
  session_ui_->SetCollaboration(collaboration_.get());
}

void WindowsProgramSteps::CloseCollaborationWindow() {
  if (engine_host_) engine_host_->SetChatRoute(nullptr);
  if (engine_host_) engine_host_->SetFileBoardRoutes(nullptr, nullptr);
  if (bar_) bar_->SetCollaboration(nullptr);
  if (session_ui_) session_ui_->SetCollaboration(nullptr);
  if (collaboration_) collaboration_->Stop();
  collaboration_.reset();
  RouteChat();
}

// The route is replaced as a whole whenever one of the windows comes or
// goes, so the receive thread never reaches a window that is gone.
void WindowsProgramSteps::RouteChat() {
  if (!engine_host_) return;
  CollaborationWindow* collaboration = collaboration_.get();
  PublicChatWindow* public_chat = public_chat_.get();
  if (!collaboration && !public_chat) {
    engine_host_->SetChatRoute(nullptr);
    return;
  }
  engine_host_->SetChatRoute([collaboration, public_chat](ChatEntry entry) {
    if (public_chat) public_chat->AddChatEntry(entry);
    if (collaboration) collaboration->AddChatEntry(std::move(entry));
  });
}

// The public chat window is made hidden once the network is up; during
// playback there is no session to send to, and no one to name.
void WindowsProgramSteps::StartChat() {
  if (public_chat_) return;
  SessionEngine* engine = engine_.get();
  PublicChatSetup setup;
  setup.caption = "Public Chat - " + AppName();
  if (engine) {
    setup.own_id = [engine] { return engine->OwnId(); };
    setup.participants = [engine] { return engine->Client().ParticipantListCopy(); };
    setup.send_chat = [engine](const std::string& text) { SendChat(*engine, text); };
  }
  // The showing side's session has no main window to tell.
  setup.shown_changed = [](bool shown) {
    if (Session().role == 1) Trace(std::string("public chat: ") + (shown ? "shown" : "hidden") + " while showing");
  };
  public_chat_ = std::make_unique<PublicChatWindow>();
  if (!public_chat_->Start(std::move(setup))) {
    public_chat_.reset();
    return;
  }
  RouteChat();
}

// The route loses the window before the window goes: once the route is
// replaced, no receive thread is inside the old one.
void WindowsProgramSteps::StopPublicChat() {
  if (!public_chat_) return;
  std::unique_ptr<PublicChatWindow> closing = std::move(public_chat_);
  RouteChat();
  if (!closing->Stop()) {
    (void)closing.release();  // its thread may still use it: it lives until the process ends
    return;
  }
  Trace("public chat: window closed");
}

void WindowsProgramSteps::BringUpSharedServices() {
#if defined(_WIN64)
  Trace("start-up: x86_64 build (64-bit)");
#else
  Trace("start-up: i686 build (32-bit)");
#endif
  SessionState& session = Session();
  if (const std::optional<OsVersion> os = CurrentOsVersion()) {
    session.is_nt = os->IsNtFamily();
    session.is_nt4 = os->IsNt4();
  }
  // Both compressors are linked into the program; there is nothing to load.
  rich_edit_.Reset(LoadLibraryA("RICHED32.DLL"));
  if (!rich_edit_) ShowMessageBox("Failed to load richedit control.", kProductName, MB_OK);
  InitSkin();
  TraceStub("share-desktop warning event");
  TraceStub("window tracking and pattern brushes");
}

void WindowsProgramSteps::MakeSessionUi() {
  status_window_ = std::make_unique<StatusWindow>();
  session_ui_ = std::make_unique<WindowsSessionUi>(*status_window_);
  engine_host_ = std::make_unique<ProgramEngineHost>(*session_ui_);
  session_ui_->SetEngineHost(engine_host_.get());
  injector_ =
      MakeInputInjector([this](std::uint8_t sender, ScreenPoint point, bool) { name_tags_.Move(sender, point); });
  HostInputSetup input;
  input.controller = &Session().controller_id;
  input.input_lock = &Session().input_locked;
  input.role = [] { return Session().role.load(); };
  input.name_tags_off = Branding().disable_show_cursor == 1;
  input.name_tags_on_clicks_only = Branding().click_show_cursor == 1;
  host_input_ = std::make_unique<HostInput>(*injector_, input);
  engine_host_->SetHostInput(host_input_.get());
  session_ui_->SetHostInput(host_input_.get());
}

void WindowsProgramSteps::StartNetwork() {
  LaunchOptions& options = Launch();
  EngineOptions engine_options;
  // A server from the command line replaces relay host 1 only.
  engine_options.relay_host1 = options.server_name.Empty() ? Branding().relay_host1.Str() : options.server_name.Str();
  engine_options.relay_host2 = Branding().relay_host2.Str();
  if (ShiftKeyDown()) ProcessTransferLog().StartFileMode();
  sockets_ = MakeSocketApi();
  credentials_prompt_ = std::make_unique<ProxyCredentialsDialog>([this] { return engine_host_->SessionEnding(); },
                                                                 [this] { HideStatusText(); });
  http_ = std::make_unique<WinInetSession>(ProcessTransferLog(), *credentials_prompt_);
  if (!http_->Open(options.proxy_credentials.Str())) Trace("network: no WinINet session, HTTP will fail");
  random_ = std::make_unique<SeededRandom>(TimeOfDaySeed());
  tunnel_maker_ = std::make_unique<WindowsTunnelMaker>(*http_, *random_);
  engine_ = std::make_unique<SessionEngine>(*engine_host_, *session_ui_, *sockets_, SessionCodec(),
                                            ProcessTransferLog(), SystemClock(), engine_options, tunnel_maker_.get());
  engine_host_->SetRights(&engine_->Rights());
  direction_ = std::make_unique<DirectionChanges>(*engine_);
  // The program that started this one with "/aliveevent:" learns from the
  // event that the session is still answered.
  if (AliveEvent* alive = Launch().alive_event.get()) {
    engine_->Client().SetEventArrived([alive] { alive->Signal(); });
  }
  if (engine_->NetworkStart()) {
    SetProcessFrameLayer(&engine_->Frames());
  } else {
    Trace("network: start failed");
  }
}

// The list's download threads may run on after this returns; the object
// stays until the network is shut down.
bool WindowsProgramSteps::FetchServerList() {
  if (!http_) return false;
  server_list_download_ = std::make_unique<ServerListDownload>(*http_, ProcessTransferLog(), *random_, SystemClock());
  if (!LoadServerList(*server_list_download_, server_list_)) {
    Trace("network: no server list");
    return false;
  }
  Trace("network: server list of mirror " + std::to_string(server_list_download_->Winner()) + ", " +
        std::to_string(server_list_.Entries().size()) + " entries");
  session_ui_->UseServerList(&server_list_);
  return true;
}

JoinResult WindowsProgramSteps::Join() {
  SessionState& session = Session();
  LaunchOptions& options = Launch();
  SessionClient& client = engine_->Client();
  client.SetCredentials(options.password.View(), options.user_name.View());
  const std::int32_t result = engine_->JoinSession(options.session_number);
  session.start_cancelled = client.JoinCancelled();
  session.error_shown = client.ConnectionErrorShown();
  if (result == kJoinUpdate) return JoinResult::kUpdateAndQuit;
  if (result != kJoinJoined) return JoinResult::kFailed;
  options.session_number = static_cast<std::int32_t>(client.Identity().session_number);
  return JoinResult::kSucceeded;
}

bool WindowsProgramSteps::StartCapture() {
  DeliveryWindow& window = engine_->Frames().Window();
  ScreenCaptureOptions options;
  options.capture_blt_flag = Branding().capture_blt_flag;
  options.consent = &Session().sharing;
  std::unique_ptr<ScreenCapture> capture = ScreenCapture::Create(
      screen_sink_, static_cast<std::uint8_t>(engine_->OwnId()), Session().is_master,
      [&window] { return window.Throughput(); }, [&window](Event& changes) { return window.Throttle(&changes); },
      options);
  if (!capture->StartCapture()) {
    Trace("showing: the screen cannot be captured");
    host_input_->ShowingEnded();
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(capture_lock_);
    capture_ = std::move(capture);
  }
  ScreenCapture* running = capture_.get();
  engine_host_->SetScreenOptionHandler([running](std::int32_t code) { return running->OnControlCommand(code); });
  if (bar_) bar_->SetCapture(running);
  host_input_->SetCapture(running);
  StartNameTags(running);
  return true;
}

void WindowsProgramSteps::StartNameTags(ScreenCapture* capture) {
  if (Branding().disable_show_cursor == 1) return;
  name_tags_.Start(NameTagPeople(*engine_), Branding().name_tag_colour, [capture](ScreenPoint point) {
    capture->InvalidateWindowAt(point.x, point.y);
    capture->SignalScreenChanges();
  });
}

void WindowsProgramSteps::StopCapture() {
  host_input_->ShowingEnded();
  name_tags_.Stop();
  engine_host_->SetScreenOptionHandler(nullptr);
  if (bar_) bar_->SetCapture(nullptr);
  std::unique_ptr<ScreenCapture> capture;
  {
    std::lock_guard<std::mutex> lock(capture_lock_);
    capture = std::move(capture_);
  }
  if (capture) capture->StopCapture();
}

// The same capture object is stopped and built again, so whoever holds it
// (the bar, remote input, the name tags) keeps a valid pointer, and the
// controller stays as it was. A paused capture stays paused.
bool WindowsProgramSteps::RestartCapture() {
  ScreenCapture* capture = nullptr;
  {
    std::lock_guard<std::mutex> lock(capture_lock_);
    capture = capture_.get();
  }
  if (!capture) return true;
  const bool paused = capture->State() == CaptureState::kPaused;
  Trace("showing: the capture is built again for the changed display");
  capture->StopCapture();
  if (!capture->StartCapture()) {
    Trace("showing: the changed screen cannot be captured");
    return false;
  }
  capture->StartWindowEvents();
  if (paused) capture->RequestCaptureState(CaptureState::kPaused);
  return true;
}

// Positions and shapes go to every participant, paced by the delivery
// window like the screen messages.
void WindowsProgramSteps::StartCursorThread() {
  if (!engine_ || cursor_reporter_) return;
  cursor_source_ = MakeWindowsCursorSource([this] {
    std::lock_guard<std::mutex> lock(capture_lock_);
    return capture_ && capture_->State() == CaptureState::kRunning;
  });
  FrameLayer* frames = &engine_->Frames();
  cursor_reporter_ = std::make_unique<CursorReporter>(
      SystemClock(), *cursor_source_,
      [frames](ByteView message) { return frames->SendProtocolMessage(kMessageCursor, message, 0); },
      [frames] { frames->Window().Throttle(nullptr); });
  cursor_reporter_->Start();
  Trace("showing: cursor reporter started");
}

void WindowsProgramSteps::ShutDownNetwork() {
  if (!engine_) return;
  ShowStatusText(LookupText("SHUTTINGDOWN", AppTitle()));
  SetProcessFrameLayer(nullptr);
  engine_->NetworkStop(Session().is_master);
  HideStatusText();
}

// Texts go to everyone while the session's member list counts someone else.
// No size question is wired: a text above its threshold (1,000,000,000
// bytes) is far longer than one message carries, so it is refused first.
void WindowsProgramSteps::StartFileTransfer() {
  if (!engine_ || transfer_) return;
  SessionEngine* engine = engine_.get();
  transfer_files_ = MakeWinFileSystem();
  transfer_link_ = std::make_unique<FrameTransferLink>(*engine);
  TransferWindowSetup setup;
  setup.app_title = AppTitle();
  setup.own_id = [engine] { return engine->OwnId(); };
  setup.participants = [engine] { return engine->Client().ParticipantListCopy(); };
  setup.viewing = [] { return Session().role == 2; };
  setup.ask_access = [] {
    return (Session().is_master ? Branding().m_ftran_warning : Branding().c_ftran_warning) != 0;
  };
  transfer_ = std::make_unique<TransferWindow>(*transfer_files_, *transfer_link_);
  if (!transfer_->Start(std::move(setup))) {
    transfer_.reset();
    return;
  }
  TransferWindow* window = transfer_.get();
  engine_host_->SetFileTransferRoute([window](ByteView data, std::uint8_t sender) { window->OnMessage(data, sender); });
  if (session_ui_) session_ui_->SetTransfer(window);
}

bool WindowsProgramSteps::RefuseWhileTransferRuns() {
  if (!transfer_ || !transfer_->TransferRunning()) return false;
  Trace("direction: refused while a file transfer runs");
  const std::string text = LookupText("FILETRANSRUNNING");
  ShowMessageBox(text.empty() ? "This action cannot be performed while file transfer is running." : text, AppTitle(),
                 MB_ICONEXCLAMATION);
  return true;
}

// The route loses the window before the window and its engine go.
void WindowsProgramSteps::StopFileTransfer() {
  if (!transfer_) return;
  if (engine_host_) engine_host_->SetFileTransferRoute(nullptr);
  if (session_ui_) session_ui_->SetTransfer(nullptr);
  transfer_->Stop();
  transfer_.reset();
  transfer_link_.reset();
  transfer_files_.reset();
  Trace("file transfer: stopped");
}

void WindowsProgramSteps::StartClipboard() {
  StartFileTransfer();
  if (!engine_ || clipboard_) return;
  SessionEngine* engine = engine_.get();
  ClipboardSetup setup;
  setup.send = [engine](ByteView message) {
    return engine->Frames().SendProtocolMessage(kMessageClipboard, message, 0);
  };
  setup.members = [engine] { return engine->Client().ClientListCopy().records.size(); };
  clipboard_ = StartClipboardWindow(std::move(setup));
  if (!clipboard_) return;
  ClipboardWindow* window = clipboard_.get();
  engine_host_->SetClipboardRoute([window](ByteView message) { return window->OnClipboardMessage(message); });
}

void WindowsProgramSteps::StopClipboard() {
  if (!clipboard_) return;
  if (engine_host_) engine_host_->SetClipboardRoute(nullptr);
  clipboard_->Stop();
  clipboard_.reset();
  Trace("clipboard: sharing stopped");
}

LocalDateTime WindowsProgramSteps::LocalNow() { return orv::LocalNow(); }

// Only a service client started with "/log" keeps the user log.
void WindowsProgramSteps::WriteUserLogStart() {
  const LaunchOptions& options = Launch();
  if (!options.user_log_enabled || !options.service_client) return;
  if (user_log_.Start(options.user_log_directory.Str(), options.session_number, options.info_text)) {
    user_log_.WriteStartTime();
    Trace("user log: session started");
  }
}

void WindowsProgramSteps::FinishUserLog(bool ask_info) {
  // The end information text: what the user enters now, empty after Cancel.
  std::string end_info;
  if (ask_info) AskSessionInfoText(SessionInfoMoment::kEnd, end_info);
  if (user_log_.Started()) {
    user_log_.WriteEnd(end_info);
    Trace("user log: session ended");
  }
  if (ask_info && engine_) {
    engine_->Client().ReportInfo(kEndInfoItem, end_info);
    Trace("session: end information reported");
  }
}

void WindowsProgramSteps::ReleaseSharedServices() {
  StopClipboard();
  StopViewerWindow();
  StopFileTransfer();
  CloseCollaborationWindow();
  StopPublicChat();
  if (session_ui_) session_ui_->SetBar(nullptr);
  if (engine_host_) engine_host_->SetBarRightsRoute(nullptr);
  bar_.reset();
  if (engine_host_) engine_host_->SetHostInput(nullptr);
  if (session_ui_) session_ui_->SetHostInput(nullptr);
  if (direction_) {
    // Its workers may wait for an acknowledgement, which Stop ends.
    if (engine_) engine_->Commands().Stop();
    direction_.reset();
  }
  if (engine_) {
    SetProcessFrameLayer(nullptr);
    if (engine_host_) engine_host_->SetRights(nullptr);
    engine_.reset();
  }
  if (session_ui_) session_ui_->UseServerList(nullptr);
  server_list_download_.reset();
  tunnel_maker_.reset();
  http_.reset();
  rich_edit_.Reset();
}

std::string WindowsProgramSteps::ExecutablePath() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path));
  return length > 0 && length < sizeof(path) ? std::string(path, length) : std::string();
}

void WindowsProgramSteps::StartProcess(const std::string& command_line) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process = {};
  std::string line = command_line;  // CreateProcessA may write into it
  if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    const ScopedProcess started(process);  // not waited for: both handles are closed at once
    Trace("restart: started the program again");
  } else {
    Trace("restart: could not start the program again");
  }
}

void WindowsProgramSteps::StartHostBar() {
  if (!bar_) {
    bar_ = std::make_unique<ShowingBar>(*engine_, *engine_host_);
    session_ui_->SetBar(bar_.get());
    engine_host_->SetBarRightsRoute([bar = bar_.get()] { bar->OwnRightsChanged(); });
    bar_->SetCollaboration(collaboration_.get());
    bar_->SetTransferRefusal([this] { return RefuseWhileTransferRuns(); });
  }
  bar_->SetHostInput(host_input_.get());
  bar_->SetNameTags(&name_tags_);
  StartOwnRights();
  bar_->Start();
}

void WindowsProgramSteps::SendToOthersWithoutWaiting(std::int32_t code) {
  if (!engine_) return;
  const Bytes payload = EncodeControlCommand({code, 0});
  const std::int32_t own = engine_->OwnId();
  for (const ClientRecord& record : engine_->Client().ClientListCopy().records) {
    if (record.id > 0 && record.id != own && record.id < 256) {
      engine_->Frames().SendProtocolMessage(kMessageControlCommand, payload, static_cast<std::uint8_t>(record.id));
    }
  }
}

ViewWindowSetup WindowsProgramSteps::MakeViewSetup() {
  ViewWindowSetup setup;
  setup.caption = AppTitle();
  setup.start_zoomed = Branding().start_zoom == 1;
  setup.own_id = engine_->OwnId();
  setup.terminate_message = TerminateMessageId();
  SessionEngine* engine = engine_.get();
  setup.status = [engine] {
    StatusInputs inputs;
    inputs.session_number = Launch().session_number;
    inputs.http = engine->Connections().Mode() == ConnectionMode::kHttp;
    inputs.send_bytes_per_second = static_cast<double>(engine->Frames().Window().SentRate());
    inputs.receive_bytes_per_second = static_cast<double>(engine->Frames().Window().ReceivedRate());
    return inputs;
  };
  setup.send_view_state = [engine](ByteView state) {
    engine->Frames().SendProtocolMessage(kMessageViewerState, state, 0);
  };
  setup.send_depth_command = [this](std::int32_t code) { SendToOthersWithoutWaiting(code); };
  setup.first_paint = [this, engine] {
    if (engine->Client().ParticipantCount() > 2) SendToOthersWithoutWaiting(kRefreshCommand);
  };
  if (!pin_font_) {
    pin_font_.Reset(CreateFontA(-14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SYMBOL_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Wingdings"));
  }
  HFONT pin_font = pin_font_.Get();
  setup.make_pin = [pin_font](HWND panel, int id, const char* caption) {
    HWND pin = CreateRRButton(panel, id, caption, 0, 0, 20, 20, WS_CHILD | WS_VISIBLE, 0, FALSE, FALSE);
    if (pin && pin_font) SendMessageW(pin, WM_SETFONT, reinterpret_cast<WPARAM>(pin_font), TRUE);
    return pin;
  };
  setup.colour_pin = [](HWND pin, bool alert) {
    SendMessageW(pin, kRrSetFaceColour, alert ? kAlertColour : GetSysColor(COLOR_BTNFACE), 0);
    SendMessageW(pin, kRrSetTextColour, alert ? RGB(255, 255, 255) : GetSysColor(COLOR_BTNTEXT), 0);
    InvalidateRect(pin, nullptr, TRUE);
  };
  // Only a master whose end would end a session of several is asked.
  setup.confirm_end = [this, engine](HWND) {
    return ConfirmEndOfSession(Session().is_master, engine->Client().ParticipantCount(), [this] {
      if (collaboration_) collaboration_->Show();
    });
  };
  setup.on_user_end = [] { RequestViewingLoopEnd(kRequestShutDown); };
  setup.open_collaboration = [this] {
    if (collaboration_) collaboration_->Show();
  };
  PublicChatWindow* public_chat = public_chat_.get();
  setup.open_public_chat = [public_chat] {
    if (public_chat) public_chat->Open();
  };
  ViewControlSetup& control = setup.control;
  control.playback = Launch().is_playback;
  control.service_client = Launch().service_client;
  control.view_only = [] { return Session().view_only.load(); };
  control.is_master = [] { return Session().is_master.load(); };
  control.file_transfer_allowed = [] {
    return (Session().is_master ? Branding().m_file_transfer : Branding().c_file_transfer) != 0;
  };
  control.send_input = [engine](ByteView event, std::uint8_t participant) {
    engine->Frames().SendProtocolMessage(kMessageRemoteInput, event, participant);
  };
  control.send_action = [engine](ByteView action) {
    engine->Frames().SendProtocolMessage(kMessageSpecialCommand, action, 0);
  };
  control.throttle = [engine] { engine->Frames().Window().Throttle(nullptr); };
  // Each participant has 100 ms to acknowledge.
  control.send_lock_command = [engine](std::int32_t command) {
    engine->Commands().SendControlCommandToAll(command, 100);
  };
  TransferWindow* transfer = transfer_.get();
  control.open_file_transfer = [transfer] {
    if (transfer) transfer->Open();
  };
  // A drop is taken only where the tools menu would offer file transfer,
  // and only with exactly one other participant to send to.
  setup.files_dropped = [transfer, engine](std::vector<std::string> paths) {
    const bool allowed = (Session().is_master ? Branding().m_file_transfer : Branding().c_file_transfer) != 0;
    if (!transfer || !allowed || Session().view_only || engine->Client().ParticipantCount() != 2) {
      Trace("view: dropped files refused");
      return;
    }
    transfer->DropFiles(std::move(paths));
  };
  // A showing participant lets this one control when its controller is
  // this participant or everyone.
  setup.may_control = [engine] {
    const std::int32_t own = engine->OwnId();
    for (const ParticipantRecord& record : engine->Client().ParticipantListCopy().records) {
      if (record.direction != 1 && record.id != own && (record.controller == own || record.controller == -1)) {
        return true;
      }
    }
    return false;
  };
  // A view-only participant never changes direction by itself.
  setup.may_change_direction = [engine] {
    return !Session().view_only && engine->Rights().Entry(engine->OwnId()).may_change_direction != 0;
  };
  setup.change_direction = [this] {
    if (RefuseWhileTransferRuns()) return;
    if (direction_) direction_->FromViewer();
  };
  setup.participant_name = [engine](std::int32_t id) {
    for (const ParticipantRecord& record : engine->Client().ParticipantListCopy().records) {
      if (record.id == id) return record.name;
    }
    return std::string();
  };
  return setup;
}

// Each loop starts from the keys of its role and tells the others.
void WindowsProgramSteps::StartOwnRights() {
  engine_->Rights().InitOwnRights(Branding());
  engine_->Rights().ApplyOwnRights();
}

void WindowsProgramSteps::StartViewerWindow() {
  if (!engine_) return;
  StartOwnRights();
  view_screens_ = std::make_unique<ViewScreens>(
      SystemClock(), [this] { SendToOthersWithoutWaiting(kRefreshCommand); },
      [this] {
        if (view_window_) view_window_->NotifyScreens();
      });
  // A screen is taken only from a participant the relay lists as showing;
  // one dropped because the list was behind is asked for again once the
  // list catches up.
  view_screens_->SetShowingCheck([engine = engine_.get()](std::int32_t id) { return engine->Client().IsShowing(id); });
  view_window_ = std::make_unique<ViewWindow>(*view_screens_);
  // The screens take messages before the window is up (a window posts
  // nothing until it exists, and takes what collected when it starts), so
  // the showing side's first ScreenInfo is not lost.
  ViewScreens* screens = view_screens_.get();
  ViewWindow* window = view_window_.get();
  ViewerRoutes routes;
  routes.screen = [screens](ByteView message, std::uint8_t sender) { screens->OnScreenMessage(sender, message); };
  routes.data_arrived = [window] { window->NotifyDataArrived(); };
  routes.force_view_mode = [window](bool zoom, std::uint8_t sender) { window->ForceMode(zoom, sender); };
  // With more than two participants remote control's tools are withheld,
  // except for a service client, whose button keeps its state.
  routes.participants_changed = [screens, window, engine = engine_.get(), service = Launch().service_client] {
    screens->OnParticipantsChanged();
    if (!service) window->EnableTools(engine->Client().ParticipantListCopy().count <= 2);
  };
  routes.cursor = [window](ByteView message, std::uint8_t sender) { window->OnCursorMessage(message, sender); };
  routes.own_rights = [window] { window->OwnRightsChanged(); };
  engine_host_->SetViewerRoutes(std::move(routes));
  if (!view_window_->Start(MakeViewSetup())) {
    StopViewerWindow();
    return;
  }
  engine_host_->RefreshViewer();  // the tools button as the list stands
}

void WindowsProgramSteps::StopViewerWindow() {
  if (engine_host_) engine_host_->SetViewerRoutes({});
  if (view_window_) view_window_->Stop();
  view_window_.reset();
  view_screens_.reset();
}

}  // namespace

std::unique_ptr<ProgramSteps> MakeWindowsProgramSteps() { return std::make_unique<WindowsProgramSteps>(); }

}  // namespace orv
