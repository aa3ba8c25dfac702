/*
 * Tests the transfer log against a recording host whose date, time, thread id and process lines
 * are fixed, so memory text and file writes can be compared exactly. The fixture tests cover the
 * memory header and its limit, Dump, file mode started without a dump, the file-mode byte limit
 * and a file that will not open. The free tests check that LoggableRequest hides tokens, passwords
 * and the join's public key, also in a coded request, and that LoggableAnswer shows only the
 * 72-byte header wherever a chunk starts. They also check the hex and module version formats.
 */
#include "net/transfer_log.h"

#include <gtest/gtest.h>

#include "net/net_test_support.h"
#include "wire/payload_coding.h"
#include "wire/request_coding.h"
#include "wire/session_requests.h"

namespace orv {
namespace {

// The first memory line as AppendMemoryLocked builds it from the recording host's fixed values;
// 36672 is 10:11:12 in seconds since midnight (36000 + 660 + 12).
constexpr char kHeader[] =
    "Transfer.LOG file for Orvalo 2.34 created on 01.02.2024\r\n\r\nStart time: 10:11:12 - start timer: 36672\r\n";
constexpr char kVersionLine[] = "transfer log started for version 2.34\r\n";

// A file-mode line as WriteFileLineLocked writes it: date, time, "@" and the host's thread id 77.
std::string FileLine(const std::string& text) { return "01.02.2024 10:11:12@77: " + text + "\r\n"; }

class TransferLogTest : public ::testing::Test {
 protected:
  test::LogFileRecord file_;
  // Each test gets a fresh log whose file writes and opens are recorded in file_.
  std::unique_ptr<TransferLog> log_ = test::MakeRecordingLog(file_);
};

TEST_F(TransferLogTest, MemoryStartsWithTheHeaderLineAndTimesEveryLine) {
  log_->Line("Trying direct.");
  log_->Line("Succeeded.");
  // Memory lines carry only the time; the date and thread id appear in file lines alone.
  EXPECT_EQ(log_->MemoryText(), std::string(kHeader) + "10:11:12 Trying direct.\r\n10:11:12 Succeeded.\r\n");
  EXPECT_TRUE(file_.Writes().empty());
}

TEST_F(TransferLogTest, MemoryKeepsNothingPastItsLimit) {
  const std::string text(999, 'x');
  // 900 lines of 999 bytes, plus the time prefix and line break, go far past 800,000 bytes, so the
  // buffer stops exactly at the limit and the last line is cut.
  for (int i = 0; i < 900; ++i) log_->Line(text);
  EXPECT_EQ(log_->MemoryText().size(), TransferLog::kMemoryLimit);
  log_->Line("late");
  EXPECT_EQ(log_->MemoryText().size(), TransferLog::kMemoryLimit);
}

TEST_F(TransferLogTest, DumpWritesVersionLineProcessSectionAndBufferOnce) {
  log_->Line("before");
  log_->Dump();
  // Dump's order: the version line written raw, then the heading and each process line through
  // WriteFileLineLocked, then the whole memory buffer as one write.
  const std::vector<std::string> expected = {
      kVersionLine,
      FileLine("\r\n\r\nPROCESS INFO\r\n============"),
      FileLine("relay.exe"),
      FileLine("    5.01            c:\\x.dll"),
      std::string(kHeader) + "10:11:12 before\r\n",
  };
  EXPECT_EQ(file_.Writes(), expected);
  EXPECT_TRUE(log_->FileMode());

  log_->Line("after");
  log_->Dump();  // the file is open: nothing more
  // Only the "after" line is added, and the file was opened once.
  EXPECT_EQ(file_.Writes().size(), expected.size() + 1);
  EXPECT_EQ(file_.Writes().back(), FileLine("after"));
  EXPECT_EQ(file_.opens, 1);
}

TEST_F(TransferLogTest, FileModeWithoutDumpOpensOnTheNextLineAndLeavesTheBuffer) {
  log_->Line("in memory");
  // StartFileMode only sets the flag; the file is opened by the next Line.
  log_->StartFileMode();
  EXPECT_TRUE(file_.Writes().empty());
  log_->Line("first");
  const std::vector<std::string> writes = file_.Writes();
  // Version line, heading, two process lines and the line itself; the earlier memory buffer is
  // never written.
  ASSERT_EQ(writes.size(), 5u);
  EXPECT_EQ(writes[0], kVersionLine);
  EXPECT_EQ(writes[4], FileLine("first"));
  for (const std::string& w : writes) EXPECT_EQ(w.find("in memory"), std::string::npos);
}

TEST_F(TransferLogTest, FileModeEndsOnceItsTextsExceedTheLimit) {
  log_->StartFileMode();
  const std::string text(100'000, 'y');
  // Only the texts' lengths count toward the limit, not the date prefix or the line breaks.
  for (int i = 0; i < 8; ++i) log_->Line(text);
  EXPECT_TRUE(log_->FileMode());  // exactly 800,000: not yet over
  log_->Line("z");
  EXPECT_FALSE(log_->FileMode());
  // The line that crosses the limit is still written to the file; only later lines go to memory.
  EXPECT_EQ(file_.Writes().back(), FileLine("z"));
  log_->Line("back in memory");
  EXPECT_NE(log_->MemoryText().find("10:11:12 back in memory\r\n"), std::string::npos);
  // file_open_ stays set, so the file is not opened a second time.
  EXPECT_EQ(file_.opens, 1);
}

TEST_F(TransferLogTest, AFileThatCannotBeOpenedKeepsLinesInMemory) {
  file_.can_open = false;
  log_->Line("kept");
  // Dump returns when the open fails, and Line turns file mode back off after a failed open, so
  // every line stays in memory.
  log_->Dump();
  EXPECT_FALSE(log_->FileMode());
  log_->StartFileMode();
  log_->Line("still kept");
  EXPECT_FALSE(log_->FileMode());
  EXPECT_TRUE(file_.Writes().empty());
  EXPECT_NE(log_->MemoryText().find("still kept"), std::string::npos);
}

// "secret" in hex, as a log line would show it.
constexpr char kSecretHex[] = "73 65 63 72 65 74";

TEST(LoggableRequestTest, PasswordsOfJoinCreationAndSetPasswordAreMasked) {
  JoinRequest join;
  join.session_number = 12345;
  join.password = "secret";
  join.alias = "alias";
  SetPasswordRequest set;
  set.identity = {12345, 6, 1};
  set.password = "secret";
  const struct {
    const char* name;
    Bytes request;
    std::size_t masked_from;
  } cases[] = {
      {"join", BuildJoinRequest(join), 12},
      {"create", BuildCreateRequest(join), 12},
      {"set password", BuildSetPasswordRequest(set), 16},
  };
  // masked_from is where each 32-byte password field begins: 12 for join and creation, 16 for set
  // password.
  for (const auto& c : cases) {
    const std::string text = LoggableRequest(c.request);
    EXPECT_EQ(text.find(kSecretHex), std::string::npos) << c.name;
    const std::string prefix = std::to_string(c.request.size()) + " bytes: ";
    ASSERT_EQ(text.substr(0, prefix.size()), prefix) << c.name;
    // Every byte is "XX " wide; the 32 masked ones read "**".
    const std::size_t at = prefix.size() + 3 * c.masked_from;
    std::string masked;
    for (int i = 0; i < 32; ++i) masked += i == 0 ? "**" : " **";
    EXPECT_EQ(text.substr(at, masked.size()), masked) << c.name;
    // The byte after the field is shown again, so the mask is exactly 32 bytes wide.
    EXPECT_NE(text.substr(at + masked.size(), 3), " **") << c.name;
  }
  // Fields outside the masks, such as the alias, still appear in hex.
  EXPECT_NE(LoggableRequest(BuildJoinRequest(join)).find("61 6C 69 61 73"), std::string::npos);  // the alias
}

TEST(LoggableRequestTest, ACodedSetPasswordRequestIsLoggedAsItsCiphertext) {
  PayloadCodec codec;
  codec.SetSessionKey({1, 2, 3});
  const std::optional<RelayRequest> coded = EncodeRequest(codec, BuildSetPasswordRequest({{1, 0, 1}, "secret"}), 72);
  ASSERT_TRUE(coded && coded->coded);
  // SecretRanges sees code -15, not 15, so only the token range applies.
  const std::string text = LoggableRequest(coded->bytes);
  EXPECT_EQ(text.find(kSecretHex), std::string::npos);
  EXPECT_EQ(text.find(" bytes: F1 FF"), 2u);  // -15
  // Only the clear header's token is masked; the rest is ciphertext.
  const std::string prefix = std::to_string(coded->bytes.size()) + " bytes: ";
  // The token takes bytes 8..11, so the first "**" stands at byte 8 and the last at byte 11, three
  // characters per byte.
  EXPECT_EQ(text.find("**"), prefix.size() + 3 * 8);
  EXPECT_EQ(text.rfind("**"), prefix.size() + 3 * 11);
}

// The hex a log line shows for a 32-bit value.
std::string HexOf(std::uint32_t value) {
  Bytes bytes(4);
  // Stored little-endian, so 0x5A6B7C8D shows as "8D 7C 6B 5A".
  StoreLe32(bytes.data(), value);
  return LoggableBytes(bytes);
}

TEST(LoggableRequestTest, TokensAndTheJoinsPublicKeyAreMasked) {
  constexpr std::uint32_t kToken = 0x5A6B7C8D;
  JoinRequest join;
  join.session_number = 12345;
  join.ipv4 = 0x0100007F;
  join.password = "secret";
  join.key = {65537.0, 3233.0};
  const Bytes join_request = BuildJoinRequest(join);
  // Bytes 76..91, where SecretRanges masks the join's public key; their hex must not appear in any
  // case.
  const Bytes key_bytes(join_request.begin() + 76, join_request.begin() + 92);
  const struct {
    const char* name;
    Bytes request;
  } cases[] = {
      {"event wait", BuildHeaderRequest(SessionOp::kWaitEvent, {12345, kToken, 3})},
      {"keep-alive", BuildHeaderRequest(SessionOp::kKeepAlive, {12345, kToken, 3})},
      {"alias and role", BuildAliasRoleRequest({{12345, kToken, 3}, "alias", true, 0})},
      {"set password", BuildSetPasswordRequest({{12345, kToken, 3}, "secret"})},
      {"join", BuildJoinRequest(join)},
  };
  for (const auto& c : cases) {
    const std::string text = LoggableRequest(c.request);
    EXPECT_EQ(text.find(HexOf(kToken)), std::string::npos) << c.name;
    EXPECT_EQ(text.find(LoggableBytes(key_bytes)), std::string::npos) << c.name;
    EXPECT_EQ(text.find(kSecretHex), std::string::npos) << c.name;
    // The session number lies outside every masked range and must stay readable.
    EXPECT_NE(text.find(HexOf(12345)), std::string::npos) << c.name;  // the session number stays
  }
}

TEST(LoggableAnswerTest, ShowsTheHeaderOnlyWhereverTheChunkStarts) {
  JoinAnswer join;
  join.header.success = true;
  join.second_number = 0x5A6B7C8D;
  join.participant_id = 2;
  join.encrypted_key = Bytes(128, 0xE7);
  const Bytes answer = BuildJoinAnswer(join);
  // 72 header bytes plus 148 data bytes.
  ASSERT_EQ(answer.size(), 220u);
  const struct {
    std::size_t from, to;
    std::size_t shown;
  } chunks[] = {{0, 220, 72}, {0, 50, 50}, {50, 100, 22}, {100, 220, 0}};
  for (const auto& c : chunks) {
    const ByteView chunk = ByteView(answer).subspan(c.from, c.to - c.from);
    const std::string text = LoggableAnswer(chunk, c.from);
    EXPECT_EQ(text.find("8D 7C 6B 5A"), std::string::npos) << c.from;
    EXPECT_EQ(text.find("E7"), std::string::npos) << c.from;
    // n shown bytes take 3n - 1 characters: two hex digits each, with one space between.
    EXPECT_EQ(text.substr(0, c.shown * 3 - (c.shown ? 1 : 0)), LoggableBytes(chunk.first(c.shown))) << c.from;
    const std::size_t hidden = chunk.size() - c.shown;
    if (hidden > 0) {
      EXPECT_NE(text.find("(" + std::to_string(hidden) + " data bytes not shown)"), std::string::npos);
    }
  }
}

TEST(LoggableBytesTest, ShowsHexUpToTheLimit) {
  const Bytes bytes = {0x00, 0x1F, 0xA0, 0xFF, 0x10};
  EXPECT_EQ(LoggableBytes(bytes), "00 1F A0 FF 10");
  // Past the limit, " ..." stands for the rest.
  EXPECT_EQ(LoggableBytes(bytes, 2), "00 1F ...");
  EXPECT_EQ(LoggableBytes({}), "");
}

TEST(ModuleVersionTextTest, Formats) {
  const struct {
    std::uint32_t most, least;
    const char* text;
  } cases[] = {
      {5u << 16 | 1, 2600u << 16 | 0, "5.01.2600.0"},
      {5u << 16 | 1, 0, "5.01"},
      {10u << 16 | 0, 19041u << 16 | 1, "10.00.19041.1"},
      {1u << 16 | 123, 3u << 16 | 4, "1.123.03.4"},
  };
  for (const auto& c : cases) EXPECT_EQ(ModuleVersionText(c.most, c.least), c.text);
}

}  // namespace
}  // namespace orv
