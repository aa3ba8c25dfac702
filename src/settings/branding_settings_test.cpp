/*
 * Tests ApplySettings through a helper that sets server_list_wanted first, as start-up does, so a
 * test can see when the function clears it. The tests cover the built-in block's values, the order
 * of the key table, the storing of every key, the relay host rules, text cuts and unreadable
 * values, and ResetBrandingDefaults.
 */
#include "settings/branding_settings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "settings/builtin_blocks.h"

namespace orv {
namespace {

// Its user argument stands in for the environment's USERNAME and becomes default_user_name when
// the text gives no username.
BrandingSettings Apply(const std::string& text, std::string_view user = "winuser") {
  BrandingSettings settings;
  settings.server_list_wanted = true;  // as start-up sets it before the settings are read
  ApplySettings(text, user, settings);
  return settings;
}

std::string AsText(ByteView bytes) { return std::string(bytes.begin(), bytes.end()); }

// The built-in block must yield the same values as the table's defaults.
TEST(ApplySettingsTest, BuiltInBlockGivesEveryDefault) {
  const BrandingSettings s = Apply(AsText(BuiltInSettingsBlock()));
  EXPECT_EQ(s.c_allow_control, 1);
  EXPECT_EQ(s.c_start_control, 1);
  EXPECT_EQ(s.c_file_transfer, 0);
  EXPECT_EQ(s.c_allow_switch_to_pres, 0);
  EXPECT_EQ(s.c_allow_switch_to_norm, 0);
  EXPECT_EQ(s.c_ftran_warning, 1);
  EXPECT_EQ(s.c_desktop_warning, 1);
  EXPECT_EQ(s.c_allow_chat, 1);
  EXPECT_EQ(s.c_allow_fb_upload, 0);
  EXPECT_EQ(s.m_file_transfer, 1);
  EXPECT_EQ(s.m_allow_switch_to_pres, 1);
  EXPECT_EQ(s.m_allow_switch_to_norm, 1);
  EXPECT_EQ(s.m_allow_control, 1);
  EXPECT_EQ(s.m_start_control, 0);
  EXPECT_EQ(s.m_desktop_warning, 1);
  EXPECT_EQ(s.m_ftran_warning, 0);
  EXPECT_EQ(s.s_init_masked, 1);
  EXPECT_EQ(s.app_name.View(), "Orvalo");
  // The expected title spells out kProgramVersion, so it must change with that constant.
  EXPECT_EQ(s.app_title.View(), "Orvalo 2.34");
  EXPECT_EQ(s.product_name.View(), "Orvalo");
  EXPECT_EQ(s.app_provider.View(), kProductWebAddress);
  EXPECT_EQ(s.url.View(), kProductWebAddress);
  EXPECT_TRUE(s.end_message.Empty());
  EXPECT_EQ(s.frame_text_colour, 0u);
  EXPECT_EQ(s.hsv_offset_h, 0);
  EXPECT_EQ(s.hsv_offset_s, -34);
  EXPECT_EQ(s.hsv_offset_v, 20);
  EXPECT_TRUE(s.desktop_warning_text.Empty());
  EXPECT_TRUE(s.start_text.Empty());
  EXPECT_EQ(s.relay_host1.View(), kStandardRelayHost1);
  EXPECT_EQ(s.relay_host2.View(), kStandardRelayHost2);
  // Still true because the hosts resolved to the standard pair.
  EXPECT_TRUE(s.server_list_wanted);
  EXPECT_EQ(s.small_bitmap_set, 0);
  EXPECT_EQ(s.capture_blt_flag, 0u);
  // From the helper's user argument, not from the block.
  EXPECT_EQ(s.default_user_name.View(), "winuser");
  EXPECT_EQ(s.start_zoom, 0);
  EXPECT_EQ(s.disable_show_cursor, 0);
  EXPECT_EQ(s.click_show_cursor, 0);
  EXPECT_TRUE(s.app_filter_list.Empty());
  EXPECT_EQ(s.app_filter_allow, 0);
  EXPECT_EQ(s.name_tag_colour, 0xFFFFFFFFu);
}

// ApplySettings reads keys in table order, so any key added to or moved in the table must be
// mirrored in this list.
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

// Gives every key a non-default value except appname and servername1, which have their own tests.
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
  EXPECT_EQ(s.c_allow_control, 0);
  EXPECT_EQ(s.c_start_control, 0);
  EXPECT_EQ(s.c_file_transfer, 1);
  EXPECT_EQ(s.c_allow_switch_to_pres, 1);
  EXPECT_EQ(s.c_allow_switch_to_norm, 1);
  EXPECT_EQ(s.c_ftran_warning, 0);
  EXPECT_EQ(s.c_desktop_warning, 0);
  EXPECT_EQ(s.c_allow_chat, 0);
  EXPECT_EQ(s.c_allow_fb_upload, 1);
  EXPECT_EQ(s.m_file_transfer, 0);
  EXPECT_EQ(s.m_allow_switch_to_pres, 0);
  EXPECT_EQ(s.m_allow_switch_to_norm, 0);
  EXPECT_EQ(s.m_allow_control, 0);
  EXPECT_EQ(s.m_start_control, 1);
  EXPECT_EQ(s.m_desktop_warning, 0);
  EXPECT_EQ(s.m_ftran_warning, 1);
  EXPECT_EQ(s.s_init_masked, 0);
  EXPECT_EQ(s.app_provider.View(), "help.example");
  EXPECT_EQ(s.end_message.View(), "Bye");
  // "#0000FF" is stored with its digits unchanged in the 0x00BBGGRR value, which makes it red
  // rather than blue.
  EXPECT_EQ(s.frame_text_colour, 0x0000FFu);  // red
  EXPECT_EQ(s.hsv_offset_h, 300);
  EXPECT_EQ(s.hsv_offset_s, 5);
  EXPECT_EQ(s.hsv_offset_v, -7);
  EXPECT_EQ(s.url.View(), "u.example");
  EXPECT_EQ(s.desktop_warning_text.View(), "Careful");
  EXPECT_EQ(s.start_text.View(), "Enter it");
  EXPECT_EQ(s.small_bitmap_set, 1);
  // Any nonzero captureblt number, here 2, gives the flag.
  EXPECT_EQ(s.capture_blt_flag, 0x40000000u);
  EXPECT_EQ(s.default_user_name.View(), "Ann");
  EXPECT_EQ(s.start_zoom, 2);
  EXPECT_EQ(s.disable_show_cursor, 1);
  EXPECT_EQ(s.click_show_cursor, 1);
  // Trimmed at both ends and lowered, with the blank after the inner ";" kept and a final ";"
  // added.
  EXPECT_EQ(s.app_filter_list.View(), "notepad.exe; calc.exe;");
  EXPECT_EQ(s.app_filter_allow, 1);
  EXPECT_EQ(s.name_tag_colour, 0x00FF00u);
}

// The cases cover the following. Mixed case matches "standard" after lowering, and an empty value
// falls back to the default "standard". A custom host fills both hosts and clears the list flag.
// servername2 is not in the table and is ignored, even when servername1 follows it.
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
    EXPECT_EQ(s.relay_host1.View(), c.host1) << c.text;
    EXPECT_EQ(s.relay_host2.View(), c.host2) << c.text;
    EXPECT_EQ(s.server_list_wanted, c.list) << c.text;
  }
}

