#include "app/program_engine_host.h"

#include <gtest/gtest.h>

#include "collab/clipboard_share.h"
#include "collab/control_commands.h"

namespace orv {
namespace {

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

class NoStatus final : public StatusTextUi {
 public:
  void ShowStatusText(const std::string&, StatusCancel) override {}
  void HideStatusText() override {}
};

// Clipboard messages reach the sharing only while its route is set.
TEST(ProgramEngineHostTest, ClipboardMessagesFollowTheRouteWhileItIsSet) {
  NoStatus status;
  ProgramEngineHost host(status);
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

}  // namespace
}  // namespace orv
