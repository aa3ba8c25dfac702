// Where the proxy settings come from on this machine, under Wine: the
// browser's registry entry and its default profile, and the credentials
// dialog that asks the user. Waits for a window are a safety net of real
// time, not a timing rule. These tests run in the program of
// http_tunnel_win_test.cpp but need no relay.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>

#include "base/scoped_handle_win.h"
#include "net/proxy_dialog_win.h"
#include "net/proxy_prefs.h"
#include "net/wininet_session_win.h"
#include "relay_env_win.h"

namespace orv {
namespace {

using test::kSafetyNet;

// --- the browser's proxy settings ------------------------------------------------

void SetDefaultValue(const std::string& path, const std::string& value) {
  // Creates the key under HKEY_CLASSES_ROOT or opens it if it is already there, in the 32-bit view
  // of the registry, so repeated runs reuse the same keys.
  HKEY created = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_32KEY, nullptr,
                            &created, nullptr),
            ERROR_SUCCESS);
  // The owner closes the key when the function returns, after the value is written.
  const ScopedRegistryKey key(created);
  // A null value name writes the key's default value. REG_EXPAND_SZ keeps %SystemRoot% unexpanded
  // in the registry, so the code under test must expand it. The size counts the terminating NUL.
  RegSetValueExA(key.Get(), nullptr, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
}

// The extension's default value names a type key, and that type's shell\open\command default holds
// the command: .orvtest leads to orvtestfile, which leads to the command.
TEST(BrowserProxyTest, TheOpenCommandOfAnExtensionWithItsVariablesExpanded) {
  SetDefaultValue(".orvtest", "orvtestfile");
  SetDefaultValue("orvtestfile\\shell\\open\\command", "\"%SystemRoot%\\firefox.exe\" -url \"%1\"");
  char root[MAX_PATH] = {};
  // The expected text is built from the same variable the lookup has to expand.
  GetEnvironmentVariableA("SystemRoot", root, MAX_PATH);
  const std::string command = DefaultCommandFor(".orvtest");
  // Built by appending: GCC 12 warns falsely (-Wrestrict) about `"\"" + std::string(...)`.
  std::string expected = "\"";
  expected.append(root).append("\\firefox.exe\" -url \"%1\"");
  EXPECT_EQ(command, expected);
  EXPECT_TRUE(IsFirefoxCommand(command));

  // A type key with no open command gives an empty string. An extension with no key at all gives
  // the error text instead.
  SetDefaultValue(".orvnocommand", "orvnocommandfile");
  EXPECT_EQ(DefaultCommandFor(".orvnocommand"), "");
  EXPECT_EQ(DefaultCommandFor(".orv-no-such-extension"), "Error accessing Registry!");
}

// Builds a fake APPDATA tree with two profile folders. Only the one ending in .default holds
// prefs.js.
TEST(BrowserProxyTest, PreferencesComeFromTheDefaultProfile) {
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  const std::string appdata = std::string(temp) + "orv-appdata";
  const std::string profiles = appdata + "\\Mozilla\\Firefox\\Profiles\\";
  // CreateDirectoryA makes one level at a time, so each parent comes before its children in this
  // list.
  for (const std::string& dir : {appdata, appdata + "\\Mozilla", appdata + "\\Mozilla\\Firefox", profiles,
                                 profiles + "other.release", profiles + "x1y2.default"}) {
    CreateDirectoryA(dir.c_str(), nullptr);
  }
  // These three entries must come back as kProxyFlagProxy with host and port joined as
  // "http=proxy.test:3128".
  const std::string prefs =
      "user_pref(\"network.proxy.type\", 1);\r\n"
      "user_pref(\"network.proxy.http\", \"proxy.test\");\r\n"
      "user_pref(\"network.proxy.http_port\", 3128);\r\n";
  {
    // The file is opened with no sharing, so the block closes it before FirefoxProxyOptions reads
    // it.
    const ScopedKernelHandle file =
        OwnFileHandle(CreateFileA((profiles + "x1y2.default\\prefs.js").c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
    DWORD written = 0;
    WriteFile(file.Get(), prefs.data(), static_cast<DWORD>(prefs.size()), &written, nullptr);
  }

  char saved[MAX_PATH] = {};
  GetEnvironmentVariableA("APPDATA", saved, MAX_PATH);
  // APPDATA is swapped so the lookup reads the fake tree. The second lookup points at a folder
  // that does not exist and must give nothing.
  SetEnvironmentVariableA("APPDATA", appdata.c_str());
  const std::optional<ProxyOptions> options = FirefoxProxyOptions();
  SetEnvironmentVariableA("APPDATA", (appdata + "\\none").c_str());
  const std::optional<ProxyOptions> none = FirefoxProxyOptions();
  // The variable is restored before any assertion, so a failing ASSERT cannot leave the process
  // with the fake APPDATA.
  SetEnvironmentVariableA("APPDATA", saved);

  ASSERT_TRUE(options);
  EXPECT_EQ(options->flags, kProxyFlagProxy);
  EXPECT_EQ(options->proxy_server, "http=proxy.test:3128");
  EXPECT_FALSE(none);
}

// --- the credentials dialog ----------------------------------------------------------

// The dialog's window once it is up (another than `not_this`), or null.
HWND AwaitDialog(HWND not_this = nullptr) {
  // Polls every 20 ms until kSafetyNet runs out. It walks every top-level standard dialog window
  // ("#32770") with the credentials title. A message box raised by the dialog carries the same
  // class and title, which is why `not_this` can skip the dialog itself.
  const auto deadline = std::chrono::steady_clock::now() + kSafetyNet;
  while (std::chrono::steady_clock::now() < deadline) {
    for (HWND w = FindWindowExW(nullptr, nullptr, L"#32770", kCredentialsDialogTitle); w != nullptr;
         w = FindWindowExW(nullptr, w, L"#32770", kCredentialsDialogTitle)) {
      if (w != not_this && IsWindowVisible(w)) return w;
    }
    Sleep(20);
  }
  return nullptr;
}

// True only if the window was destroyed before the safety net ran out.
bool AwaitGone(HWND window) {
  const auto deadline = std::chrono::steady_clock::now() + kSafetyNet;
  while (IsWindow(window) && std::chrono::steady_clock::now() < deadline) Sleep(20);
  return !IsWindow(window);
}

std::wstring ItemText(HWND dialog, int id) {
  wchar_t text[256] = {};
  // Reads at most 255 characters; longer text is cut.
  GetDlgItemTextW(dialog, id, text, 256);
  return text;
}

// Where a control sits, in dialog units.
RECT ItemRect(HWND dialog, int id) {
  RECT rect = {};
  GetWindowRect(GetDlgItem(dialog, id), &rect);
  // Maps from screen coordinates into the dialog's client area, treating the RECT as two POINTs.
  // The result is in pixels, the same space MapDialogRect produces.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

RECT DialogUnits(HWND dialog, int x, int y, int cx, int cy) {
  RECT rect = {x, y, x + cx, y + cy};
  // For example, (5, 5, 220, 25) becomes the edges 5, 5, 225, 30 in dialog units before conversion
  // to pixels.
  MapDialogRect(dialog, &rect);
  return rect;
}

// Equal up to the pixel that rounding a size instead of an edge may cost.
bool SameRect(const RECT& a, const RECT& b) {
  return std::abs(a.left - b.left) <= 1 && std::abs(a.top - b.top) <= 1 && std::abs(a.right - b.right) <= 1 &&
         std::abs(a.bottom - b.bottom) <= 1;
}

std::future<std::string> AskInBackground() {
  // The modal dialog runs on its own thread, so this thread can find it, drive it, and collect its
  // result through the future.
  return std::async(std::launch::async, [] { return ShowProxyCredentialsDialog(kProxyPromptTitle); });
}

TEST(ProxyDialogTest, KeepsItsLayoutAndInsistsOnAUserName) {
  std::future<std::string> asked = AskInBackground();
  HWND dialog = AwaitDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(ItemText(dialog, kCredentialsPromptId),
            L"Der Server hat ein Passwort angefordert f\u00fcr: \r\nProxy server");
  EXPECT_TRUE(SameRect(ItemRect(dialog, kCredentialsPromptId), DialogUnits(dialog, 5, 5, 220, 25)));
  EXPECT_TRUE(SameRect(ItemRect(dialog, kCredentialsUserId), DialogUnits(dialog, 75, 40, 140, 13)));
  EXPECT_TRUE(SameRect(ItemRect(dialog, kCredentialsPasswordId), DialogUnits(dialog, 75, 56, 140, 13)));
  EXPECT_TRUE(SameRect(ItemRect(dialog, IDOK), DialogUnits(dialog, 95, 80, 60, 15)));
  EXPECT_TRUE(SameRect(ItemRect(dialog, IDCANCEL), DialogUnits(dialog, 160, 80, 60, 15)));
  EXPECT_EQ(ItemText(dialog, IDOK), L"Login");
  EXPECT_EQ(ItemText(dialog, IDCANCEL), L"Abbrechen");
  EXPECT_NE(GetWindowLongW(GetDlgItem(dialog, kCredentialsPasswordId), GWL_STYLE) & ES_PASSWORD, 0);
  LOGFONTW font = {};
  GetObjectW(reinterpret_cast<HFONT>(SendDlgItemMessageW(dialog, kCredentialsPromptId, WM_GETFONT, 0, 0)), sizeof(font),
             &font);
  EXPECT_EQ(font.lfWeight, FW_BOLD);

  // With the user name empty, OK raises a message box instead of closing the dialog.
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);  // no user name yet
  HWND box = AwaitDialog(dialog);
  ASSERT_NE(box, nullptr);
  // 0xFFFF is the id under which the message box holds its text.
  EXPECT_EQ(ItemText(box, 0xFFFF), L"Bitte geben Sie einen Benutzernamen an");
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(AwaitGone(box));
  // Dismissing the box leaves the credentials dialog open for another try.
  ASSERT_TRUE(IsWindow(dialog));

  SetDlgItemTextW(dialog, kCredentialsUserId, L"do:main\\us:er");
  SetDlgItemTextW(dialog, kCredentialsPasswordId, L"s:ecr\u00e9t:");
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  ASSERT_EQ(asked.wait_for(kSafetyNet), std::future_status::ready);
  EXPECT_EQ(asked.get(), "domain\\user:secr\xE9t");
}

TEST(ProxyDialogTest, CancelAndAnEndingSessionGiveNothing) {
  std::future<std::string> asked = AskInBackground();
  HWND dialog = AwaitDialog();
  ASSERT_NE(dialog, nullptr);
  SetDlgItemTextW(dialog, kCredentialsUserId, L"someone");
  // Cancel gives an empty string even though a user name was typed.
  PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  ASSERT_EQ(asked.wait_for(kSafetyNet), std::future_status::ready);
  EXPECT_EQ(asked.get(), "");

  bool hidden = false;
  // When the first callable reports true, Ask returns an empty string without showing a window,
  // and the second callable is never run.
  ProxyCredentialsDialog ending([] { return true; }, [&] { hidden = true; });
  EXPECT_EQ(ending.Ask(kProxyPromptTitle), "");  // at once, no window
  EXPECT_FALSE(hidden);
}

}  // namespace
}  // namespace orv
