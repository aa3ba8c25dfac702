#pragma once
// Control commands between participants: a participant sends a command to
// another and waits for its acknowledgement; the receiver runs each request
// in a worker thread of its own (at most 16 at a time) and acknowledges it
// to everyone. Role assignment, the end of the session, the start of
// showing, pings, the hand-over of the master right and the changes of
// direction travel this way.
//
// The commands that only the master gives (the end of the session, the
// master right, the roles, a change of direction) are taken only from the
// participant this side knows as master; a change of direction also from the
// other member of a two-party session, whose swap asks for it. A side made
// master before it had a role takes its role from the participant that
// handed the right over (nobody else can give it one). Where the master
// cannot be known the command is taken and its sender traced.
//
// Threads: Send and SendToAll from any thread except the transport's
// receive thread (they wait for the acknowledgement, which arrives there);
// OnControlCommand on the receive thread only. Actions run on the workers.
// Lifetime: the messenger, the actions and the clock outlive this object;
// the receive thread stops calling OnControlCommand before it is destroyed.
// Every wait runs on the injected clock.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/byte_io.h"
#include "base/clock.h"
#include "base/event.h"

namespace orv {

enum ControlCode : std::int32_t {
  kPing = 0,
  kChangeDirection = 2,
  kQuitSession = 3,
  kShowingStarted = 5,
  kSwapDirections = 6,
  kAssignShowRole = 7,
  kAssignViewRole = 8,
  kBecomeMaster = 11,
  kInputLockOn = 15,
  kInputLockOff = 16,
  kAssignViewOnlyRole = 99,
};

inline constexpr std::size_t kControlCommandSize = 8;
inline constexpr std::int32_t kAckFlag = -1;

struct ControlCommand {
  std::int32_t command = 0;
  std::int32_t is_ack = 0;  // 0 request, -1 acknowledgement
};
Bytes EncodeControlCommand(const ControlCommand& command);
// False for a payload shorter than 8 bytes.
[[nodiscard]] bool DecodeControlCommand(ByteView data, ControlCommand& out);

// The commands' way to the other participants: the message path and the
// session's members. Called by senders and by the workers.
class ControlMessenger {
 public:
  virtual ~ControlMessenger() = default;
  // Sends one control-command message (type 1) to `target` (0: everyone).
  virtual bool SendMessage(ByteView payload, std::uint8_t target) = 0;
  virtual std::int32_t OwnId() = 0;
  // Ids of the session's members (the client list), this one included.
  virtual std::vector<std::int32_t> MemberIds() = 0;
  // The participant this side knows as master (itself while it holds the
  // right, else the one the relay's list marks); 0 when that cannot be
  // known.
  virtual std::int32_t KnownMasterId() = 0;
};

// What the commands act on: the rest of the program (roles, loops, the
// master right, screen options), seen from the workers; PlayingBack also
// from senders.
class ControlActions {
 public:
  virtual ~ControlActions() = default;
  virtual std::int32_t Role() = 0;        // the current role: 0, 1 or 2
  virtual bool PlayingBack() = 0;         // a recording is being played
  virtual bool ShowingLoopRunning() = 0;  // showing loop in state 2
  virtual bool ViewingLoopRunning() = 0;  // viewing loop in state 2
  // Loop requests: 3 shut down, 4 change direction; they return once the
  // loop took the request.
  virtual void RequestShowingLoopEnd(std::int32_t code) = 0;
  virtual void RequestViewingLoopEnd(std::int32_t code) = 0;
  // The role command of the join: role to take (1 or 2), view-only flag.
  virtual void AssignRole(std::int32_t role, bool view_only) = 0;
  // Waits (bounded) until the own viewing loop has started.
  virtual void WaitForViewingLoopStart() = 0;
  // The master right arrived.
  virtual void BecomeMaster() = 0;
  // The showing side's options: 9 refresh, 10, 12, 13, 14 colour depth,
  // 15 and 16 the input lock on and off. False when nothing took the
  // command; a taken input-lock command is acknowledged.
  virtual bool ScreenOption(std::int32_t code) = 0;
};

struct ControlTimings {
  std::int64_t default_timeout_ms = 30'000;
  // Bound of the receive thread's wait for a free worker slot (a silent
  // action must not stop the session's receiving for good).
  std::int64_t worker_slot_wait_ms = 60'000;
};

class ControlCommands {
 public:
  static constexpr int kMaxWorkers = 16;

