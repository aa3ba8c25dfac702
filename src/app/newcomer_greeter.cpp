/*
 * Welcome queues ids in newcomers_ under lock_ and starts the single worker with the first one.
 * Run takes one id at a time and calls Greet outside the lock, so Welcome never waits on a
 * command. RequestStop sets stopping_, clears the queue and sets stop_, which cuts the role wait
 * short. Stop then moves the worker out under the lock and joins it without the lock.
 */
#include "app/newcomer_greeter.h"

#include <algorithm>
#include <string>

#include "base/trace.h"
#include "collab/control_commands.h"

namespace orv {

NewcomerGreeter::NewcomerGreeter(NewcomerLink& link, Clock& clock, const NewcomerTimings& timings)
    : link_(link), clock_(clock), timings_(timings) {}

NewcomerGreeter::~NewcomerGreeter() { Stop(); }

void NewcomerGreeter::Welcome(std::int32_t id) {
  std::lock_guard<std::mutex> hold(lock_);
  // The duplicate search is linear, but it scans at most kMostWaiting ids.
  if (stopping_ || std::find(newcomers_.begin(), newcomers_.end(), id) != newcomers_.end()) return;
  // The relay decides how often members come and go; the queue stays small
  // however fast it churns.
  if (newcomers_.size() >= kMostWaiting) {
    Trace("newcomer: participant " + std::to_string(id) + " not welcomed, " + std::to_string(kMostWaiting) +
          " are waiting");
    return;
  }
  newcomers_.push_back(id);
  // Once stopping_ is set, no id reaches this point, so a worker that Stop moved out is never
  // started again.
  if (!worker_.joinable()) worker_ = std::thread([this] { Run(); });
  queued_.notify_one();
}

void NewcomerGreeter::RequestStop() {
  std::lock_guard<std::mutex> hold(lock_);
  stopping_ = true;
  newcomers_.clear();
  stop_.Set();
  queued_.notify_one();
}

void NewcomerGreeter::Stop() {
  RequestStop();
  std::thread worker;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // The join happens outside lock_ because Run needs the lock to see stopping_ and return.
    worker = std::move(worker_);
  }
  if (worker.joinable()) worker.join();
}

void NewcomerGreeter::Run() {
  for (;;) {
    std::int32_t id = 0;
    {
      std::unique_lock<std::mutex> hold(lock_);
      queued_.wait(hold, [this] { return stopping_ || !newcomers_.empty(); });
      // stopping_ is checked before the queue, so any ids still waiting are dropped.
      if (stopping_) return;
      id = newcomers_.front();
      newcomers_.pop_front();
    }
    Greet(id);
  }
}

void NewcomerGreeter::Greet(std::int32_t id) {
  // A side that is not master sends nothing and calls no NewcomerWelcomed.
  if (!link_.OwnMaster()) return;
  // A master made so during its own join learns its role first.
  const std::int64_t role_deadline_us = clock_.NowUs() + timings_.role_wait_ms * 1000;
  while (link_.Role() == 0 && !link_.SessionEnding() && clock_.NowUs() < role_deadline_us) {
    if (clock_.WaitFor(stop_, timings_.role_poll_ms)) return;
  }
  bool answered = true;
  if (link_.MemberCount() > 2) {
    // The && skips ShowingStarted once AssignViewRole is not acknowledged. A session of two or
    // fewer members sends nothing and keeps answered true.
    answered = link_.SendCommand(kAssignViewRole, id, timings_.command_timeout_ms) &&
               link_.SendCommand(kShowingStarted, id, timings_.command_timeout_ms);
    // The commands give up at once when the session stops; that is no
    // newcomer's silence.
    if (stop_.IsSet()) return;
    if (answered) {
      Trace("newcomer: participant " + std::to_string(id) + " took the viewing role");
    } else {
      Trace("newcomer: participant " + std::to_string(id) + " did not answer; its frame slot is reset");
      link_.ResetPeer(id);
    }
  }
  link_.NewcomerWelcomed(id, answered);
}

}  // namespace orv
