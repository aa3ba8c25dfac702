// The scripted participant's steps and command line: what is accepted, and
// the error a wrong line gets.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "collab/clipboard_share.h"
#include "peer_host.h"
#include "peer_runner.h"
#include "peer_script.h"
#include "settings/customisation.h"

namespace orv {
namespace {

using Words = std::vector<std::string>;

// Takes the last eight characters of DescribeBytes, which form the checksum in the expected
// clipboard line of the long text.
std::string CrcHex(const std::string& text) {
  const ByteView bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  const std::string described = DescribeBytes(bytes);
  return described.substr(described.size() - 8);
}

TEST(PeerScriptTest, GoodScriptsGiveTheirSteps) {
  struct Case {
    const char* text;
    std::vector<Words> steps;  // verb first, then the arguments
    std::vector<int> lines;
  };
  // The cases cover blanks and tabs around words, '#' and blank lines that still count toward line
  // numbers, CRLF endings, and an empty script that gives no steps.
  const Case kCases[] = {
      {"wait-members 1 20", {{"wait-members", "1", "20"}}, {1}},
      {"  assign-show \t newest  ", {{"assign-show", "newest"}}, {1}},
      {"# the creator\n\nquit-all\r\nsleep 5\n", {{"quit-all"}, {"sleep", "5"}}, {3, 4}},
      {"chat 200\nwait-messages 32 200 30\nwait-left",
       {{"chat", "200"}, {"wait-messages", "32", "200", "30"}, {"wait-left"}},
       {1, 2, 3}},
      {"view\nsend-command 13 newest\nwait-screen 20\nwait-updates 2\nwait-still 700 30\nsnapshot a.png 2\n"
       "convert-screenshot s.ppm c.png",
       {{"view"},
        {"send-command", "13", "newest"},
        {"wait-screen", "20"},
        {"wait-updates", "2"},
        {"wait-still", "700", "30"},
        {"snapshot", "a.png", "2"},
        {"convert-screenshot", "s.ppm", "c.png"}},
       {1, 2, 3, 4, 5, 6, 7}},
      {"clip hello\nclip-file /tmp/big.txt\nwait-messages 64 1",
       {{"clip", "hello"}, {"clip-file", "/tmp/big.txt"}, {"wait-messages", "64", "1"}},
       {1, 2, 3}},
      {"say a%0D%0Ab\nsay Mallory%20here 1", {{"say", "a%0D%0Ab"}, {"say", "Mallory%20here", "1"}}, {1, 2}},
      {"", {}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    std::vector<PeerStep> steps;
    std::string error;
    // Uses the default numbered form, so every step gets its 1-based line.
    ASSERT_TRUE(ParsePeerScript(c.text, steps, error)) << error;
    ASSERT_EQ(steps.size(), c.steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
      Words got = {steps[i].verb};
      got.insert(got.end(), steps[i].args.begin(), steps[i].args.end());
      EXPECT_EQ(got, c.steps[i]);
      EXPECT_EQ(steps[i].line, c.lines[i]);
    }
  }
}

TEST(PeerScriptTest, BadLinesNameTheLineAndTheProblem) {
  struct Case {
    const char* text;
    bool numbered;
    const char* error_start;
  };
  // Only the start of each error is compared, because usage errors go on with the verb's padding
  // and description.
  const Case kCases[] = {
      {"dance", true, "line 1: unknown step \"dance\""},
      {"sleep", true, "line 1: usage: sleep MS"},
      {"quit-all now", true, "line 1: usage: quit-all"},
      {"wait-members 1 2 3", true, "line 1: usage: wait-members N"},
      {"wait-messages 32", true, "line 1: usage: wait-messages TYPE N"},
      {"sleep 5\n\nping", true, "line 3: usage: ping ID|newest"},
      {"snapshot", true, "line 1: usage: snapshot PATH [OWNER]"},
      {"send-command 9", true, "line 1: usage: send-command CODE ID|newest"},
      {"ping", false, "usage: ping ID|newest"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    std::vector<PeerStep> steps;
    std::string error;
    // The last case parses unnumbered, so its error has no "line N: " prefix.
    EXPECT_FALSE(ParsePeerScript(c.text, steps, error, c.numbered));
    EXPECT_TRUE(error.starts_with(c.error_start)) << error;
  }
}

TEST(PeerCommandLineTest, GoodCommandLinesFillTheOptions) {
  PeerOptions options;
  std::string error;
  ASSERT_TRUE(ParsePeerCommandLine({"--relay", "127.0.0.2", "--port", "6000", "--join", "34567", "--password", "pw",
                                    "--name", "bob", "--step", "ping 1", "--step", "leave"},
                                   options, error))
      << error;
  EXPECT_EQ(options.relay, "127.0.0.2");
  EXPECT_EQ(options.port, 6000);
  EXPECT_FALSE(options.create);
  EXPECT_EQ(options.session, 34567u);
  EXPECT_EQ(options.password, "pw");
  EXPECT_EQ(options.name, "bob");
  ASSERT_EQ(options.steps.size(), 2u);
  EXPECT_EQ(options.steps[0].line, 0);

  PeerOptions created;
  ASSERT_TRUE(ParsePeerCommandLine({"--create", "0"}, created, error)) << error;
  EXPECT_TRUE(created.create);
  // Without --port the port is 5000. Session 0 asks for any session number.
  EXPECT_EQ(created.port, 5000);

  PeerOptions viewer;
  ASSERT_TRUE(
      ParsePeerCommandLine({"--view", "--silent", "--create", "0", "--snapshot-at-exit", "last.png"}, viewer, error))
      << error;
  EXPECT_TRUE(viewer.view);
  EXPECT_TRUE(viewer.silent);
  // The flags default to off on a fresh PeerOptions.
  EXPECT_FALSE(created.silent);
  EXPECT_EQ(viewer.snapshot_at_exit, "last.png");
  EXPECT_FALSE(created.view);
  EXPECT_TRUE(created.snapshot_at_exit.empty());

  PeerOptions help;
  ASSERT_TRUE(ParsePeerCommandLine({"--help"}, help, error));
  EXPECT_TRUE(help.help);
}

TEST(PeerCommandLineTest, ScriptFileStepsKeepTheirLineNumbers) {
  const std::string path = ::testing::TempDir() + "peer_script_test.txt";
  // The temporary ofstream is flushed and closed at the end of this statement, before the file is
  // parsed.
  std::ofstream(path) << "# steps\nwait-members 1\nbogus\n";
  PeerOptions options;
  std::string error;
  EXPECT_FALSE(ParsePeerCommandLine({"--create", "1", "--script", path}, options, error));
  // Errors from a script file are prefixed with its path and keep the script's line numbers.
  EXPECT_EQ(error, path + ": line 3: unknown step \"bogus\"");

  // Writing the file again truncates it, so only the two good lines remain.
  std::ofstream(path) << "# steps\nwait-members 1\n";
  PeerOptions good;
  ASSERT_TRUE(ParsePeerCommandLine({"--create", "1", "--script", path}, good, error)) << error;
  ASSERT_EQ(good.steps.size(), 1u);
  EXPECT_EQ(good.steps[0].line, 2);
  std::remove(path.c_str());
}

TEST(PeerCommandLineTest, BadCommandLinesSayWhy) {
  struct Case {
    Words args;
    const char* error;
  };
  // The --step error has no line prefix, since steps from flags are unnumbered.
  const Case kCases[] = {
      {{}, "give --create NUMBER (0: any) or --join NUMBER"},
      {{"--create"}, "--create needs a value"},
      {{"--create", "12x"}, "bad session number 12x"},
      {{"--create", "1", "--port", "0"}, "bad port 0"},
      {{"--create", "1", "--port", "65536"}, "bad port 65536"},
      {{"--create", "1", "--frobnicate", "1"}, "unknown flag --frobnicate"},
      {{"--create", "1", "--snapshot-at-exit"}, "--snapshot-at-exit needs a value"},
      {{"--create", "1", "--step", "dance"}, "unknown step \"dance\""},
      {{"--create", "1", "--script", "/nonexistent/steps.txt"}, "cannot read /nonexistent/steps.txt"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.error);
    PeerOptions options;
    std::string error;
    EXPECT_FALSE(ParsePeerCommandLine(c.args, options, error));
    EXPECT_EQ(error, c.error);
  }
}

// Short texts are printed whole, long ones by their size and checksum only.
TEST(PeerClipboardTest, ReceivedTextsPrintTheirSizeChecksumAndShortText) {
  // 201 characters, which the expected line prints by size and checksum only. "hello" is printed
  // whole.
  const std::string long_text(201, 'x');
  const struct {
    Bytes message;
    std::string line;
  } kCases[] = {
      {EncodeClipboardText("hello"), " clipboard 5 bytes, crc32 3610a686 text hello"},
      {EncodeClipboardText(long_text), " clipboard 201 bytes, crc32 " + CrcHex(long_text)},
      {Bytes{1, 0, 0, 0, 9, 0, 0, 0, 'a'}, " clipboard malformed"},
  };
  for (const auto& c : kCases) EXPECT_EQ(ClipboardLine(c.message), c.line);
}

TEST(PeerScriptTest, ChatTextsTravelAsOneWord) {
  struct Case {
    std::string text;
    const char* word;
  };
  // Each text must escape to the expected word and unescape back to the same text.
  const Case kCases[] = {{"a\r\nb", "a%0D%0Ab"},
                         {"two words", "two%20words"},
                         {"100%", "100%25"},
                         {std::string("z\0", 2), "z%00"},
                         {"", ""}};
  for (const Case& c : kCases) {
    EXPECT_EQ(EscapedChatText(c.text), c.word);
    std::string back;
    ASSERT_TRUE(UnescapeChatText(c.word, back)) << c.word;
    EXPECT_EQ(back, c.text);
  }
  std::string out;
  // Rejected escapes: a lone '%', one hex digit, a non-hex digit, and '%' followed by a letter.
  for (const char* bad : {"%", "%4", "%G1", "a%z"}) EXPECT_FALSE(UnescapeChatText(bad, out)) << bad;
  // Lowercase hex digits are accepted, so "%4a" gives 0x4A, which is 'J'.
  EXPECT_TRUE(UnescapeChatText("%4a", out));
  EXPECT_EQ(out, "J");
}

}  // namespace
}  // namespace orv
