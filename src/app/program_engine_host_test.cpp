#include "app/program_engine_host.h"

#include <gtest/gtest.h>

#include <vector>
#include "collab/clipboard_share.h"

#include "collab/chat_message.h"
#include "collab/control_commands.h"

namespace orv {
namespace {

// The reconnect status is not asked for here.
StatusTextUi& NoStatus() {
  struct Silent final : StatusTextUi {
    void ShowStatusText(const std::string&, StatusCancel) override {}
    void HideStatusText() override {}
  };
  static Silent silent;
  return silent;
}

TEST(ProgramEngineHostTest, InputLockCommandsSetTheFlagOnlyWithoutCaptureBlt) {
  const struct {
    std::int32_t code;
    bool capture_blt_on;
    bool locked_before;
    bool taken;
    bool locked_after;
  } cases[] = {
      {kInputLockOn, false, false, true, true},
      {kInputLockOn, true, false, true, false},
      {kInputLockOff, false, true, true, false},
      {kInputLockOff, true, true, true, false},
      {9, false, true, false, true},
      {14, false, false, false, false},
  };
  for (const auto& c : cases) {
    std::atomic<bool> locked{c.locked_before};
    EXPECT_EQ(ApplyInputLockCommand(c.code, c.capture_blt_on, locked), c.taken) << c.code;
    EXPECT_EQ(locked.load(), c.locked_after) << c.code << " captureblt " << c.capture_blt_on;
  }
}

// Clipboard messages reach the sharing only while its route is set.
TEST(ProgramEngineHostTest, ClipboardMessagesFollowTheRouteWhileItIsSet) {
  ProgramEngineHost host(NoStatus());
  const DispatchTable table = host.Routes();
  const Bytes message = EncodeClipboardText("text");
  int routed = 0;
  EXPECT_EQ(table.clipboard(message, 2), -1);
  host.SetClipboardRoute([&routed](ByteView data) {
    std::string_view text;
    if (DecodeClipboardText(data, text) && text == "text") ++routed;
    return -1;
  });
  EXPECT_EQ(table.clipboard(message, 2), -1);
  host.SetClipboardRoute(nullptr);
  EXPECT_EQ(table.clipboard(message, 2), -1);
  EXPECT_EQ(routed, 1);
}

// File transfer messages reach the route under their sender only while it
// is set.
TEST(ProgramEngineHostTest, FileTransferMessagesFollowTheRouteWhileItIsSet) {
  ProgramEngineHost host(NoStatus());
  const DispatchTable table = host.Routes();
  const Bytes message{1, 0, 0, 0, 0, 0, 0, 0};
  std::vector<int> senders;
  EXPECT_EQ(table.fileTransfer(message, 2), -1);
  host.SetFileTransferRoute([&senders, &message](ByteView data, std::uint8_t sender) {
    if (data.size() == message.size()) senders.push_back(sender);
  });
  EXPECT_EQ(table.fileTransfer(message, 3), -1);
  host.SetFileTransferRoute(nullptr);
  EXPECT_EQ(table.fileTransfer(message, 4), -1);
  EXPECT_EQ(senders, std::vector<int>{3});
}

// Entries go to the route under the frame's sender; what is no chat message,
// or comes while no window takes entries, goes nowhere.
TEST(ProgramEngineHostTest, ChatEntriesGoToTheRouteUnderTheFramesSender) {
  ProgramEngineHost host(NoStatus());
  const MessageRoute chat = host.Routes().chat;
  ASSERT_TRUE(chat);
  std::vector<ChatEntry> taken;
  EXPECT_EQ(chat(EncodeChatMessage(4, "early"), 4), -1);  // no route yet
  host.SetChatRoute([&taken](ChatEntry entry) { taken.push_back(std::move(entry)); });
  const struct {
    Bytes payload;
    std::uint8_t sender;
  } messages[] = {
      {EncodeChatMessage(4, "hello"), 4},
      {EncodeChatMessage(1, "forged"), 6},  // claims the master wrote it
      {Bytes(579, 0), 4},                   // no chat message
  };
  for (const auto& m : messages) EXPECT_EQ(chat(m.payload, m.sender), -1);
  host.SetChatRoute(nullptr);
  EXPECT_EQ(chat(EncodeChatMessage(4, "late"), 4), -1);
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].author, 4);
  EXPECT_EQ(taken[0].text, "hello");
  EXPECT_EQ(taken[1].author, 6);
  EXPECT_EQ(taken[1].text, "forged");
}

}  // namespace
}  // namespace orv
