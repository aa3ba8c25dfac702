/*
 * Drives the program from its command line to its exit code in four stages. StartUp handles the
 * special modes, settings and parsing; JoinSession connects and may start a recording;
 * SessionPhase waits for the role and runs the loops; EndSequence tears down and may start the
 * program again. The stages share state through the process-wide Launch(), Session() and
 * Branding() objects rather than through arguments, so each stage relies on what the one before it
 * stored there. Every platform action goes through ProgramSteps, and the order of those calls is
 * what this code fixes.
 */
#include "app/session_driver.h"

#include "app/launch_options.h"
#include "app/restart_command.h"
#include "app/session_end.h"
#include "app/session_state.h"
#include "base/trace.h"
#include "maint/call_trace.h"
#include "settings/branding_settings.h"
#include "text/text_catalog.h"

namespace orv {

namespace {

// Steps 1 to 13 of start-up. False when a special mode ran and the process
// ends here.
bool StartUp(std::string_view line, ProgramSteps& steps) {
  // The process-wide launch options that this function fills; later stages read them back through
  // Launch().
  LaunchOptions& options = Launch();
  if (HasOption(line, "/serviceupdate")) {
    // The colon is searched for from the option's start, so only the text after it is passed on
    // and any later colons stay in it: "/serviceupdate:1234$C:\svc\orvsvc.exe" gives
    // "1234$C:\svc\orvsvc.exe". Without a colon the argument is empty.
    const std::size_t colon = line.find(':', line.find("/serviceupdate"));
    steps.RunServiceUpdate(colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1));
    return false;
  }
  // Read before the settings steps, because TakeOverSettings below needs the parent's id and is
  // skipped when it is 0.
  options.parent_process_id = ParentProcessIdFrom(line);
  steps.RegisterTerminateMessage();
  if (HasOption(line, "/terminate")) {
    steps.BroadcastTerminate();
    return false;
  }
  // JoinSession fetches the server list only while this flag is true.
  Branding().server_list_wanted = true;
  if (HasOption(line, "/serviceclient")) options.service_client = true;
  ParseLanguageTable();
  steps.InstallCrashHandler();
  if (options.parent_process_id != 0) steps.TakeOverSettings(options.parent_process_id);
  steps.ApplySettings();
  const BrandingSettings& branding = Branding();
  // The default name is set before ParseCommandLine, so a /username option given on the command
  // line replaces it.
  options.user_name.Set(branding.default_user_name.Empty() ? std::string_view("Client")
                                                           : branding.default_user_name.View());
  steps.BringUpSharedServices();
  steps.ParseCommandLine(line);
  Trace("start-up: command line parsed");
  if (HasOption(line, "/scm")) {
    steps.RunServiceControlWindow();
    return false;
  }
  // Playback that the command line did not request can still come from the program's own file.
  if (!options.is_playback && steps.OwnFileCarriesRecording()) options.is_playback = true;
  return true;
}

JoinResult JoinSession(ProgramSteps& steps) {
  const LaunchOptions& options = Launch();
  if (steps.ShiftKeyDown()) steps.DumpTransferLog();
  // A server list that comes back empty fails the join before Join is tried.
  if (Branding().server_list_wanted && !steps.FetchServerList()) return JoinResult::kFailed;
  const JoinResult result = steps.Join();
  if (result != JoinResult::kSucceeded) return result;
  steps.StartRelayChannels();
  // Only a service client with recording switched on records; an empty directory passes an empty
  // path, which StartRecording treats as the temporary file.
  if (options.record_sessions && options.service_client) {
    steps.StartRecording(
        options.record_directory.Empty()
            ? std::string()
            : SessionRecordingPath(options.record_directory.View(), options.session_number, steps.LocalNow()));
  }
  return result;
}

// Waits for the session's role command; false on time-out (already reported).
bool WaitForRole(ProgramSteps& steps, const DriverTimings& timings) {
  SessionState& session = Session();
  steps.StartClipboard();
  steps.ShowStatusText(LookupText("BEGINTRANSFER"));
  steps.WriteUserLogStart();
  // Blocks for up to role_wait_ms (30000 by default) until the role command has set the event.
  if (!session.role_known.Wait(timings.role_wait_ms)) {
    steps.HideStatusText();
    steps.ShowErrorBox(LookupText("CLIENTNOREACT"), false);
    return false;
  }
  // The role is copied from role_to_take only after the event has been set, so the loops read a
  // role that has actually arrived.
  session.role = session.role_to_take.load();
  steps.HideStatusText();
  return true;
}

// Runs the showing and viewing loops, swapping them on a change of direction.
void RunLoops(ProgramSteps& steps, bool playback) {
  SessionState& session = Session();
  steps.StartCollaborationWindow();
  for (;;) {
    // A session that ended between the loops starts no further loop.
    if (SessionEnded()) break;
    steps.HideStatusText();
    if (!playback) steps.ReportAliasAndRole();
    std::int32_t result;
    // Role 1 shows and role 2 views; any other value ends the loops at once.
    if (session.role == 1) {
      Trace("session: showing loop");
      result = RunShowingLoop(steps, ShowingLoop());
    } else if (session.role == 2) {
      Trace("session: viewing loop");
      result = RunViewingLoop(steps, ViewingLoop());
    } else {
      break;
    }
    // Playback always runs one round. Otherwise only kLoopChangeDirection swaps 1 and 2 and goes
    // round again, and any other result ends the session.
    if (playback || result != kLoopChangeDirection) break;
    session.role = session.role == 1 ? 2 : 1;
  }
}

void SessionPhase(ProgramSteps& steps, JoinResult join, const DriverTimings& timings) {
  SessionState& session = Session();
  const bool playback = Launch().is_playback;
  bool run_loops = false;
  if (playback) {
    // Playback always views and never waits for a role command.
    session.role = 2;
    run_loops = true;
  } else if (join == JoinResult::kSucceeded) {
    run_loops = WaitForRole(steps, timings);
  } else {
    // CONNERR is shown system-modal only when the start was not cancelled and no error has been
    // shown already.
    if (!session.start_cancelled && !session.error_shown) steps.ShowErrorBox(LookupText("CONNERR"), true);
    steps.DumpTransferLog();
  }
  // A role time-out or a failed join skips the loops, the master's close and the CLEANINGTERM
  // text.
  if (!run_loops) return;
  RunLoops(steps, playback);
  if (!playback && steps.IsMaster()) {
    steps.ShowStatusText(LookupText("CLOSINGSESSION"));
    // The master tells the others to leave, then waits up to session_closed_wait_ms for the
    // session-closed event instead of waiting on each participant.
    steps.SendEndSessionToOthers(timings.end_command_timeout_ms);
    session.session_closed.Wait(timings.session_closed_wait_ms);
  }
  steps.ShowStatusText(LookupText("CLEANINGTERM"));
}

void EndSequence(ProgramSteps& steps, bool joined) {
  LaunchOptions& options = Launch();
  const bool playback = options.is_playback;
  steps.StopClipboardAndChat();
  // A failed join never asks for the end information, whatever the command line requested.
  if (!joined) options.ask_info_at_end = false;
  steps.FinishUserLog(options.ask_info_at_end);
  if (!playback) steps.ShutDownNetwork();
  steps.HideStatusText();
  steps.CloseCollaborationWindow();
  const bool restart = Session().restart_requested;
  // The session-ended window appears only after a real join, never in playback, on restart or when
  // /noendmessage-style suppression is set in the options.
  if (joined && !playback && !restart && !options.no_end_message) steps.ShowSessionEnded();
  steps.ReleaseSharedServices();
  // The restart command is built and started last, after the shared services are released.
  if (restart) steps.StartProcess(RestartCommandLine(steps.ExecutablePath(), options, steps.ProxyCredentialsInUse()));
}

}  // namespace

int RunProgram(std::string_view command_line, ProgramSteps& steps, const DriverTimings& timings) {
  CallTraceMarker trace_marker("RunProgram");
  // A special mode ends the process with 0 before any user interface is made.
  if (!StartUp(command_line, steps)) return 0;
  const bool playback = Launch().is_playback;
  steps.MakeSessionUi();
  if (!playback) steps.StartNetwork();
  steps.StartChat();

  JoinResult join = JoinResult::kSucceeded;
  if (!playback) join = JoinSession(steps);
  // Update-and-quit only finishes the user log; the session phase and end sequence are both
  // skipped.
  if (join == JoinResult::kUpdateAndQuit) {
    steps.FinishUserLog(Launch().ask_info_at_end);
    return 0;
  }
  Trace(join == JoinResult::kSucceeded ? "session: joined" : "session: join failed");
  SessionPhase(steps, join, timings);
  EndSequence(steps, join == JoinResult::kSucceeded);
  Trace("session: ended");
  return 0;
}

}  // namespace orv
