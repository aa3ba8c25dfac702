#pragma once
// The program's start-up order, its session phase and its end sequence.
// Everything the driver starts belongs to other parts of the program; it
// reaches them through ProgramSteps, so that the order and the decisions
// (special modes, join results, role wait, change of direction, restart) are
// one piece of portable code. Main thread only.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/recording_name.h"
#include "app/session_loops.h"

namespace orv {

enum class JoinResult { kFailed, kSucceeded, kUpdateAndQuit };

class ProgramSteps : public ShowingParts, public ViewingParts {
 public:
  // Special modes.
  virtual void RunServiceUpdate(std::string_view argument) = 0;  // text after the first colon
  virtual void RegisterTerminateMessage() = 0;
  virtual void BroadcastTerminate() = 0;
  virtual void RunServiceControlWindow() = 0;

  // Process-wide services, in start-up order.
  virtual void InstallCrashHandler() = 0;  // and the recorder's lock
  virtual void TakeOverSettings(std::uint32_t parent_process_id) = 0;
  virtual void ApplySettings() = 0;
  // OS version, compressors, rich edit control (with its box), skin, status
  // window objects, share-desktop warning event, palette, window tracking.
  virtual void BringUpSharedServices() = 0;
  virtual void ParseCommandLine(std::string_view line) = 0;
  virtual bool OwnFileCarriesRecording() = 0;  // and marks it as the one to play
  // Makes the user interface the session layer reaches (SessionUi); the
  // network start hands it to the engine.
  virtual void MakeSessionUi() = 0;
  virtual void StartNetwork() = 0;
  virtual void StartChat() = 0;  // and the control-command exchange

  // Joining.
  virtual bool ShiftKeyDown() = 0;
  virtual void DumpTransferLog() = 0;
  virtual bool FetchServerList() = 0;  // false: the list came back empty
  virtual JoinResult Join() = 0;
  virtual void StartRelayChannels() = 0;  // read channel and keep-alive
  virtual LocalDateTime LocalNow() = 0;
  virtual void StartRecording(const std::string& path) = 0;  // empty: the temporary file

  // Session phase.
  virtual void StartClipboard() = 0;
  virtual void WriteUserLogStart() = 0;
  virtual void HideStatusText() = 0;
  virtual void ShowErrorBox(const std::string& text, bool system_modal) = 0;
  virtual void StartCollaborationWindow() = 0;
  virtual bool IsMaster() = 0;
  // The end-session command to every other participant, each waited for
  // at most timeout_ms (0 would mean the commands' default of 30 s).
  virtual void SendEndSessionToOthers(std::int64_t timeout_ms) = 0;

  // End sequence.
  virtual void StopClipboardAndChat() = 0;  // and the control-command workers
  // The session user log's end (with the end information dialog first when
  // ask_info is set), then the information text to the relay when still asked.
  virtual void FinishUserLog(bool ask_info) = 0;
  virtual void ShutDownNetwork() = 0;
  virtual void CloseCollaborationWindow() = 0;
  virtual void ShowSessionEnded() = 0;       // returns when the window is closed
  virtual void ReleaseSharedServices() = 0;  // also finishes a running recording
  virtual std::string ExecutablePath() = 0;
  virtual std::string ProxyCredentialsInUse() = 0;
  virtual void StartProcess(const std::string& command_line) = 0;
};

struct DriverTimings {
  std::uint32_t role_wait_ms = 30000;
  std::uint32_t session_closed_wait_ms = 1000;
  // The others are not waited for one by one: the session-closed event
  // tells when they have gone.
  std::int64_t end_command_timeout_ms = 1;
};

// Runs the whole program for this command line; returns the exit code (0).
int RunProgram(std::string_view command_line, ProgramSteps& steps, const DriverTimings& timings = {});

}  // namespace orv
