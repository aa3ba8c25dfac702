/*
 * Tests ProgramSessionUi through a subclass that stubs the platform's Shift key and error box. The
 * fixture resets the process-wide launch options and branding before each test. Its dialog is a
 * lambda that records the setup it was shown and returns a canned answer, so a test checks both
 * what the dialog opened with and what the answer changed.
 */
#include "app/program_session_ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/launch_options.h"
#include "settings/branding_settings.h"

namespace orv {
namespace {

// Keeps one line per call, marking texts that came with a cancel and calling that cancel at once.
class RecordingStatus final : public StatusTextUi {
 public:
  void ShowStatusText(const std::string& text, StatusCancel cancel) override {
    lines.push_back(text + (cancel ? " (cancel)" : ""));
    if (cancel) cancel();
  }
  void HideStatusText() override { lines.push_back("hide"); }
  std::vector<std::string> lines;
};

// The platform's two: not looked at here.
class TestSessionUi final : public ProgramSessionUi {
 public:
  using ProgramSessionUi::ProgramSessionUi;
  bool ShiftKeyDown() override { return false; }
  void ShowJoinError(JoinError, const std::string&) override {}
};

class ProgramSessionUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Launch() = LaunchOptions{};
    ResetBrandingDefaults(Branding());
  }
  // The dialog answers `answer` and keeps what it was shown.
  SessionNumberEntry Ask(const SessionNumberPrompt& prompt, const SessionNumberAnswer& answer) {
    // The lambda holds `answer` and `shown_` by reference; both live through the AskSessionNumber
    // call.
    TestSessionUi ui(status_, [&](const SessionNumberDialogSetup& setup) {
      shown_ = setup;
      return answer;
    });
    ui.UseServerList(list_);
    return ui.AskSessionNumber(prompt);
  }
  RecordingStatus status_;
  SessionNumberDialogSetup shown_;
  const ServerList* list_ = nullptr;
};

TEST_F(ProgramSessionUiTest, StatusTextsGoToTheStatusWindowWithTheirCallback) {
  // A null dialog is enough here because no session number is asked for.
  TestSessionUi ui(status_, nullptr);
  bool cancelled = false;
  ui.ShowStatusText("joining", nullptr);
  ui.ShowStatusText("lost", [&] { cancelled = true; });
  ui.HideStatusText();
  EXPECT_EQ(status_.lines, (std::vector<std::string>{"joining", "lost (cancel)", "hide"}));
  EXPECT_TRUE(cancelled);
}

TEST_F(ProgramSessionUiTest, DialogOpensWithTheNamesInUseAndTheStateOfTheLastError) {
  Launch().user_name.Set("tester");
  Launch().password.Set("old");
  // The bad-password error with number 23456 must open the dialog expanded, with that number and
  // the WRONGPASSWORD key.
  Ask({JoinError::kBadPassword, 23456}, {});
  EXPECT_TRUE(shown_.opening.expanded);
  EXPECT_EQ(shown_.opening.number_text, "23456");
  EXPECT_EQ(shown_.opening.error_key, "WRONGPASSWORD");
  EXPECT_EQ(shown_.alias, "tester");
  EXPECT_EQ(shown_.password, "old");
  EXPECT_FALSE(shown_.covered);  // no server list in use

  // An empty user name falls back to the branding default, "Client" after the reset.
  Launch().user_name.Set("");
  Ask({}, {});
  EXPECT_EQ(shown_.alias, "Client");
}

TEST_F(ProgramSessionUiTest, AnswerReplacesNameOnlyWhenGivenAndPasswordAlways) {
  struct Case {
    const char* name;
    SessionNumberAnswer answer;
    std::int32_t number;
    const char* user_name;
    const char* password;
  };
  for (const Case& c : {
           // Cancelled: the answer's name and password must not reach the launch options.
           Case{"cancelled", {0, "Alice", "pw"}, 0, "tester", "old"},
           Case{"both", {23456, "Alice", "pw"}, 23456, "Alice", "pw"},
           Case{"empty name keeps", {23456, "", "pw"}, 23456, "tester", "pw"},
           Case{"empty password clears", {23456, "Alice", ""}, 23456, "Alice", ""},
       }) {
    Launch().user_name.Set("tester");
    Launch().password.Set("old");
    const SessionNumberEntry entry = Ask({}, c.answer);
    EXPECT_EQ(entry.number, c.number) << c.name;
    EXPECT_EQ(Launch().user_name.View(), c.user_name) << c.name;
    EXPECT_EQ(Launch().password.View(), c.password) << c.name;
    if (c.number == 0) {
      EXPECT_FALSE(entry.alias || entry.password) << c.name;
      continue;
    }
    // An absent alias reads as "kept", matching an empty alias in the answer.
    EXPECT_EQ(entry.alias.value_or("kept"), c.answer.alias.empty() ? "kept" : c.answer.alias) << c.name;
    EXPECT_EQ(entry.password, c.password) << c.name;
  }
}

TEST_F(ProgramSessionUiTest, DialogChecksNumbersAgainstTheServerListInUse) {
  ServerList list;
  // One entry covers 10000 to 19999, so 12345 is covered and 23456 is not.
  list.Parse("10000-19999:relay1;relay2\r\n");
  list_ = &list;
  Ask({}, {});
  ASSERT_TRUE(shown_.covered);
  EXPECT_TRUE(shown_.covered(12345));
  EXPECT_FALSE(shown_.covered(23456));
}

}  // namespace
}  // namespace orv
