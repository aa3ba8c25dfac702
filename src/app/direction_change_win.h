#pragma once
// Changes of direction asked for on this side: the master's ChgDir cell on
// the participants page and the viewer's own button (the session bar's runs
// on the bar's helper thread and only needs the check). Each first checks
// the direction rule over a copy of the participant list; a refusal shows
// NOCHANGEDIR.
//
// Threads: DirectionChangeAllowedHere from any thread except the receive
// thread (a refusal waits for the user's OK). ChangeDirectionOf and
// FromViewer from window threads: each hands its work to a worker of its own
// and returns at once, because the work waits for an acknowledgement (up to
// 30 s) and for the loop, whose end closes the viewer that asked. Stop joins
// the workers; the engine outlives them.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orv {

class SessionEngine;

// The direction rule for `participant_id` taking `new_direction` (1 viewing,
// 0 showing); false after the NOCHANGEDIR box.
bool DirectionChangeAllowedHere(SessionEngine& engine, std::int32_t participant_id, std::int32_t new_direction);

class DirectionChanges {
 public:
  explicit DirectionChanges(SessionEngine& engine) : engine_(engine) {}
  ~DirectionChanges() { Stop(); }
  DirectionChanges(const DirectionChanges&) = delete;
  DirectionChanges& operator=(const DirectionChanges&) = delete;

  // The master turns a participant: itself by ending its own running loop
  // for a change of direction (nobody else is told), another one with
  // ChangeDirection, whose answer is not shown.
  void ChangeDirectionOf(std::int32_t participant_id);
  // The viewer's own button: the rule for this side to show, then the
  // viewing side's swap.
  void FromViewer();
  // Joins every worker; nothing is started afterwards.
  void Stop();

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void RunOff(std::function<void()> work);

  SessionEngine& engine_;
  std::mutex lock_;  // guards workers_ and stopped_
  std::vector<Worker> workers_;
  bool stopped_ = false;
};

}  // namespace orv
