#include "collab/control_commands.h"

#include <algorithm>
#include <string>

#include "base/byte_layout.h"
#include "base/trace.h"

namespace orv {
namespace {

constexpr std::int32_t kRoleUndecided = 0;
constexpr std::int32_t kRoleShowing = 1;
constexpr std::int32_t kRoleViewing = 2;
constexpr std::int32_t kLoopShutDown = 3;
constexpr std::int32_t kLoopChangeDirection = 4;
constexpr std::int64_t kLongestSlotWaitMs = 24 * 3600 * 1000;

// The screen options: refresh (9) and colour depth (10, 12, 13, 14).
bool IsScreenOption(std::int32_t command) { return command == 9 || command == 10 || (command >= 12 && command <= 14); }

// What only the session's master asks of a participant.
bool IsMasterOnly(std::int32_t command) {
  switch (command) {
    case kChangeDirection:
    case kQuitSession:
    case kAssignShowRole:
    case kAssignViewRole:
    case kAssignViewOnlyRole:
    case kBecomeMaster:
      return true;
    default:
      return false;
  }
}

std::string Describe(std::int32_t command, std::uint8_t sender) {
  return "control command " + std::to_string(command) + " from participant " + std::to_string(sender);
}

}  // namespace

void Fields(auto& v, LayoutOf<ControlCommand> auto& command) {
  v.Field(command.command);
  v.Field(command.is_ack);
}

Bytes EncodeControlCommand(const ControlCommand& command) { return LayoutBytes(command); }

bool DecodeControlCommand(ByteView data, ControlCommand& out) { return ReadLayout(data, out); }

ControlCommands::ControlCommands(ControlMessenger& messenger, ControlActions& actions, Clock& clock,
                                 const ControlTimings& timings)
    : messenger_(messenger), actions_(actions), clock_(clock), timings_(timings) {}

ControlCommands::~ControlCommands() { Stop(); }

bool ControlCommands::SendControlCommand(std::int32_t command, std::int32_t participant_id, std::int64_t timeout_ms) {
  // A frame names one participant in a byte, and 0 would mean everyone,
  // whose acknowledgements are never the addressee's.
  if (participant_id <= 0 || participant_id > 255) {
    Trace("control command " + std::to_string(command) + " not sent: no participant " + std::to_string(participant_id));
    return false;
  }
  if (timeout_ms == 0) timeout_ms = timings_.default_timeout_ms;
  if (clock_.WaitFirstFor(command_mutex_, stopped_, timeout_ms) != 0) return false;

  // The awaited state is written before the send, so that an early
  // acknowledgement counts, and the lock is not held across the send, which
  // may wait for queue space that the receive thread frees.
  {
    std::lock_guard<std::mutex> hold(command_lock_);
    ack_.Reset();
    awaiting_ = true;
    awaited_command_ = command;
    awaited_from_ = participant_id;
  }
  const Bytes request = EncodeControlCommand({command, 0});
  const bool sent = messenger_.SendMessage(request, static_cast<std::uint8_t>(participant_id));
  const bool acknowledged = sent && clock_.WaitFirstFor(ack_, stopped_, timeout_ms) == 0;
  {
    std::lock_guard<std::mutex> hold(command_lock_);
    awaiting_ = false;
    ack_.Reset();
  }
  command_mutex_.Set();
  if (command == kBecomeMaster && acknowledged) handed_to_ = participant_id;
  return acknowledged;
}

bool ControlCommands::SendControlCommandToAll(std::int32_t command, std::int64_t timeout_ms) {
  if (actions_.PlayingBack()) return false;
  const std::int32_t own_id = messenger_.OwnId();
  bool all_acknowledged = true;
  for (std::int32_t id : messenger_.MemberIds()) {
    if (id <= 0 || id == own_id) continue;
    if (!SendControlCommand(command, id, timeout_ms)) all_acknowledged = false;
  }
  return all_acknowledged;
}

std::int32_t ControlCommands::OnControlCommand(ByteView data, std::uint8_t sender) {
  ControlCommand received;
  if (!DecodeControlCommand(data, received)) return -1;
  if (received.is_ack != 0) {
    TakeAcknowledgement(received.command, sender);
  } else {
    TakeRequest(received.command, sender);
  }
  return -1;
}

void ControlCommands::TakeAcknowledgement(std::int32_t command, std::uint8_t sender) {
  // Only the addressee's acknowledgement counts: another participant
  // answering the same code must not stand in for a silent one.
  std::lock_guard<std::mutex> hold(command_lock_);
  if (awaiting_ && command == awaited_command_ && sender == awaited_from_) ack_.Set();
}

bool ControlCommands::SenderMayAsk(std::int32_t command, std::uint8_t sender) {
  if (!IsMasterOnly(command)) return true;
  const std::int32_t master = messenger_.KnownMasterId();
  if (master <= 0) {
    Trace(Describe(command, sender) + " taken: the master is not known here");
    return true;
  }
  if (sender == master) return true;
  // This side handed the right over and saw it taken, while its list still
  // names this side: the new master's orders count before the list follows.
  if (master == messenger_.OwnId() && handed_to_ != 0 && sender == handed_to_) return true;
  // The two-party swap: the other member asks the showing side to turn.
  if (command == kChangeDirection && messenger_.MemberIds().size() == 2) return true;
  // Made master during the join: the one that handed the right over still
  // gives the role, which this side cannot give itself.
  const bool role_command = command == kAssignShowRole || command == kAssignViewRole || command == kAssignViewOnlyRole;
  if (role_command && actions_.Role() == kRoleUndecided && sender == handed_by_) return true;
  Trace(Describe(command, sender) + " refused: the master is participant " + std::to_string(master));
  return false;
}

void ControlCommands::TakeRequest(std::int32_t command, std::uint8_t sender) {
  if (!SenderMayAsk(command, sender)) return;
  const std::int64_t bound_ms = std::clamp<std::int64_t>(timings_.worker_slot_wait_ms, 0, kLongestSlotWaitMs);
  const std::int64_t deadline_us = clock_.NowUs() + bound_ms * 1000;
  for (;;) {
    if (stopping_) return;
    if (StartWorker(command, sender)) return;
    if (!clock_.WaitUntil(worker_ended_, deadline_us)) break;
  }
  Trace(Describe(command, sender) + " dropped: all " + std::to_string(kMaxWorkers) + " workers stayed busy");
}

bool ControlCommands::StartWorker(std::int32_t command, std::uint8_t sender) {
  std::lock_guard<std::mutex> hold(workers_lock_);
  if (stopping_) return false;
  for (std::size_t slot = 0; slot < workers_.size(); ++slot) {
    Worker& worker = workers_[slot];
    if (!worker.done) continue;
    if (worker.thread.joinable()) worker.thread.join();  // it has ended; this returns at once
    worker.done = false;
    worker.thread = std::thread([this, slot, command, sender] {
      RunRequest(command, sender);
      workers_[slot].done = true;
      worker_ended_.Set();
    });
    return true;
  }
  return false;
}

void ControlCommands::Stop() {
  stopping_ = true;
  stopped_.Set();
  worker_ended_.Set();  // a receive thread waiting for a slot looks again and leaves
  std::vector<std::thread> running;
  {
    std::lock_guard<std::mutex> hold(workers_lock_);
    for (Worker& worker : workers_) {
      if (worker.thread.joinable()) running.push_back(std::move(worker.thread));
    }
  }
  for (std::thread& thread : running) thread.join();
}

void ControlCommands::RunRequest(std::int32_t command, std::uint8_t sender) {
  // Requests are answered to everyone.
  const std::int32_t role = actions_.Role();
  bool acknowledge = false;
  switch (command) {
    case kQuitSession:
      // No running-state check: the loop takes the request once it runs.
      if (role == kRoleShowing) actions_.RequestShowingLoopEnd(kLoopShutDown);
      if (role == kRoleViewing) actions_.RequestViewingLoopEnd(kLoopShutDown);
      acknowledge = true;
      break;
    case kShowingStarted:
      if (messenger_.MemberIds().size() == 2) actions_.WaitForViewingLoopStart();
      acknowledge = true;
      break;
    case kBecomeMaster:
      handed_by_ = sender;
      handed_to_ = 0;
      actions_.BecomeMaster();
      acknowledge = true;
      break;
    default:
      if (role == kRoleShowing)
        acknowledge = HandleOnShowingSide(command);
      else if (role == kRoleViewing)
        acknowledge = HandleOnViewingSide(command);
      else if (role == kRoleUndecided)
        acknowledge = HandleCommon(command);
      break;
  }
  if (acknowledge) Acknowledge(command);
}

bool ControlCommands::HandleOnShowingSide(std::int32_t command) {
  if (command == kChangeDirection) {
    if (!actions_.ShowingLoopRunning()) return false;
    actions_.RequestShowingLoopEnd(kLoopChangeDirection);
    return true;
  }
  if (IsScreenOption(command)) {
    actions_.ScreenOption(command);
  } else if (command == kInputLockOn || command == kInputLockOff) {
    return actions_.ScreenOption(command);
  }
  return false;
}

bool ControlCommands::HandleOnViewingSide(std::int32_t command) {
  if (command == kChangeDirection) {
    if (!actions_.ViewingLoopRunning()) return false;
    actions_.RequestViewingLoopEnd(kLoopChangeDirection);
    return true;
  }
  if (command == kSwapDirections) SwapOnViewingSide();
  return true;  // every other code is acknowledged without action
}

bool ControlCommands::HandleCommon(std::int32_t command) {
  switch (command) {
    case kPing:
      return true;
    case kAssignShowRole:
      actions_.AssignRole(kRoleShowing, false);
      return true;
    case kAssignViewRole:
      actions_.AssignRole(kRoleViewing, false);
      return true;
    case kAssignViewOnlyRole:
      actions_.AssignRole(kRoleViewing, true);
      return true;
    default:
      return false;
  }
}

bool ControlCommands::SwapOnViewingSide() {
  if (!actions_.ViewingLoopRunning()) return false;
  // In a two-party session the showing side ends its loop first and
  // acknowledges; without that nothing changes here.
  const bool go = messenger_.MemberIds().size() > 2 || SendControlCommandToAll(kChangeDirection, 0);
  if (go) actions_.RequestViewingLoopEnd(kLoopChangeDirection);
  return go;
}

bool ControlCommands::Acknowledge(std::int32_t command) {
  return messenger_.SendMessage(EncodeControlCommand({command, kAckFlag}), 0);
}

}  // namespace orv
