/*
 * These tests drive ParticipantRightsTable through a fake host that records every record sent,
 * every showing of the own entry and every change notice, and check the wire layout, the rejection
 * of malformed records, who may set what for whom, how the own entry follows the branding keys and
 * flags, and the clearing of an id. Each case builds its own host and table, so no state carries
 * over between cases.
 */
#include "collab/participant_rights.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv {
namespace {

constexpr std::int32_t kOwn = 3;
constexpr std::int32_t kMaster = 1;
constexpr std::int32_t kOther = 2;

// Tests set the public fields to pose as this side; a table only reads them through the overrides,
// so changing a field between calls changes what the next call sees.
class FakeRightsHost : public RightsHost {
 public:
  std::int32_t known_master = kMaster;
  bool own_master = false;
  bool view_only = false;
  bool playing_back = false;
  std::int32_t role = 2;
  std::vector<ParticipantRights> sent;
  std::vector<std::pair<ParticipantRights, bool>> shown;
  int changed = 0;

  std::int32_t OwnId() override { return kOwn; }
  std::int32_t KnownMasterId() override { return known_master; }
  bool OwnMaster() override { return own_master; }
  bool ViewOnly() override { return view_only; }
  std::int32_t Role() override { return role; }
  bool PlayingBack() override { return playing_back; }
  // Each outgoing record is decoded back, so a test fails unless what was sent is exactly one
  // valid kind-1 record, and the vector holds the decoded fields for comparison.
  bool SendRights(ByteView record) override {
    ParticipantRights rights;
    EXPECT_TRUE(DecodeRights(record, rights));
    sent.push_back(rights);
    return true;
  }
  void ShowOwnRights(const ParticipantRights& own, bool master) override { shown.emplace_back(own, master); }
  void RightsChanged() override { ++changed; }
};

// Builds a kind-1 record with the reserved field left at 0, so expected entries differ only in the
// four rights.
ParticipantRights Record(std::int32_t id, std::int32_t master, std::int32_t direction, std::int32_t chat,
                         std::int32_t upload) {
  return {kRightsKind, id, master, direction, 0, chat, upload};
}

TEST(ParticipantRights, RecordIsTwentyEightLittleEndianBytes) {
  // 0x0102 is written low byte first as 2, 1, 0, 0; -1 becomes four 0xFF bytes; the reserved 7 is
  // carried through unchanged.
  const Bytes bytes = EncodeRights({1, 0x0102, -1, 0, 7, 1, 0});
  const Bytes expected = {1, 0, 0, 0, 2, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0,
                          0, 0, 7, 0, 0, 0, 1, 0, 0,    0,    0,    0,    0, 0};
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(bytes.size(), kRightsRecordSize);
}

TEST(ParticipantRights, MalformedRecordsChangeNothing) {
  const Bytes good = EncodeRights(Record(kOther, 0, -1, -1, -1));
  Bytes longer = good;
  longer.push_back(0);
  Bytes kind2 = good;
  kind2[0] = 2;
  const Bytes far = EncodeRights(Record(300, 0, 0, 0, 0));
  // The five inputs are one byte short, one byte long, kind 2, id 300 outside the table and empty;
  // none of them may store, send or notify.
  for (const Bytes& data : {Bytes(good.begin(), good.end() - 1), longer, kind2, far, Bytes{}}) {
    FakeRightsHost host;
    ParticipantRightsTable table(host);
    table.OnRightsMessage(data, kOther);
    EXPECT_EQ(table.Entry(kOther), ParticipantRights{});
    EXPECT_TRUE(host.sent.empty());
    EXPECT_EQ(host.changed, 0);
  }
}

// Who may say what about whom.
TEST(ParticipantRights, ReceivedRecordsAreTakenWithinWhatTheSenderMaySay) {
  struct Case {
    const char* name;
    std::int32_t known_master;
    std::uint8_t sender;
    ParticipantRights record;
    std::int32_t about;
    ParticipantRights expected;  // the entry afterwards
    bool rebroadcast;
  };
  // Every right is set in this grant, so each case shows which of them the sender was allowed to
  // give.
  const ParticipantRights own_grant = Record(kOwn, -1, -1, -1, -1);
  const Case cases[] = {
      {"the master grants this side everything", kMaster, kMaster, own_grant, kOwn, own_grant, true},
      {"another grants this side the master right and direction changes", kMaster, kOther, own_grant, kOwn,
       Record(kOwn, 0, 0, -1, -1), true},
      {"the master cannot be known", 0, kMaster, own_grant, kOwn, Record(kOwn, 0, 0, -1, -1), true},
      {"a participant speaks for itself", kMaster, kOther, Record(kOther, 0, 1, 1, 0), kOther,
       Record(kOther, 0, 1, 1, 0), false},
      {"the master speaks for another", kMaster, kMaster, Record(kOther, 0, 0, 0, -1), kOther,
       Record(kOther, 0, 0, 0, -1), false},
      {"a third speaks for another", kMaster, 4, Record(kOther, -1, -1, -1, -1), kOther, ParticipantRights{}, false},
  };
  // A record about another sender, or from anyone but the known master, leaves master and
  // direction at 0 while chat and upload are still taken; a record from a third party about
  // someone else is dropped whole. With known master 0, even the real master counts as another.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRightsHost host;
    host.known_master = c.known_master;
    ParticipantRightsTable table(host);
    table.OnRightsMessage(EncodeRights(c.record), c.sender);
    EXPECT_EQ(table.Entry(c.about), c.expected);
    ASSERT_EQ(host.sent.size(), c.rebroadcast ? 1u : 0u);
    // Only a record about this side's own id triggers a new showing and broadcast.
    if (c.rebroadcast) {
      // The own record goes out again, its isMaster from the own flag.
      ParticipantRights again = c.expected;
      again.is_master = 0;
      EXPECT_EQ(host.sent[0], again);
      ASSERT_EQ(host.shown.size(), 1u);
      EXPECT_EQ(host.shown[0].first, c.expected);
    }
    // A change notice is expected exactly once whenever the entry ends non-zero, and never when
    // the record was dropped.
    EXPECT_EQ(host.changed, c.expected == ParticipantRights{} ? 0 : 1);
  }
}

