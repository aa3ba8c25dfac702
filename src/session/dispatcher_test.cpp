#include "session/dispatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace orv {
namespace {

// A dispatcher whose every route notes its name and answers with its own
// number, so that a test sees which route ran and whose result came back.
class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest() : dispatcher_(Table()) {}

  DispatchTable Table() {
    DispatchTable t;
    t.controlCommand = Route("control", 101);
    t.chat = Route("chat", 132);
    t.clipboard = Route("clipboard", 164);
    t.fileTransfer = Route("file", 108);
    t.viewerState = Route("viewer", 356);
    t.rights = Route("rights", 612);
    t.specialCommand = Route("special", 1124);
    t.remote_input = Route("input", 104);
    t.screenUpdate = Route("screen", 102);
    t.cursor = Route("cursor", 228);
    t.dataArrived = [this] { ran_.push_back("arrived"); };
    t.record = [this](std::int16_t type, ByteView data) { recorded_.emplace_back(type, data.size()); };
    t.role = [this] { return role_; };
    return t;
  }

  MessageRoute Route(std::string name, std::int32_t result) {
    return [this, name, result](ByteView, std::uint8_t sender) {
      ran_.push_back(name);
      sender_ = sender;
      return result;
    };
  }

  std::int32_t role_ = 0;
  std::vector<std::string> ran_;
  std::vector<std::pair<std::int16_t, std::size_t>> recorded_;
  std::uint8_t sender_ = 0;
  MessageDispatcher dispatcher_;
};

TEST_F(DispatchTest, RoutesByTypeAndRole) {
  struct Case {
    std::int32_t role;
    std::int16_t type;
    const char* route;  // "" when no route may run
    std::int32_t result;
  };
  const Case cases[] = {
      // Every role: the result of three of them is returned.
      {0, kMessageControlCommand, "control", 101},
      {1, kMessageChat, "chat", 132},
      {2, kMessageClipboard, "clipboard", 164},
      {1, kMessageFileTransfer, "file", -1},
      {2, kMessageViewerState, "viewer", -1},
      {0, kMessageRights, "rights", -1},
      {7, kMessageSpecialCommand, "special", -1},
      // The showing side executes remote input, nothing else of its own.
      {1, kMessageRemoteInput, "input", 104},
      {1, kMessageScreen, "", -1},
      {1, kMessageCursor, "", -1},
      // The viewing side draws screens and cursors, never injects input.
      {2, kMessageScreen, "screen", 102},
      {2, kMessageCursor, "cursor", 228},
      {2, kMessageRemoteInput, "", -1},
      // Undecided and unknown roles.
      {0, kMessageScreen, "", -1},
      {0, kMessageRemoteInput, "", -1},
      {5, kMessageScreen, "", 0},
      // The reserved type is never dispatched.
      {1, kMessageReserved, "", -1},
      {2, kMessageReserved, "", -1},
  };
  const Bytes payload = {1, 2, 3};
  for (const Case& c : cases) {
    role_ = c.role;
    ran_.clear();
    recorded_.clear();
    EXPECT_EQ(dispatcher_.Dispatch(c.type, payload, 9), c.result) << c.role << "/" << c.type;
    const std::vector<std::string> expected =
        std::string(c.route).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.route};
    EXPECT_EQ(ran_, expected) << c.role << "/" << c.type;
    // Handled or not, the recorder sees the message once.
    EXPECT_EQ(recorded_, (std::vector<std::pair<std::int16_t, std::size_t>>{{c.type, 3}})) << c.role << "/" << c.type;
  }
  EXPECT_EQ(sender_, 9);
}

TEST_F(DispatchTest, DataArrivedReachesOnlyTheViewerAndIsNotRecorded) {
  for (std::int32_t role : {0, 1, 2}) {
    role_ = role;
    ran_.clear();
    EXPECT_EQ(dispatcher_.Dispatch(kMessageNone, {}, 0), -1);
    EXPECT_EQ(ran_, role == 2 ? std::vector<std::string>{"arrived"} : std::vector<std::string>{}) << role;
  }
  EXPECT_TRUE(recorded_.empty());
}

TEST(DispatchWithoutRoutesTest, AMissingRouteCountsAsHandled) {
  std::vector<std::int16_t> recorded;
  DispatchTable table;
  table.role = [] { return 2; };
  table.record = [&](std::int16_t type, ByteView) { recorded.push_back(type); };
  MessageDispatcher dispatcher(std::move(table));
  const Bytes payload = {1};
  for (std::int16_t type : {kMessageControlCommand, kMessageChat, kMessageScreen, kMessageCursor}) {
    EXPECT_EQ(dispatcher.Dispatch(type, payload, 1), -1) << type;
  }
  EXPECT_EQ(dispatcher.Dispatch(kMessageNone, {}, 0), -1);  // no viewer to tell
  EXPECT_EQ(recorded.size(), 4u);
}

}  // namespace
}  // namespace orv
