// The Win32 layer under Wine: the system language, the command line's real
// host (directories, named events), the message id of termination, the
// system version the 9x and NT 4.0 special cases are decided by, and the
// owners that close each kind of handle.

#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/command_line_host_win.h"
#include "app/launch_options.h"
#include "app/terminate_win.h"
#include "base/os_version_win.h"
#include "base/scoped_handle_win.h"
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
  ASSERT_TRUE(OwnFileHandle(CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)));

  WinCommandLineHost host;
  EXPECT_TRUE(host.IsDirectory(temp));
  EXPECT_FALSE(host.IsDirectory(file));
  EXPECT_FALSE(host.IsDirectory(std::string(temp) + "no such folder\\"));
  DeleteFileA(file.c_str());
}

TEST(PlatformWinTest, AliveEventIsOpenedOnlyWhenItExistsAndCanBeSignalled) {
  const ScopedKernelHandle created(CreateEventA(nullptr, FALSE, FALSE, "OrvPlatformTestAlive"));
  ASSERT_TRUE(created);
  LaunchOptions options;
  BrandingSettings branding;
  ResetBrandingDefaults(branding);
  WinCommandLineHost host;
  ParseCommandLine("/aliveevent:OrvPlatformTestAlive /sid:1", options, branding, host);
  ASSERT_NE(options.alive_event, nullptr);
  EXPECT_TRUE(options.alive_event->Signal());
  EXPECT_EQ(WaitForSingleObject(created.Get(), 0), WAIT_OBJECT_0);
  // Opened for signalling only: it cannot be waited on through this handle.
  const std::unique_ptr<WinAliveEvent> opened = WinAliveEvent::Open("OrvPlatformTestAlive");
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(WaitForSingleObject(opened->Handle(), 0), WAIT_FAILED);
  EXPECT_TRUE(opened->Signal());
  EXPECT_EQ(WaitForSingleObject(created.Get(), 0), WAIT_OBJECT_0);

  LaunchOptions missing;
  ParseCommandLine("/aliveevent:OrvNoSuchEvent", missing, branding, host);
  EXPECT_EQ(missing.alive_event, nullptr);
  EXPECT_EQ(WinAliveEvent::Open(""), nullptr);
}

// Opens nothing itself: `owner` holds a fresh handle of its kind, which
// must survive a move to a second owner and be closed when that one ends.
// `alive` asks the system whether the handle still works.
template <typename Owner, typename Alive>
void ExpectOwnedOnce(Owner owner, Alive alive) {
  ASSERT_TRUE(owner);
  const auto handle = owner.Get();
  {
    Owner second = std::move(owner);
    EXPECT_FALSE(owner);
    EXPECT_EQ(second.Get(), handle);
    EXPECT_TRUE(alive(handle));
    Owner third;
    third = std::move(second);
    EXPECT_TRUE(alive(handle));
  }
  EXPECT_FALSE(alive(handle));
}

// Find handles are left out: asking a closed one reads freed memory (the
// proxy settings test uses ScopedFind on a real profile folder).
TEST(HandleOwnerWinTest, EachKindIsClosedOnceByTheOwnerItWasMovedTo) {
  ExpectOwnedOnce(ScopedKernelHandle(CreateEventA(nullptr, TRUE, FALSE, nullptr)), [](HANDLE h) {
    DWORD flags = 0;
    return GetHandleInformation(h, &flags) != FALSE;
  });
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), ERROR_SUCCESS);
  ExpectOwnedOnce(ScopedRegistryKey(key), [](HKEY k) {
    DWORD subkeys = 0;
    return RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr) == ERROR_SUCCESS;
  });
  const ScopedKernelHandle mapping(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr));
  ASSERT_TRUE(mapping);
  ExpectOwnedOnce(ScopedMappedView(MapViewOfFile(mapping.Get(), FILE_MAP_WRITE, 0, 0, 0)), [](void* view) {
    MEMORY_BASIC_INFORMATION region = {};
    return VirtualQuery(view, &region, sizeof(region)) != 0 && region.State == MEM_COMMIT;
  });
  ExpectOwnedOnce(ScopedBrush(CreateSolidBrush(RGB(1, 2, 3))), [](HBRUSH b) { return GetObjectType(b) == OBJ_BRUSH; });
  ExpectOwnedOnce(ScopedModule(LoadLibraryA("riched32.dll")),
                  [](HMODULE m) { return GetModuleHandleA("riched32.dll") == m; });
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  ExpectOwnedOnce(ScopedSocket(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)), [](SOCKET s) {
    int type = 0;
    int size = sizeof(type);
    return getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &size) == 0;
  });
  WSACleanup();
}

TEST(HandleOwnerWinTest, ReleaseHandsTheHandleOnAndOwnsNothingAfterwards) {
  ScopedKernelHandle owner(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(owner);
  const HANDLE handle = owner.Release();
  EXPECT_FALSE(owner);
  owner.Reset();  // owns nothing: closes nothing
  DWORD flags = 0;
  EXPECT_TRUE(GetHandleInformation(handle, &flags));
  owner.Reset(handle);
  EXPECT_FALSE(OwnFileHandle(INVALID_HANDLE_VALUE));
  EXPECT_FALSE(ScopedFind(INVALID_HANDLE_VALUE));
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