// A non-master takes its direction from c_allow_switch_to_norm in role 1 and
// c_allow_switch_to_pres in role 2, and chat and upload from the c_ keys. A master takes direction
// from the matching m_ key and gets yes (-1) for master, chat and upload. The key values are
// copied as they are, so 2, 3 and 4 stay 2, 3 and 4.
TEST(ParticipantRights, OwnRightsFollowTheKeysOfTheRoleAndTheMasterFlag) {
  BrandingSettings s;
  s.c_allow_switch_to_norm = 2;
  s.c_allow_switch_to_pres = 3;
  s.c_allow_chat = 1;
  s.c_allow_fb_upload = 4;
  s.m_allow_switch_to_norm = 5;
  s.m_allow_switch_to_pres = 6;
  struct Case {
    bool master;
    std::int32_t role;
    ParticipantRights expected;
  };
  const Case cases[] = {
      {false, 1, Record(kOwn, 0, 2, 1, 4)},
      {false, 2, Record(kOwn, 0, 3, 1, 4)},
      {true, 1, Record(kOwn, -1, 5, -1, -1)},
      {true, 2, Record(kOwn, -1, 6, -1, -1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.master) + " role " + std::to_string(c.role));
    FakeRightsHost host;
    host.own_master = c.master;
    host.role = c.role;
    ParticipantRightsTable table(host);
    table.InitOwnRights(s);
    EXPECT_EQ(table.Entry(kOwn), c.expected);
    table.ApplyOwnRights();
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(host.sent[0], c.expected);
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].second, c.master);
  }
}

// View-only writes nothing. Playback also writes nothing, and ApplyOwnRights still shows the entry
// but sends no record.
TEST(ParticipantRights, NothingIsWrittenWhileViewOnlyAndNothingSentInPlayback) {
  BrandingSettings s;
  s.c_allow_chat = 1;
  FakeRightsHost host;
  host.view_only = true;
  ParticipantRightsTable table(host);
  table.InitOwnRights(s);
  EXPECT_EQ(table.Entry(kOwn), ParticipantRights{});

  host.view_only = false;
  host.playing_back = true;
  table.InitOwnRights(s);
  EXPECT_EQ(table.Entry(kOwn), ParticipantRights{});
  table.ApplyOwnRights();
  EXPECT_TRUE(host.sent.empty());
  EXPECT_EQ(host.shown.size(), 1u);
}

// The broadcast says what the own flag says; becoming master while a loop
// runs marks the own entry too.
TEST(ParticipantRights, BroadcastTakesIsMasterFromTheOwnFlag) {
  FakeRightsHost host;
  host.own_master = true;
  ParticipantRightsTable table(host);
  table.InitOwnRights({});
  host.own_master = false;  // handed over
  table.ApplyOwnRights();
  ASSERT_EQ(host.sent.size(), 1u);
  EXPECT_EQ(host.sent[0].is_master, 0);
  EXPECT_EQ(host.sent[0].participant_id, kOwn);
  EXPECT_EQ(host.sent[0].kind, kRightsKind);
  // The entry's own flag is checked as well as the sent copy, so ApplyOwnRights rewrites the
  // stored isMaster and not just the broadcast.
  host.own_master = true;  // made master again
  table.ApplyOwnRights();
  ASSERT_EQ(host.sent.size(), 2u);
  EXPECT_EQ(host.sent[1].is_master, kRightYes);
  EXPECT_EQ(table.Entry(kOwn).is_master, kRightYes);
}

TEST(ParticipantRights, AParticipantWhoLeftLeavesNoRightsForItsId) {
  FakeRightsHost host;
  ParticipantRightsTable table(host);
  table.OnRightsMessage(EncodeRights(Record(kOther, -1, -1, -1, -1)), kOther);
  EXPECT_NE(table.Entry(kOther), ParticipantRights{});
  table.Forget(kOther);
  EXPECT_EQ(table.Entry(kOther), ParticipantRights{});
  // Ids outside 0..255 are ignored by Forget, and Entry(256) reads as all zero.
  table.Forget(-1);
  table.Forget(256);
  EXPECT_EQ(table.Entry(256), ParticipantRights{});
}

}  // namespace
}  // namespace orv
