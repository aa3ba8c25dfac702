#include "app/program_steps_win.h"

#include <windows.h>

#include <string>

#include "app/command_line_host_win.h"
#include "app/launch_options.h"
#include "app/message_box_win.h"
#include "app/session_state.h"
#include "app/session_ui_hooks.h"
#include "app/session_window_win.h"
#include "app/terminate_win.h"
#include "base/trace.h"
#include "maint/crash_handler_win.h"
#include "settings/branding_settings.h"
#include "settings/handover_win.h"
#include "text/text_catalog.h"

namespace orv {

namespace {

constexpr char kJoinIssue[] = "issue #6";
constexpr char kScreenIssue[] = "issue #7";
constexpr char kServerListIssue[] = "issue #8";
constexpr char kLater[] = "a later issue";

class WindowsProgramSteps : public ProgramSteps {
 public:
  ~WindowsProgramSteps() override { ReleaseSharedServices(); }

  // Special modes.
  void RunServiceUpdate(std::string_view) override { TraceStub("service-update step", kLater); }
  void RegisterTerminateMessage() override { orv::RegisterTerminateMessage(); }
  void BroadcastTerminate() override { orv::BroadcastTerminate(); }
  void RunServiceControlWindow() override { TraceStub("service control window", kLater); }

  // Process-wide services.
  void InstallCrashHandler() override {
    orv::InstallCrashHandler();
    TraceStub("recorder lock", kLater);
  }
  void TakeOverSettings(std::uint32_t parent_process_id) override { orv::TakeOverSettings(parent_process_id); }
  void ApplySettings() override { orv::ApplySettings(); }
  void BringUpSharedServices() override;
  void ParseCommandLine(std::string_view line) override {
    WinCommandLineHost host;
    orv::ParseCommandLine(line, Launch(), Branding(), host);
  }
  bool OwnFileCarriesRecording() override {
    TraceStub("recording inside the program file", kLater);
    return false;
  }
  void FillUiHooks() override;
  void StartNetwork() override { TraceStub("network start", kJoinIssue); }
  void StartChat() override { TraceStub("chat thread and control-command exchange", kLater); }

