/*
 * Runs HandOverMaster through each of its outcomes with FakeHandOver, which is both the
 * hand-over's host and the rights table's host. Its one `master` flag answers OwnMaster and
 * KnownMasterId and is cleared by GiveUpMaster, so the rights the table broadcasts follow the
 * hand-over's result.
 */
#include "collab/master_handover.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv {
namespace {

constexpr std::int32_t kOwn = 2;
constexpr std::int32_t kOther = 3;
constexpr std::int32_t kAbsent = 9;

// The rest of the program as a hand-over sees it: one rights table, the
// own master flag, a list of the own participant and "Other", and every box
// and command written down.
class FakeHandOver : public MasterHandOverHost, public RightsHost {
 public:
  // Read by OwnMaster and KnownMasterId alike; GiveUpMaster clears it.
  bool master = true;
  bool acknowledges = true;
  std::vector<std::string> boxes;
  std::vector<std::int32_t> commands_to;
  std::vector<ParticipantRights> broadcast;

  // MasterHandOverHost.
  ParticipantList Participants() override {
    ParticipantList list;
    list.count = 2;
    list.records = {{kOwn, "Own"}, {kOther, "Other"}};
    return list;
  }
  std::int32_t OwnId() override { return kOwn; }
  bool OwnMaster() override { return master; }
  bool SendBecomeMaster(std::int32_t id, std::int64_t timeout_ms) override {
    // The hand-over must pass kHandOverTimeoutMs.
    EXPECT_EQ(timeout_ms, 30'000);
    commands_to.push_back(id);
    return acknowledges;
  }
  void GiveUpMaster() override { master = false; }
  void ShowBox(HandOverBox box, const std::string& name) override {
    // The recorded box is its key plus the name when one is given, e.g. "MASTERSELECTED Other".
    boxes.push_back(std::string(HandOverBoxKey(box)) + (name.empty() ? "" : " " + name));
  }
  // RightsHost.
  std::int32_t KnownMasterId() override { return master ? kOwn : kOther; }
  bool ViewOnly() override { return false; }
  std::int32_t Role() override { return 2; }
  bool PlayingBack() override { return false; }
  bool SendRights(ByteView record) override {
    ParticipantRights rights;
    EXPECT_TRUE(DecodeRights(record, rights));
    broadcast.push_back(rights);
    return true;
  }
  void ShowOwnRights(const ParticipantRights&, bool) override {}
  void RightsChanged() override {}
};

TEST(MasterHandOver, EachCaseShowsItsBoxSendsOnlyWhenItMayAndSettlesTheOwnRights) {
  const struct {
    const char* what;
    std::int32_t target;
    bool master;
    bool acknowledges;
    bool result;
    std::vector<std::string> boxes;
    std::vector<std::int32_t> commands_to;
    bool master_after;
  } cases[] = {
      {"acknowledged", kOther, true, true, true, {"MASTERSELECTED Other"}, {kOther}, false},
      {"not acknowledged", kOther, true, false, false, {"CLIENTNOREACT"}, {kOther}, true},
      {"own id", kOwn, true, true, false, {"ALREADYMASTER"}, {}, true},
      {"not master", kOther, false, true, false, {"MASTERONLY"}, {}, false},
      {"absent id", kAbsent, true, true, false, {"SELECTEDCLIENTNOTFOUND"}, {}, true},
      {"id 0", 0, true, true, false, {"SELECTEDCLIENTNOTFOUND"}, {}, true},
  };
  for (const auto& c : cases) {
    FakeHandOver fake;
    fake.master = c.master;
    fake.acknowledges = c.acknowledges;
    ParticipantRightsTable rights(fake);
    // The own entry starts with its rights set to yes, so may_chat staying yes shows that the
    // hand-over changes only the master mark.
    rights.Store({kRightsKind, kOwn, kRightYes, kRightYes, 0, kRightYes, kRightYes});

    EXPECT_EQ(HandOverMaster(c.target, fake, rights), c.result) << c.what;
    EXPECT_EQ(fake.boxes, c.boxes) << c.what;
    EXPECT_EQ(fake.commands_to, c.commands_to) << c.what;
    EXPECT_EQ(fake.master, c.master_after) << c.what;
    // The own entry marks the master right only while this side holds it,
    // and the own record goes out once, saying so.
    const std::int32_t marked = c.master_after ? kRightYes : 0;
    EXPECT_EQ(rights.Entry(kOwn).is_master, marked) << c.what;
    EXPECT_EQ(rights.Entry(kOwn).may_chat, kRightYes) << c.what;
    // HandOverMaster applies the own rights once, whatever the case, so exactly one record goes
    // out.
    ASSERT_EQ(fake.broadcast.size(), 1u) << c.what;
    EXPECT_EQ(fake.broadcast[0].participant_id, kOwn) << c.what;
    EXPECT_EQ(fake.broadcast[0].is_master, marked) << c.what;
  }
}

}  // namespace
}  // namespace orv
