// The control-command decoder and the receiver's handling of what it
// decodes. Input: [role][loop flags][member count], then records of
// [sender][length][payload]. Each payload goes to OnControlCommand as the
// dispatcher hands it on; the workers run against actions that answer at
// once, and a command this side sends is acknowledged by its addressee at
// once, so that every path ends. Nothing is read past a payload, and the
// workers are all joined at the end.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/clock.h"
#include "collab/control_commands.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

class Members : public orv::ControlMessenger {
 public:
  Members(std::size_t count, std::int32_t master) : master_(master) {
    for (std::size_t id = 1; id <= count; ++id) ids_.push_back(static_cast<std::int32_t>(id));
  }
  void Attach(orv::ControlCommands& commands) { commands_ = &commands; }
  bool SendMessage(orv::ByteView payload, std::uint8_t target) override {
    orv::ControlCommand sent;
    Check(orv::DecodeControlCommand(payload, sent) && payload.size() == orv::kControlCommandSize);
    // The addressee acknowledges a request at once.
    if (sent.is_ack == 0 && target != 0 && commands_ != nullptr) {
      commands_->OnControlCommand(orv::EncodeControlCommand({sent.command, orv::kAckFlag}), target);
    }
    return true;
  }
  std::int32_t OwnId() override { return 1; }
  std::vector<std::int32_t> MemberIds() override { return ids_; }
  std::int32_t KnownMasterId() override { return master_; }

 private:
  std::int32_t master_;
  std::vector<std::int32_t> ids_;
  orv::ControlCommands* commands_ = nullptr;
};

class Actions : public orv::ControlActions {
 public:
  Actions(std::uint8_t role, std::uint8_t flags) : role_(role % 3), flags_(flags) {}
  std::int32_t Role() override { return role_; }
  bool PlayingBack() override { return (flags_ & 1) != 0; }
  bool ShowingLoopRunning() override { return (flags_ & 2) != 0; }
  bool ViewingLoopRunning() override { return (flags_ & 4) != 0; }
  void RequestShowingLoopEnd(std::int32_t code) override { Check(code == 3 || code == 4); }
  void RequestViewingLoopEnd(std::int32_t code) override { Check(code == 3 || code == 4); }
  void AssignRole(std::int32_t role, bool) override { Check(role == 1 || role == 2); }
  void WaitForViewingLoopStart() override {}
  void BecomeMaster() override {}
  bool ScreenOption(std::int32_t code) override { return code >= 9 && code <= 14; }

 private:
  std::int32_t role_;
  std::uint8_t flags_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orv::LeReader reader(orv::ByteView(data, size));
  std::uint8_t role = 0, flags = 0, members = 0;
  if (!reader.U8(role) || !reader.U8(flags) || !reader.U8(members)) return 0;
  Members messenger(1 + members % 8, (members / 8) % 4);  // master 0 (not known) to 3
  Actions actions(role, flags);
  orv::SteadyClock clock;
  orv::ControlTimings timings;
  timings.default_timeout_ms = 50;     // an unacknowledged send gives up quickly
  timings.worker_slot_wait_ms = 1000;  // the actions never hold a worker long
  orv::ControlCommands commands(messenger, actions, clock, timings);
  messenger.Attach(commands);
  std::uint8_t sender = 0, length = 0;
  orv::ByteView payload;
  while (reader.U8(sender) && reader.U8(length) && reader.Raw(length, payload)) {
    orv::ControlCommand decoded;
    const bool ok = orv::DecodeControlCommand(payload, decoded);
    Check(ok == (payload.size() >= orv::kControlCommandSize));
    Check(commands.OnControlCommand(payload, sender) == -1);
  }
  commands.Stop();
  return 0;
}