  // Joining.
  bool ShiftKeyDown() override { return (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0; }
  void DumpTransferLog() override { TraceStub("transfer log to file", kJoinIssue); }
  bool FetchServerList() override {
    TraceStub("server list", kServerListIssue);
    return true;
  }
  JoinResult Join() override;
  void StartRelayChannels() override { TraceStub("relay read channel and keep-alive", kJoinIssue); }
  LocalDateTime LocalNow() override;
  void StartRecording(const std::string&) override { TraceStub("session recording", kLater); }

  // Session phase.
  void StartClipboard() override { TraceStub("clipboard thread", kLater); }
  void WriteUserLogStart() override { TraceStub("session user log start", kLater); }
  void ShowStatusText(const std::string& text) override { Trace("status text (window not built yet): " + text); }
  void HideStatusText() override {}
  void ShowErrorBox(const std::string& text, bool system_modal) override { ShowErrorMessage(text, system_modal); }
  void StartCollaborationWindow() override { TraceStub("collaboration window", kLater); }
  bool IsMaster() override { return false; }
  void SendEndSessionToOthers() override { TraceStub("end-session command", kJoinIssue); }

  // End sequence.
  void StopClipboardAndChat() override {}
  void FinishUserLog(bool) override { TraceStub("session user log end", kLater); }
  void ShutDownNetwork() override { TraceStub("network shut-down", kJoinIssue); }
  void CloseCollaborationWindow() override {}
  void ShowSessionEnded() override { TraceStub("session-ended window", kLater); }
  void ReleaseSharedServices() override;
  std::string ExecutablePath() override;
  std::string ProxyCredentialsInUse() override { return Launch().proxyCredentials.Str(); }
  void StartProcess(const std::string& command_line) override;

  // Both loops.
  void ReleaseHeldKeys() override {}

  // Showing loop.
  void SetRemoteControlFlag() override { TraceStub("remote-control flag", kJoinIssue); }
  void ReportAliasAndRole() override { TraceStub("alias and role report", kJoinIssue); }
  void StartCursorThread() override { TraceStub("cursor reporter", kLater); }
  void StartHostBar() override;
  void SendShowingStarted() override { TraceStub("ShowingStarted command", kJoinIssue); }
  bool StartCapture() override {
    TraceStub("screen capture", kScreenIssue);
    return true;
  }
  void StartWindowEvents() override { TraceStub("window-event thread", kLater); }
  void StopWindowEvents() override {}
  void StopCapture() override {}
  void StopHostBar() override { session_window_.Stop(); }
  void StopCursorThread() override {}

  // Viewing loop.
  void PrepareCrossCursor() override {}
  void StartViewerWindow() override;
  void SignalViewerReady() override { Session().viewerReady.Set(); }
  void StopViewerWindow() override { session_window_.Stop(); }
  void ReleaseCursorResources() override {}

 private:
  void StartSessionWindow(const char* role_key, void (*request_end)(std::int32_t));

  HMODULE rich_edit_ = nullptr;
  PlaceholderSessionWindow session_window_;
};

void WindowsProgramSteps::BringUpSharedServices() {
  SessionState& session = Session();
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (GetVersionExA(&version)) {
#pragma GCC diagnostic pop
    session.isNt = version.dwPlatformId == VER_PLATFORM_WIN32_NT;
    session.isNt4 = session.isNt && version.dwMajorVersion == 4 && version.dwMinorVersion == 0;
  }
  // Both compressors are linked into the program; there is nothing to load.
  rich_edit_ = LoadLibraryA("RICHED32.DLL");
  if (!rich_edit_) ShowMessageBox("Failed to load richedit control.", kProductName, MB_OK);
  TraceStub("skin bitmaps and palette", kLater);
  TraceStub("status window objects and share-desktop warning event", kLater);
  TraceStub("256-colour palette", kScreenIssue);
  TraceStub("window tracking and pattern brushes", kLater);
}

void WindowsProgramSteps::FillUiHooks() {
  SessionUiHooks& hooks = UiHooks();
  hooks.askSessionNumber = [] {
    TraceStub("session-number dialog", kLater);
    return std::int32_t{0};
  };
  hooks.showStatusText = [this](const std::string& text) { ShowStatusText(text); };
  hooks.hideStatusText = [this] { HideStatusText(); };
  hooks.participantsChanged = [](std::int32_t, const void*) {};
  hooks.messageSent = [](std::uint32_t, const void*, std::uint32_t) {};
}

JoinResult WindowsProgramSteps::Join() {
  SessionState& session = Session();
  TraceStub("join of session " + std::to_string(Launch().sessionNumber), kJoinIssue);
  // Until role commands arrive from a real master, the session asks this
  // participant to show its screen.
  TraceStub("role command from the master (role 1 assumed)", kJoinIssue);
  session.roleToTake = 1;
  session.roleKnown.Set();
  return JoinResult::kSucceeded;
}

LocalDateTime WindowsProgramSteps::LocalNow() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return LocalDateTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

void WindowsProgramSteps::ReleaseSharedServices() {
  session_window_.Stop();
  if (rich_edit_) {
    FreeLibrary(rich_edit_);
    rich_edit_ = nullptr;
  }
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
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    Trace("restart: started the program again");
  } else {
    Trace("restart: could not start the program again");
  }
}

void WindowsProgramSteps::StartSessionWindow(const char* role_key, void (*request_end)(std::int32_t)) {
  const LaunchOptions& options = Launch();
  std::string text = LookupText(role_key);
  text += "\r\n\r\n";
  text += LookupText("SESSIONID") + " " + std::to_string(options.sessionNumber) + "\r\n";
  text += LookupText("NAME") + ": " + options.userName.Str() + "\r\n\r\n";
  text += "(Placeholder: the session windows are not built yet.)";
  session_window_.Start(AppTitle(), text, [request_end] { request_end(kRequestShutDown); });
}

void WindowsProgramSteps::StartHostBar() {
  TraceStub("host session bar (placeholder window shown)", kLater);
  StartSessionWindow("SHOWING", RequestShowingLoopEnd);
}

void WindowsProgramSteps::StartViewerWindow() {
  TraceStub("viewer window (placeholder window shown)", kLater);
  StartSessionWindow("VIEWING", RequestViewingLoopEnd);
}

}  // namespace

std::unique_ptr<ProgramSteps> MakeWindowsProgramSteps() { return std::make_unique<WindowsProgramSteps>(); }

}  // namespace orv