  ControlCommands(ControlMessenger& messenger, ControlActions& actions, Clock& clock,
                  const ControlTimings& timings = {});
  ~ControlCommands();  // joins every worker
  ControlCommands(const ControlCommands&) = delete;
  ControlCommands& operator=(const ControlCommands&) = delete;

  // Sends `command` to one participant (id 1..255) and waits for its
  // acknowledgement from that participant (timeout_ms 0: 30,000); a second
  // caller waits for the first, within its own timeout. True when the
  // acknowledgement came in time; false at once after Stop.
  bool SendControlCommand(std::int32_t command, std::int32_t participant_id, std::int64_t timeout_ms);
  // To every other member with an id > 0, one after the other. True when all
  // acknowledged (also with no other member); false during playback.
  bool SendControlCommandToAll(std::int32_t command, std::int64_t timeout_ms);
  // The dispatcher's handler for message type 1. Returns -1. With 16
  // workers busy it waits for one to end, at most worker_slot_wait_ms;
  // then the request is dropped.
  std::int32_t OnControlCommand(ByteView data, std::uint8_t sender);

  // The viewing side's swap (a received SwapDirections, the viewer's own
  // button): nothing unless the viewing loop runs; in a session of two the
  // showing side is asked to change direction first and must acknowledge.
  // Then the own viewing loop is asked to change direction. True when it
  // was. Waits for the acknowledgement: never on the receive thread.
  bool SwapOnViewingSide();

  // The program's end: takes no more requests, ends the waits for
  // acknowledgements and joins every worker. Idempotent; never from a
  // worker (an action), which would wait for itself.
  void Stop();

 private:
  // False for a master-only command from someone else (traced).
  bool SenderMayAsk(std::int32_t command, std::uint8_t sender);
  void RunRequest(std::int32_t command, std::uint8_t sender);
  bool Acknowledge(std::int32_t command);
  bool StartWorker(std::int32_t command, std::uint8_t sender);
  void TakeAcknowledgement(std::int32_t command, std::uint8_t sender);
  void TakeRequest(std::int32_t command, std::uint8_t sender);
  bool HandleOnShowingSide(std::int32_t command);
  bool HandleOnViewingSide(std::int32_t command);
  bool HandleCommon(std::int32_t command);

  ControlMessenger& messenger_;
  ControlActions& actions_;
  Clock& clock_;
  const ControlTimings timings_;

  // One command awaiting its acknowledgement: an auto-reset event that is
  // set while free, so that the wait for it runs on the injected clock.
  Event command_mutex_{ResetMode::kAuto, true};
  std::mutex command_lock_;  // guards the awaited state
  bool awaiting_ = false;
  std::int32_t awaited_command_ = 0;
  std::int32_t awaited_from_ = 0;
  Event ack_{ResetMode::kManual};

  struct Worker {
    std::thread thread;
    std::atomic<bool> done{true};
  };
  std::mutex workers_lock_;  // guards the worker threads (not their work)
  Event worker_ended_{ResetMode::kAuto};
  std::array<Worker, kMaxWorkers> workers_;
  // Who handed this side the master right (0: nobody yet).
  std::atomic<std::int32_t> handed_by_{0};
  // Whom this side handed the right to, acknowledged (0: nobody since it
  // last became master).
  std::atomic<std::int32_t> handed_to_{0};
  std::atomic<bool> stopping_{false};
  Event stopped_{ResetMode::kManual};  // ends the waits of senders at Stop
};

}  // namespace orv
