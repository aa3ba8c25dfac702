#pragma once
// The master's welcome of participants who join: in a session of more than
// two, a newcomer is told to view (AssignViewRole) and, once it took that,
// that the showing has started (ShowingStarted). A newcomer that answers
// neither in time loses its frame slot and the user is told.
//
// Each exchange waits for acknowledgements for up to twice the command
// time-out, so newcomers queue for one worker thread of their own: the
// session event thread that reports them goes on at once (leaves, other
// events and the end of the session are not held up).
//
// Threads: Welcome on any thread (the session event thread); the link is
// called on the worker. Stop joins the worker; a welcome cut short by Stop
// reports nothing.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "base/clock.h"
#include "base/event.h"

namespace orv {

struct NewcomerTimings {
  std::int64_t command_timeout_ms = 30'000;  // each command's wait for its acknowledgement
  // Bound of the wait for the own role: a master made so during its join
  // first learns whether it shows or views.
  std::int64_t role_wait_ms = 60'000;
  std::int64_t role_poll_ms = 100;
};

// What the welcome acts on.
class NewcomerLink {
 public:
  virtual ~NewcomerLink() = default;
  virtual bool OwnMaster() = 0;
  virtual std::int32_t Role() = 0;  // 0 while the own role is not yet known
  virtual bool SessionEnding() = 0;
  // Members of the session, this one included.
  virtual std::size_t MemberCount() = 0;
  virtual bool SendCommand(std::int32_t code, std::int32_t id, std::int64_t timeout_ms) = 0;
  virtual void ResetPeer(std::int32_t id) = 0;
  // After each welcome this side gave as master; `answered` is false when
  // the newcomer took a command not in time and its frame slot was reset. In
  // a session of two nothing is sent, and that counts as answered.
  virtual void NewcomerWelcomed(std::int32_t id, bool answered) = 0;
};

class NewcomerGreeter {
 public:
  // Newcomers waiting for their welcome at most (a session holds 15).
  static constexpr std::size_t kMostWaiting = 32;

  NewcomerGreeter(NewcomerLink& link, Clock& clock, const NewcomerTimings& timings = {});
  ~NewcomerGreeter();  // stops
  NewcomerGreeter(const NewcomerGreeter&) = delete;
  NewcomerGreeter& operator=(const NewcomerGreeter&) = delete;

  // Queues the welcome of participant `id` (the worker starts with the
  // first); one already waiting, or one past kMostWaiting, is not queued.
  void Welcome(std::int32_t id);
  // Takes no more newcomers and ends the role wait; waits for commands still
  // end only when the control commands stop, so call this before stopping
  // them, and Stop after.
  void RequestStop();
  // RequestStop, then joins the worker. Idempotent.
  void Stop();

 private:
  void Run();
  void Greet(std::int32_t id);

  NewcomerLink& link_;
  Clock& clock_;
  const NewcomerTimings timings_;
  std::mutex lock_;
  std::condition_variable queued_;
  std::deque<std::int32_t> newcomers_;
  bool stopping_ = false;
  Event stop_{ResetMode::kManual};
  std::thread worker_;
};

}  // namespace orv
