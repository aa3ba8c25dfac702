#include "settings/branding_settings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "settings/builtin_blocks.h"

namespace orv {
namespace {

BrandingSettings Apply(const std::string& text, std::string_view user = "winuser") {
  BrandingSettings settings;
  settings.serverListWanted = true;  // as start-up sets it before the settings are read
  ApplySettings(text, user, settings);
  return settings;
}

std::string AsText(ByteView bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(ApplySettingsTest, BuiltInBlockGivesEveryDefault) {
  const BrandingSettings s = Apply(AsText(BuiltInSettingsBlock()));
  EXPECT_EQ(s.cAllowControl, 1);
  EXPECT_EQ(s.cStartControl, 1);
  EXPECT_EQ(s.cFileTransfer, 0);
  EXPECT_EQ(s.cAllowSwitchToPres, 0);
  EXPECT_EQ(s.cAllowSwitchToNorm, 0);
  EXPECT_EQ(s.cFtranWarning, 1);
  EXPECT_EQ(s.cDesktopWarning, 1);
  EXPECT_EQ(s.cAllowChat, 1);
  EXPECT_EQ(s.cAllowFbUpload, 0);
  EXPECT_EQ(s.mFileTransfer, 1);
  EXPECT_EQ(s.mAllowSwitchToPres, 1);
  EXPECT_EQ(s.mAllowSwitchToNorm, 1);
  EXPECT_EQ(s.mAllowControl, 1);
  EXPECT_EQ(s.mStartControl, 0);
  EXPECT_EQ(s.mDesktopWarning, 1);
  EXPECT_EQ(s.mFtranWarning, 0);
  EXPECT_EQ(s.sInitMasked, 1);
  EXPECT_EQ(s.appName.View(), "Orvalo");
  EXPECT_EQ(s.appTitle.View(), "Orvalo 2.34");
  EXPECT_EQ(s.productName.View(), "Orvalo");
  EXPECT_EQ(s.appProvider.View(), kProductWebAddress);
  EXPECT_EQ(s.url.View(), kProductWebAddress);
  EXPECT_TRUE(s.endMessage.Empty());
  EXPECT_EQ(s.frameTextColour, 0u);
  EXPECT_EQ(s.hsvOffsetH, 0);
  EXPECT_EQ(s.hsvOffsetS, -34);
  EXPECT_EQ(s.hsvOffsetV, 20);
  EXPECT_TRUE(s.desktopWarningText.Empty());
  EXPECT_TRUE(s.startText.Empty());
  EXPECT_EQ(s.relayHost1.View(), kStandardRelayHost1);
  EXPECT_EQ(s.relayHost2.View(), kStandardRelayHost2);
  EXPECT_TRUE(s.serverListWanted);
  EXPECT_EQ(s.smallBitmapSet, 0);
  EXPECT_EQ(s.captureBltFlag, 0u);
  EXPECT_EQ(s.defaultUserName.View(), "winuser");
  EXPECT_EQ(s.startZoom, 0);
  EXPECT_EQ(s.disableShowCursor, 0);
  EXPECT_EQ(s.clickShowCursor, 0);
  EXPECT_TRUE(s.appFilterList.Empty());
  EXPECT_EQ(s.appFilterAllow, 0);
  EXPECT_EQ(s.nameTagColour, 0xFFFFFFFFu);
}

TEST(ApplySettingsTest, KeyTableIsCompleteAndInOrder) {
  const char* expected[] = {"c_allowcontrol",
                            "c_startcontrol",
                            "c_filetransfer",
                            "c_allowswitchtopres",
                            "c_allowswitchtonorm",
                            "c_ftranwarning",
                            "c_desktopwarning",
                            "c_allowchat",
                            "c_allowfbupload",
                            "m_filetransfer",
                            "m_allowswitchtopres",
                            "m_allowswitchtonorm",
                            "m_allowcontrol",
                            "m_startcontrol",
                            "m_desktopwarning",
                            "m_ftranwarning",
                            "s_initmasked",
                            "appname",
                            "appprovider",
                            "endmsg",
                            "frcolor",
                            "hsvoffset_h",
                            "hsvoffset_s",
                            "hsvoffset_v",
                            "url",
                            "desktopwarningtext",
                            "starttext",
                            "servername1",
                            "smallbitmapset",
                            "captureblt",
                            "username",
                            "startzoom",
                            "disableshowcursor",
                            "clickshowcursor",
                            "appfilterlist",
                            "appfilterallow",
                            "showcursorcolor"};
  const auto keys = SettingsKeys();
  ASSERT_EQ(keys.size(), std::size(expected));
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_STREQ(keys[i].key, expected[i]);
}

TEST(ApplySettingsTest, EveryKeyIsStoredWhenGiven) {
  const BrandingSettings s = Apply(
      "c_allowcontrol=0\r\nc_startcontrol=0\r\nc_filetransfer=1\r\nc_allowswitchtopres=1\r\n"
      "c_allowswitchtonorm=1\r\nc_ftranwarning=0\r\nc_desktopwarning=0\r\nc_allowchat=0\r\nc_allowfbupload=1\r\n"
      "m_filetransfer=0\r\nm_allowswitchtopres=0\r\nm_allowswitchtonorm=0\r\nm_allowcontrol=0\r\n"
      "m_startcontrol=1\r\nm_desktopwarning=0\r\nm_ftranwarning=1\r\ns_initmasked=0\r\nappprovider=help.example\r\n"
      "endmsg=Bye\r\nfrcolor=#0000FF\r\nhsvoffset_h=300\r\nhsvoffset_s=5\r\nhsvoffset_v=-7\r\nurl=u.example\r\n"
      "desktopwarningtext=Careful\r\nstarttext=Enter it\r\nsmallbitmapset=1\r\ncaptureblt=2\r\nusername=Ann\r\n"
      "startzoom=2\r\ndisableshowcursor=1\r\nclickshowcursor=1\r\nappfilterlist=  Notepad.exe; Calc.exe  \r\n"
      "appfilterallow=1\r\nshowcursorcolor=00FF00\r\nend");
  EXPECT_EQ(s.cAllowControl, 0);
  EXPECT_EQ(s.cStartControl, 0);
  EXPECT_EQ(s.cFileTransfer, 1);
  EXPECT_EQ(s.cAllowSwitchToPres, 1);
  EXPECT_EQ(s.cAllowSwitchToNorm, 1);
  EXPECT_EQ(s.cFtranWarning, 0);
  EXPECT_EQ(s.cDesktopWarning, 0);
  EXPECT_EQ(s.cAllowChat, 0);
  EXPECT_EQ(s.cAllowFbUpload, 1);
  EXPECT_EQ(s.mFileTransfer, 0);
  EXPECT_EQ(s.mAllowSwitchToPres, 0);
  EXPECT_EQ(s.mAllowSwitchToNorm, 0);
  EXPECT_EQ(s.mAllowControl, 0);
  EXPECT_EQ(s.mStartControl, 1);
  EXPECT_EQ(s.mDesktopWarning, 0);
  EXPECT_EQ(s.mFtranWarning, 1);
  EXPECT_EQ(s.sInitMasked, 0);
  EXPECT_EQ(s.appProvider.View(), "help.example");
  EXPECT_EQ(s.endMessage.View(), "Bye");
  EXPECT_EQ(s.frameTextColour, 0x0000FFu);  // red
  EXPECT_EQ(s.hsvOffsetH, 300);
  EXPECT_EQ(s.hsvOffsetS, 5);
  EXPECT_EQ(s.hsvOffsetV, -7);
  EXPECT_EQ(s.url.View(), "u.example");
  EXPECT_EQ(s.desktopWarningText.View(), "Careful");
  EXPECT_EQ(s.startText.View(), "Enter it");
  EXPECT_EQ(s.smallBitmapSet, 1);
  EXPECT_EQ(s.captureBltFlag, 0x40000000u);
  EXPECT_EQ(s.defaultUserName.View(), "Ann");
  EXPECT_EQ(s.startZoom, 2);
  EXPECT_EQ(s.disableShowCursor, 1);
  EXPECT_EQ(s.clickShowCursor, 1);
  EXPECT_EQ(s.appFilterList.View(), "notepad.exe; calc.exe;");
  EXPECT_EQ(s.appFilterAllow, 1);
  EXPECT_EQ(s.nameTagColour, 0x00FF00u);
}

TEST(ApplySettingsTest, RelayHostsAndServerList) {
  struct Case {
    const char* text;
    const char* host1;
    const char* host2;
    bool list;
  };
  const Case cases[] = {
      {"servername1=Standard\r\nend", kStandardRelayHost1, kStandardRelayHost2, true},
      {"servername1=\r\nend", kStandardRelayHost1, kStandardRelayHost2, true},
      {"servername1=Relay.Example.COM\r\nend", "relay.example.com", "relay.example.com", false},
      {"servername2=other.example\r\nend", kStandardRelayHost1, kStandardRelayHost2, true},
      {"servername2=other.example\r\nservername1=one.example\r\nend", "one.example", "one.example", false},
  };
  for (const Case& c : cases) {
    const BrandingSettings s = Apply(c.text);
    EXPECT_EQ(s.relayHost1.View(), c.host1) << c.text;
    EXPECT_EQ(s.relayHost2.View(), c.host2) << c.text;
    EXPECT_EQ(s.serverListWanted, c.list) << c.text;
  }
}

TEST(ApplySettingsTest, NamesTitlesAndCuts) {
  EXPECT_EQ(Apply("appname=\r\nend").appName.View(), "Orvalo");
  const BrandingSettings named = Apply("appname = My Tool // comment\r\nend");
  EXPECT_EQ(named.appName.View(), "My Tool");
  EXPECT_EQ(named.appTitle.View(), "My Tool 2.34");
  EXPECT_EQ(Apply("appname=Other\r\nend").productName.View(), "Orvalo");
  EXPECT_EQ(Apply("endmsg=Thank you$CRfor calling\r\nend").endMessage.View(), "Thank you\r\nfor calling");

  const BrandingSettings cut =
      Apply("username=" + std::string(40, 'u') + "\r\nappname=" + std::string(70, 'a') + "\r\nend");
  EXPECT_EQ(cut.defaultUserName.View(), std::string(31, 'u'));
  EXPECT_EQ(cut.appName.View(), std::string(63, 'a'));
  EXPECT_EQ(cut.appTitle.View(), std::string(63, 'a'));  // the title is cut to 63 as well
  EXPECT_EQ(Apply("", std::string(40, 'w')).defaultUserName.View(), std::string(31, 'w'));
  EXPECT_EQ(Apply("frcolor=black\r\nc_allowchat=yes\r\nend").frameTextColour, 0u);
  EXPECT_EQ(Apply("c_allowchat=yes\r\nend").cAllowChat, 0);
}

TEST(ApplySettingsTest, ResetGivesDefaultsWithoutEnvironmentOrServerList) {
  BrandingSettings s = Apply("appname=X\r\nservername1=a.example\r\nend");
  ResetBrandingDefaults(s);
  EXPECT_EQ(s.appTitle.View(), "Orvalo 2.34");
  EXPECT_EQ(s.relayHost1.View(), kStandardRelayHost1);
  EXPECT_TRUE(s.defaultUserName.Empty());
  EXPECT_FALSE(s.serverListWanted);
}

}  // namespace
}  // namespace orv
