/*
 * Carries out direction changes asked for on this side. DirectionChangeAllowedHere checks the
 * direction rule over a copy of the participant list and shows NOCHANGEDIR on refusal.
 * ChangeDirectionOf and FromViewer hand their work to RunOff, which starts one thread per call and
 * joins the ended ones. Stop marks the object stopped and joins all threads; the destructor calls
 * it, so no worker outlives the object.
 */
#include "app/direction_change_win.h"

#include <windows.h>

#include <objbase.h>

#include <string>

#include "app/message_box_win.h"
#include "app/session_engine.h"
#include "app/session_loops.h"
#include "app/session_state.h"
#include "base/trace.h"
#include "collab/control_commands.h"
#include "collab/direction_rule.h"
#include "settings/branding_settings.h"
#include "text/text_catalog.h"

namespace orv {

namespace {

constexpr std::int64_t kChangeDirectionWaitMs = 30'000;

}  // namespace

bool DirectionChangeAllowedHere(SessionEngine& engine, std::int32_t participant_id, std::int32_t new_direction) {
  const ParticipantList list = engine.Client().ParticipantListCopy();  // a copy: no lock is held after this
  if (DirectionChangeAllowed(list, participant_id, new_direction)) return true;
  // The trace names the side left empty: turning to viewing would leave nobody showing.
  Trace("direction: participant " + std::to_string(participant_id) + " may not turn, nobody would be " +
        (new_direction == kDirectionViewing ? "showing" : "viewing"));
  ShowMessageBox(LookupText("NOCHANGEDIR"), AppTitle(), MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
  return false;
}

void DirectionChanges::ChangeDirectionOf(std::int32_t participant_id) {
  RunOff([this, participant_id] {
    // The page asked the master already; the right may have gone since.
    if (!Session().is_master) {
      Trace("direction: not master, participant " + std::to_string(participant_id) + " is not turned");
      return;
    }
    const std::int32_t new_direction = NewDirectionOf(engine_.Client().ParticipantListCopy(), participant_id);
    if (!DirectionChangeAllowedHere(engine_, participant_id, new_direction)) return;
    // The master turns itself by ending its own running loop: role 1 the showing loop, role 2 the
    // viewing loop. Any other role, or a loop that is not running, changes nothing.
    if (participant_id == engine_.OwnId()) {
      const std::int32_t role = Session().role;
      Trace("direction: the master turns itself");
      if (role == 1 && ShowingLoop().State() == LoopState::kRunning) RequestShowingLoopEnd(kRequestChangeDirection);
      if (role == 2 && ViewingLoop().State() == LoopState::kRunning) RequestViewingLoopEnd(kRequestChangeDirection);
      return;
    }
    // Blocks this worker for up to 30 s; the result only goes into the trace.
    const bool acknowledged =
        engine_.Commands().SendControlCommand(kChangeDirection, participant_id, kChangeDirectionWaitMs);
    Trace("direction: participant " + std::to_string(participant_id) + " asked to turn" +
          (acknowledged ? "" : ", no acknowledgement"));
  });
}

void DirectionChanges::FromViewer() {
  RunOff([this] {
    // Direction 0 is showing, so the rule is checked for this side becoming the shower.
    if (!DirectionChangeAllowedHere(engine_, engine_.OwnId(), 0)) return;
    const bool swapped = engine_.Commands().SwapOnViewingSide();
    Trace(swapped ? "direction: the viewer turns to showing" : "direction: the viewer's swap did not go ahead");
  });
}

void DirectionChanges::RunOff(std::function<void()> work) {
  std::lock_guard<std::mutex> hold(lock_);
  // stopped_ is read under the same lock Stop sets it under, so no thread starts after Stop has
  // taken the list.
  if (stopped_) return;
  // Workers that have ended are joined here, so that presses do not pile
  // threads up.
  std::erase_if(workers_, [](Worker& worker) {
    if (!worker.done->load()) return false;
    worker.thread.join();
    return true;
  });
  // Shared with the thread so that reaping can tell an ended thread without blocking in join.
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([work = std::move(work), done] {
    const HRESULT com = CoInitialize(nullptr);  // a box and the command path may use COM
    work();
    // CoUninitialize pairs only with a successful CoInitialize, which includes S_FALSE.
    if (SUCCEEDED(com)) CoUninitialize();
    done->store(true);
  });
  workers_.push_back({std::move(thread), std::move(done)});
}

void DirectionChanges::Stop() {
  std::vector<Worker> workers;
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopped_ = true;
    workers.swap(workers_);
  }
  // Joined after the lock is released, so the wait does not hold lock_.
  for (Worker& worker : workers) worker.thread.join();
}

}  // namespace orv