TEST(ApplySettingsTest, NamesTitlesAndCuts) {
  // An empty value falls back to the key's default, the product name.
  EXPECT_EQ(Apply("appname=\r\nend").app_name.View(), "Orvalo");
  // Blanks around "=" and the value are dropped, and "//" starts a comment.
  const BrandingSettings named = Apply("appname = My Tool // comment\r\nend");
  EXPECT_EQ(named.app_name.View(), "My Tool");
  EXPECT_EQ(named.app_title.View(), "My Tool 2.34");
  // product_name ignores appname and is always the product's own name.
  EXPECT_EQ(Apply("appname=Other\r\nend").product_name.View(), "Orvalo");
  // "$CR" in a value becomes CR LF.
  EXPECT_EQ(Apply("endmsg=Thank you$CRfor calling\r\nend").end_message.View(), "Thank you\r\nfor calling");

  const BrandingSettings cut =
      Apply("username=" + std::string(40, 'u') + "\r\nappname=" + std::string(70, 'a') + "\r\nend");
  // A FixedText of 32 keeps 31 characters and one of 64 keeps 63.
  EXPECT_EQ(cut.default_user_name.View(), std::string(31, 'u'));
  EXPECT_EQ(cut.app_name.View(), std::string(63, 'a'));
  EXPECT_EQ(cut.app_title.View(), std::string(63, 'a'));  // the title is cut to 63 as well
  // The user name fallback is cut the same way as a value from the text.
  EXPECT_EQ(Apply("", std::string(40, 'w')).default_user_name.View(), std::string(31, 'w'));
  // Unreadable values store 0: "black" as a colour and "yes" as a number.
  EXPECT_EQ(Apply("frcolor=black\r\nc_allowchat=yes\r\nend").frame_text_colour, 0u);
  EXPECT_EQ(Apply("c_allowchat=yes\r\nend").c_allow_chat, 0);
}

// Reset after a custom apply brings back the defaults. The user name is empty because the reset
// passes none, and the list flag is false because the record is replaced first.
TEST(ApplySettingsTest, ResetGivesDefaultsWithoutEnvironmentOrServerList) {
  BrandingSettings s = Apply("appname=X\r\nservername1=a.example\r\nend");
  ResetBrandingDefaults(s);
  EXPECT_EQ(s.app_title.View(), "Orvalo 2.34");
  EXPECT_EQ(s.relay_host1.View(), kStandardRelayHost1);
  EXPECT_TRUE(s.default_user_name.Empty());
  EXPECT_FALSE(s.server_list_wanted);
}

}  // namespace
}  // namespace orv
