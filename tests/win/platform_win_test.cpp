// The Win32 layer under Wine: the system language, the command line's real
// host (directories, named events), the message id of termination and the
// system version the 9x and NT 4.0 special cases are decided by.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "app/command_line_host_win.h"
#include "app/launch_options.h"
#include "app/terminate_win.h"
#include "base/os_version_win.h"
#include "settings/branding_settings.h"
#include "text/language_id.h"
#include "text/text_catalog.h"

namespace orv {
namespace {

// The test is run once per language; ORV_EXPECT_LANGID says which one.
TEST(PlatformWinTest, SystemLanguagePicksTheTableColumn) {
  const char* expected = std::getenv("ORV_EXPECT_LANGID");
  ASSERT_NE(expected, nullptr) << "the test runner sets ORV_EXPECT_LANGID";
  const unsigned long langid = std::strtoul(expected, nullptr, 16);
  EXPECT_EQ(SystemDefaultLanguageId(), langid);
  ASSERT_TRUE(ParseLanguageTable());
  const std::string yes = LookupText("BUTYES");
  EXPECT_EQ(yes, langid == 0x0407 ? "Ja" : langid == 0x040C ? "Oui" : "Yes");
}

TEST(PlatformWinTest, DirectoriesAreCheckedOnTheFileSystem) {
  char temp[MAX_PATH];
  ASSERT_GT(GetTempPathA(sizeof(temp), temp), 0u);
  const std::string file = std::string(temp) + "orv_platform_test.txt";
  HANDLE handle = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  CloseHandle(handle);

  WinCommandLineHost host;
  EXPECT_TRUE(host.IsDirectory(temp));
  EXPECT_FALSE(host.IsDirectory(file));
  EXPECT_FALSE(host.IsDirectory(std::string(temp) + "no such folder\\"));
  DeleteFileA(file.c_str());
}

TEST(PlatformWinTest, AliveEventIsOpenedOnlyWhenItExistsAndCanBeSignalled) {
  HANDLE created = CreateEventA(nullptr, FALSE, FALSE, "OrvPlatformTestAlive");
  ASSERT_NE(created, nullptr);
  LaunchOptions options;
  BrandingSettings branding;
  ResetBrandingDefaults(branding);
  WinCommandLineHost host;
  ParseCommandLine("/aliveevent:OrvPlatformTestAlive /sid:1", options, branding, host);
  ASSERT_NE(options.aliveEvent, nullptr);
  EXPECT_TRUE(SetEvent(static_cast<HANDLE>(options.aliveEvent)));
  EXPECT_EQ(WaitForSingleObject(created, 0), WAIT_OBJECT_0);
  // Opened for signalling only: it cannot be waited on through this handle.
  EXPECT_EQ(WaitForSingleObject(static_cast<HANDLE>(options.aliveEvent), 0), WAIT_FAILED);
  CloseHandle(static_cast<HANDLE>(options.aliveEvent));
  CloseHandle(created);

  LaunchOptions missing;
  ParseCommandLine("/aliveevent:OrvNoSuchEvent", missing, branding, host);
  EXPECT_EQ(missing.aliveEvent, nullptr);
}

TEST(PlatformWinTest, TerminateMessageIsTheSameRegisteredMessageEverywhere) {
  const unsigned id = RegisterTerminateMessage();
  EXPECT_GE(id, 0xC000u);
  EXPECT_EQ(id, RegisterWindowMessageA("ORVTERM"));
  EXPECT_EQ(TerminateMessageId(), id);
}

// Wine reports a current NT version: none of the old-system special cases
// may fire here.
TEST(PlatformWinTest, TheSystemVersionIsAnNtOfTheseDays) {
  const std::optional<OsVersion> os = CurrentOsVersion();
  ASSERT_TRUE(os);
  EXPECT_TRUE(os->IsNtFamily());
  EXPECT_FALSE(os->IsWindows9x());
  EXPECT_FALSE(os->IsNt4());
  EXPECT_GE(os->major, 5u);
}

TEST(PlatformWinTest, OldSystemsAreToldApartByPlatformAndVersion) {
  struct Case {
    OsVersion os;
    bool nt, windows_9x, nt4;
  } cases[] = {
      {{VER_PLATFORM_WIN32_NT, 4, 0}, true, false, true},
      {{VER_PLATFORM_WIN32_NT, 5, 0}, true, false, false},
      {{VER_PLATFORM_WIN32_NT, 4, 10}, true, false, false},
      {{VER_PLATFORM_WIN32_WINDOWS, 4, 0}, false, true, false},  // 95: same numbers as NT 4.0
      {{VER_PLATFORM_WIN32_WINDOWS, 4, 90}, false, true, false},
      {{VER_PLATFORM_WIN32s, 3, 10}, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.os.platform_id) + " " + std::to_string(c.os.major) + "." +
                 std::to_string(c.os.minor));
    EXPECT_EQ(c.os.IsNtFamily(), c.nt);
    EXPECT_EQ(c.os.IsWindows9x(), c.windows_9x);
    EXPECT_EQ(c.os.IsNt4(), c.nt4);
  }
}

}  // namespace
}  // namespace orv
