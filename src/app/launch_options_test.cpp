/*
 * Tests ParseCommandLine against FakeHost, which keeps known directories, recordings and event
 * names in sets and records each box shown and each info dialog opened. Parse resets the branding,
 * seeds the fake with fixed entries and parses into a fresh Parsed. Table-driven cases then check
 * value options, flags and the parent id, the application name, the record and log directories,
 * the info options and playback of a recording.
 */
#include "app/launch_options.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace orv {
namespace {

// Signal always succeeds; the tests only check whether alive_event is null or not.
class FakeAliveEvent final : public AliveEvent {
 public:
  bool Signal() override { return true; }
};

// Directories that exist, boxes shown, events opened: all in memory.
class FakeHost : public CommandLineHost {
 public:
  // IsDirectory accepts only these exact strings. A path given without a trailing backslash still
  // matches, because the cases expect the parser to add one before it asks.
  std::set<std::string> directories;
  std::set<std::string> recordings;
  std::set<std::string> events;
  // Texts passed to ShowPlainBox, in order; the cases compare each one in full.
  std::vector<std::string> boxes;
  // Counts AskSessionInfo calls, so a case can tell a dialog that was shown from text that came on
  // the command line.
  int info_dialogs = 0;

  bool IsDirectory(std::string_view path) override { return directories.count(std::string(path)) > 0; }
  void ShowPlainBox(std::string_view text) override { boxes.emplace_back(text); }
  std::unique_ptr<AliveEvent> OpenAliveEvent(std::string_view name) override {
    // An unknown name gives null, which is what the host returns when no event of that name
    // exists.
    if (!events.count(std::string(name))) return nullptr;
    return std::make_unique<FakeAliveEvent>();
  }
  bool CarriesRecording(std::string_view path) override { return recordings.count(std::string(path)) > 0; }
  // The user types "typed" and presses OK.
  void AskSessionInfo(std::string& info_text) override {
    ++info_dialogs;
    info_text = "typed";
  }
};

// Each case builds its own Parsed, so it starts from a default LaunchOptions and an empty fake.
struct Parsed {
  LaunchOptions options;
  BrandingSettings branding;
  FakeHost host;
};

// The branding is reset first because an empty "/appname:" must leave the default name. The host
// sets are replaced on every call.
void Parse(std::string_view line, Parsed& p) {
  ResetBrandingDefaults(p.branding);
  // One directory contains a blank, so a quoted value is tested as a single path.
  p.host.directories = {"C:\\rec\\", "C:\\My Records\\", "D:\\logs\\"};
  p.host.recordings = {"C:\\show.ov2"};
  p.host.events = {"AliveNow"};
  ParseCommandLine(line, p.options, p.branding, p.host);
}

// A number is read up to its first non-digit: "12345abc" gives 12345, and "x9" gives 0. The
// 40-character user name is cut to 31, one less than FixedText<32>.
TEST(ParseCommandLineTest, ValueOptions) {
  struct Case {
    const char* line;
    std::int32_t session;
    const char* user;
    const char* password;
    const char* server;
    const char* credentials;
  } cases[] = {
      {"/sid:12345 /username:anna", 12345, "anna", "", "", ""},
      {"/sid:12345abc", 12345, "", "", "", ""},
      {"/sid:", 0, "", "", "", ""},
      {"/sid:x9", 0, "", "", "", ""},
      {"/pwd:secret /server:relay.example /httpauth:u:p /sid:7", 7, "", "secret", "relay.example", "u:p"},
      // Order does not matter and unknown text is ignored; case matters.
      {"junk /USERNAME:x /username:bob trailing", 0, "bob", "", "", ""},
      // A value runs up to the next blank.
      {"/username:a b", 0, "a", "", "", ""},
      // Cut to the field size minus one.
      {"/username:ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCD", 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", "", "", ""},
  };
  // Fields that a case leaves empty must stay empty, so no option's value may leak into another
  // field.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Parsed p;
    Parse(c.line, p);
    EXPECT_EQ(p.options.session_number, c.session);
    EXPECT_EQ(p.options.user_name.View(), c.user);
    EXPECT_EQ(p.options.password.View(), c.password);
    EXPECT_EQ(p.options.server_name.View(), c.server);
    EXPECT_EQ(p.options.proxy_credentials.View(), c.credentials);
  }
}

// 4294967295 is the largest uint32_t, so the pid must be read without a signed overflow. "12x"
// stops at 'x' and gives 12.
TEST(ParseCommandLineTest, FlagsPidAndAliveEvent) {
  Parsed p;
  Parse("/noendmsg /serviceclient /pid:4294967295 /aliveevent:AliveNow", p);
  EXPECT_TRUE(p.options.no_end_message);
  EXPECT_TRUE(p.options.service_client);
  EXPECT_EQ(p.options.parent_process_id, 4294967295u);
  EXPECT_NE(p.options.alive_event, nullptr);

  Parsed missing;
  Parse("/aliveevent:NoSuchEvent /pid:12x", missing);
  EXPECT_EQ(missing.options.alive_event, nullptr);
  EXPECT_EQ(missing.options.parent_process_id, 12u);
  EXPECT_FALSE(missing.options.no_end_message);
  // A missing alive event only leaves alive_event null; the user sees no box.
  EXPECT_TRUE(missing.host.boxes.empty());
}

// "%spc" becomes a blank, and the title is the name, a blank and the version. An empty value,
// including one cut short by the next blank, keeps the default name. A name of one blank therefore
// gives a title that starts with two blanks.
TEST(ParseCommandLineTest, AppName) {
  struct Case {
    const char* line;
    const char* name;
    const char* title;
  } cases[] = {
      {"/appname:My%spcTool", "My Tool", "My Tool 2.34"},
      {"/appname:", "Orvalo", "Orvalo 2.34"},
      {"/appname: /sid:1", "Orvalo", "Orvalo 2.34"},
      {"/appname:%spc", " ", "  2.34"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Parsed p;
    Parse(c.line, p);
    EXPECT_EQ(p.branding.app_name.View(), c.name);
    EXPECT_EQ(p.branding.app_title.View(), c.title);
  }
}

// A bare "/record" turns recording on with an empty directory, and a trailing backslash is added
// when it is missing. A path that is not a directory still turns recording on, but leaves the
// directory empty and shows exactly one box naming the corrected path.
TEST(ParseCommandLineTest, RecordAndLogDirectories) {
  struct Case {
    const char* line;
    bool record;
    const char* record_dir;
    bool log;
    const char* log_dir;
    const char* box;  // "" for none
  } cases[] = {
      {"/record", true, "", false, "", ""},
      {"/record:C:\\rec", true, "C:\\rec\\", false, "", ""},
      {"/record:C:\\rec\\ /sid:3", true, "C:\\rec\\", false, "", ""},
      {"/record:\"C:\\My Records\" /sid:3", true, "C:\\My Records\\", false, "", ""},
      {"/record:C:\\none", true, "", false, "", "Record directory \"C:\\none\\\" doesn't specify a valid directory."},
      {"/log:D:\\logs", false, "", true, "D:\\logs\\", ""},
      {"/log:\"D:\\missing dir\"", false, "", true, "",
       "Log directory \"D:\\missing dir\\\" doesn't specify a valid directory."},
      {"/record:C:\\rec /log", true, "C:\\rec\\", true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Parsed p;
    Parse(c.line, p);
    EXPECT_EQ(p.options.record_sessions, c.record);
    EXPECT_EQ(p.options.record_directory.View(), c.record_dir);
    EXPECT_EQ(p.options.user_log_enabled, c.log);
    EXPECT_EQ(p.options.user_log_directory.View(), c.log_dir);
    // An empty box string means no box is expected; otherwise exactly one box must have been
    // shown.
    if (*c.box) {
      ASSERT_EQ(p.host.boxes.size(), 1u);
      EXPECT_EQ(p.host.boxes[0], c.box);
    } else {
      EXPECT_TRUE(p.host.boxes.empty());
    }
  }
}

// A bare "/info", or an unquoted value, opens the dialog. A quoted value is taken without it, and
// an unclosed quote takes the rest of the line. "/infoend" only sets ask_info_at_end.
TEST(ParseCommandLineTest, InfoOptions) {
  struct Case {
    const char* line;
    bool ask_at_end;
    const char* info;
    int dialogs;
  } cases[] = {
      {"/infoend", true, "", 0},         {"/infoend /info:\"Ticket 42; printer\"", true, "Ticket 42; printer", 0},
      {"/info", false, "typed", 1},      {"/info:\"unterminated", false, "unterminated", 0},
      {"/info:nope", false, "typed", 1}, {"/infoend /info", true, "typed", 1},
      {"/sid:5", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Parsed p;
    Parse(c.line, p);
    EXPECT_EQ(p.options.ask_info_at_end, c.ask_at_end);
    EXPECT_EQ(p.options.info_text, c.info);
    EXPECT_EQ(p.host.info_dialogs, c.dialogs);
  }
}

// Playback is chosen only when the whole line, quoted or not, names a file that CarriesRecording
// accepts. With any other option present, the path is ignored.
TEST(ParseCommandLineTest, WholeLineNamingARecordingPlaysIt) {
  for (const char* line : {"C:\\show.ov2", "\"C:\\show.ov2\""}) {
    SCOPED_TRACE(line);
    Parsed p;
    Parse(line, p);
    EXPECT_TRUE(p.options.is_playback);
    EXPECT_EQ(p.options.playback_file.View(), "C:\\show.ov2");
  }
  Parsed other;
  Parse("/sid:5 C:\\show.ov2", other);
  EXPECT_FALSE(other.options.is_playback);
}

}  // namespace
}  // namespace orv
