/*
 * Pins the wire layouts of session_requests from several sides: the exact size of every builder's
 * output, all non-zero bytes of every layout, round trips through the parsers, field offsets read
 * directly, and refusal of input that is one byte short or carries a length above its field. Runs
 * condenses a layout into its non-zero byte runs, so each expected layout fits in one string. The
 * operation tables get spot checks at the end.
 */
#include "wire/session_requests.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

// 12345 is 0x3039, so it appears as 39 30 at offset 4. 0xA1B2C3D4 and 7 fill offsets 8 to 12 with
// no zero between them, which Runs shows as the single run 8:d4c3b2a107.
const SessionIdentity kId{12345, 0xA1B2C3D4u, 7};

// Drops the last `drop` bytes; drop must not exceed the size. Used to check that parsers refuse a
// layout one byte short.
ByteView Cut(const Bytes& b, std::size_t drop) { return ByteView(b).first(b.size() - drop); }

// Default-built inputs give every fixed size. The two failure answers show that BuildFailureAnswer
// follows AnswerSize: 220 for kJoin and the bare 72-byte header for kKeepAlive.
TEST(SessionRequestsTest, BuildersProduceExactWireSizes) {
  struct Case {
    Bytes bytes;
    std::size_t size;
  };
  const Case cases[] = {
      {BuildPrepareRequest(), 4},
      {BuildJoinRequest({}), 92},
      {BuildCreateRequest({}), 92},
      {BuildHeaderRequest(SessionOp::kWaitEvent, kId), 16},
      {BuildVersionRequest(1), 8},
      {BuildAliasRoleRequest({}), 56},
      {BuildServerValueRequest({}), 48},
      {BuildSetPasswordRequest({}), 48},
      {BuildReportInfoRequest({}), 170},
      {BuildSendFramesHeader({}), 20},
      {BuildBoardUploadRequest({}), 92},
      {BuildBoardDownloadRequest({}), 84},
      {BuildBoardRemoveRequest({}), 80},
      {BuildJoinAnswer({}), 220},
      {BuildEventAnswer(1, "x"), 108},
      {BuildClientListAnswer({}), 1292},
      {BuildParticipantListAnswer({}), 1676},
      {BuildTextAnswer("2.34"), 104},
      {BuildBoardDownloadAnswer(0, {}), 7084},
      {BuildBoardListAnswer(""), 7072},
      {BuildFailureAnswer(SessionOp::kJoin, "bad password"), 220},
      {BuildFailureAnswer(SessionOp::kKeepAlive, "x"), 72},
  };
  for (const Case& c : cases) EXPECT_EQ(c.bytes.size(), c.size);
}

// The non-zero runs of a layout as "offset:hex" words, so that a whole
// answer of thousands of mostly zero bytes is pinned in one line.
std::string Runs(const Bytes& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // A zero byte ends a run, so a field with an inner zero splits. In the join request, 0x0100007F
  // at offset 8 shows as 8:7f, and its top byte 01 joins the password's bytes at 12 in the run
  // 11:017077.
  for (std::size_t i = 0; i < bytes.size();) {
    if (bytes[i] == 0) {
      ++i;
      continue;
    }
    if (!out.empty()) out += ' ';
    // The offset is written in decimal and the bytes in hex, two digits each.
    out += std::to_string(i) + ':';
    for (; i < bytes.size() && bytes[i] != 0; ++i) {
      out += kHex[bytes[i] >> 4];
      out += kHex[bytes[i] & 15];
    }
  }
  return out;
}

// The key's doubles leave only their top two bytes non-zero, at 82 and 90. The join answer drops
// its "ignored" error because it succeeds, and the failure answer's flag word stays zero, so only
// its text at 8 shows.
TEST(SessionRequestsTest, EveryLayoutKeepsItsBytes) {
  const struct {
    const char* what;
    Bytes bytes;
    std::size_t size;
    const char* runs;
  } cases[] = {
      {"prepare", BuildPrepareRequest(), 4, ""},
      {"join", BuildJoinRequest({54321, 0x0100007F, "pw", "alias", {3.0, 5.0}}), 92,
       "0:02 4:31d4 8:7f 11:017077 44:616c696173 82:0840 90:1440"},
      {"create", BuildCreateRequest({0, 0x0100007F, "pw", "alias", {3.0, 5.0}}), 92,
       "0:01 8:7f 11:017077 44:616c696173 82:0840 90:1440"},
      {"wait event", BuildHeaderRequest(SessionOp::kWaitEvent, kId), 16, "0:03 4:3930 8:d4c3b2a107"},
      {"version", BuildVersionRequest(0x01020304), 8, "0:0a 4:04030201"},
      {"alias and role", BuildAliasRoleRequest({kId, "Eve", true, -1}), 56,
       "0:0b 4:3930 8:d4c3b2a107 16:457665 48:01 52:ffffffff"},
      {"server value", BuildServerValueRequest({kId, "key"}), 48, "0:0d 4:3930 8:d4c3b2a107 16:6b6579"},
      {"set password", BuildSetPasswordRequest({kId, "pw"}), 48, "0:0f 4:3930 8:d4c3b2a107 16:7077"},
      {"report info", BuildReportInfoRequest({kId, 3, "info"}), 170, "0:2d 4:3930 8:d4c3b2a107 16:03 20:696e666f"},
      {"send frames", BuildSendFramesHeader({kId, 1234}), 20, "0:07 4:3930 8:d4c3b2a107 16:d204"},
      {"board upload", BuildBoardUploadRequest({kId, "a.txt", 14000, 7000, 100}), 92,
       "0:10 4:3930 8:d4c3b2a107 16:612e747874 80:b036 84:581b 88:64"},
      {"board download", BuildBoardDownloadRequest({kId, "a.txt", 7000}), 84,
       "0:11 4:3930 8:d4c3b2a107 16:612e747874 80:581b"},
      {"board remove", BuildBoardRemoveRequest({kId, "a.txt"}), 80, "0:13 4:3930 8:d4c3b2a107 16:612e747874"},
      {"join answer", BuildJoinAnswer({{true, "ignored"}, 77, 3, 54321, {1, 2, 3}}), 220,
       "4:ffffffff 72:4d 76:03 80:31d4 88:010203 216:03"},
      {"event answer", BuildEventAnswer(5, "board"), 108, "4:ffffffff 72:05 76:626f617264"},
      {"client list", BuildClientListAnswer({{1, "a"}, {2, "b"}}), 1292, "4:ffffffff 72:02 76:01 112:61 152:02 188:62"},
      {"participant list", BuildParticipantListAnswer({{5, "Al", 1, -1, 13, 45, 59}}), 1676,
       "4:ffffffff 72:01 76:05 112:416c 152:01 156:ffffffff 168:0d 170:2d 172:3b"},
      {"text answer", BuildTextAnswer("2.34"), 104, "4:ffffffff 72:322e3334"},
      {"board download answer", BuildBoardDownloadAnswer(500, Bytes{9, 9, 9}), 7084,
       "4:ffffffff 72:f401 80:03 84:090909"},
      {"board list answer", BuildBoardListAnswer("a:1;"), 7072, "4:ffffffff 72:613a313b"},
      {"failure answer", BuildFailureAnswer(SessionOp::kJoin, "bad"), 220, "8:626164"},
      {"success answer", BuildAnswer(80, true, "ignored"), 80, "4:ffffffff"},
  };
  // The size is checked apart from the runs because trailing zeros never show in a Runs string.
  for (const auto& c : cases) {
    EXPECT_EQ(c.bytes.size(), c.size) << c.what;
    EXPECT_EQ(Runs(c.bytes), c.runs) << c.what;
  }
}

TEST(SessionRequestsTest, HeaderIsLittleEndianWithZeroWord) {
  const Bytes b = BuildHeaderRequest(SessionOp::kKeepAlive, kId);
  // All 16 bytes: code 9 little-endian, the zero word at 2, then the three identity words.
  const Bytes want = {9, 0, 0, 0, 0x39, 0x30, 0, 0, 0xD4, 0xC3, 0xB2, 0xA1, 7, 0, 0, 0};
  EXPECT_EQ(b, want);
  RequestHeader h;
  ASSERT_TRUE(ParseRequestHeader(b, h));
  EXPECT_EQ(h.op, 9);
  EXPECT_EQ(h.identity.second_number, kId.second_number);
  EXPECT_FALSE(ParseRequestHeader(Cut(b, 1), h));
}

TEST(SessionRequestsTest, JoinRequestRoundTripsAndCutsLongTexts) {
  JoinRequest in{54321, 0x0100007F, "secret", std::string(40, 'a'), {12345677.0, 98765431.0}};
  const Bytes b = BuildJoinRequest(in);
  EXPECT_EQ(b[0], 2);
  JoinRequest out;
  ASSERT_TRUE(ParseJoinRequest(b, out));
  EXPECT_EQ(out.session_number, 54321u);
  EXPECT_EQ(out.ipv4, 0x0100007Fu);
  EXPECT_EQ(out.password, "secret");
  // The 40-character alias comes back as 31 characters, the 32-byte field less its terminator.
  EXPECT_EQ(out.alias, std::string(31, 'a'));
  EXPECT_EQ(out.key.e, 12345677.0);
  EXPECT_EQ(out.key.n, 98765431.0);
  EXPECT_FALSE(ParseJoinRequest(Cut(b, 1), out));
  // Create differs from join only in its code byte.
  EXPECT_EQ(BuildCreateRequest(in)[0], 1);
}

TEST(SessionRequestsTest, JoinAnswerCarriesKeyWithItsLength) {
  JoinAnswer in;
  in.header.success = true;
  in.second_number = 77;
  in.participant_id = 3;
  in.third_value = 54321;
  // A 64-byte key travels in the 128-byte field, with its length word at 216.
  in.encrypted_key = Bytes(64, 0x42);
  const Bytes b = BuildJoinAnswer(in);
  JoinAnswer out;
  ASSERT_TRUE(ParseJoinAnswer(b, out));
  EXPECT_TRUE(out.header.success);
  EXPECT_EQ(out.second_number, 77u);
  EXPECT_EQ(out.participant_id, 3u);
  EXPECT_EQ(out.third_value, 54321u);
  EXPECT_EQ(out.encrypted_key, in.encrypted_key);
  EXPECT_FALSE(ParseJoinAnswer(Cut(b, 1), out));

  // Patching the length word alone is enough for the parser to refuse the whole answer.
  Bytes bad = b;
  StoreLe32(bad.data() + 216, 129);  // longer than its field
  EXPECT_FALSE(ParseJoinAnswer(bad, out));
}

TEST(SessionRequestsTest, FailureAnswerCarriesErrorText) {
  // The failure answer for kJoin has the full join-answer size, so ParseJoinAnswer accepts it. Its
  // key length word is zero, which gives an empty key.
  const Bytes b = BuildFailureAnswer(SessionOp::kJoin, "invalid session id");
  JoinAnswer out;
  ASSERT_TRUE(ParseJoinAnswer(b, out));
  EXPECT_FALSE(out.header.success);
  EXPECT_EQ(out.header.error, "invalid session id");
  EXPECT_TRUE(out.encrypted_key.empty());
  AnswerHeader ok;
  // A success header drops any error text passed in.
  ASSERT_TRUE(ParseAnswerHeader(BuildAnswer(72, true, "ignored"), ok));
  EXPECT_TRUE(ok.success);
  EXPECT_EQ(ok.error, "");
}

TEST(SessionRequestsTest, ParticipantRecordsSitAtTheirOffsets) {
  ParticipantRecord p{5, "Alice", 1, -1, 13, 45, 59, true};
  const Bytes b = BuildParticipantListAnswer({p, {6, "Bob", 0, 5, 1, 2, 3}});
  // The count word is at 72. r points at the first record, 76 bytes in, and the second record
  // starts at r + 100.
  EXPECT_EQ(LoadLe32(b.data() + 72), 2u);
  const std::uint8_t* r = b.data() + 76;
  EXPECT_EQ(LoadLe32(r), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 36)), "Alice");
  EXPECT_EQ(LoadLe32(r + 76), 1u);
  // Controller -1 is stored with all bits set.
  EXPECT_EQ(LoadLe32(r + 80), 0xFFFFFFFFu);
  EXPECT_EQ(LoadLe32(r + 84), 0xFFFFFFFFu);  // the relay's master mark
  // The second record is not master, so its flag word at r + 184 stays zero.
  EXPECT_EQ(LoadLe32(r + 100 + 84), 0u);
  EXPECT_EQ(LoadLe16(r + 92), 13);
  EXPECT_EQ(LoadLe16(r + 96), 59);
  ParticipantList out;
  ASSERT_TRUE(ParseParticipantList(b, out));
  ASSERT_EQ(out.records.size(), 2u);
  EXPECT_EQ(out.records[1].name, "Bob");
  EXPECT_EQ(out.records[1].controller, 5);
  EXPECT_TRUE(out.records[0].master);
  EXPECT_FALSE(out.records[1].master);
  EXPECT_FALSE(ParseParticipantList(Cut(b, 1), out));
}

TEST(SessionRequestsTest, ClientListKeepsAtMostSixteenRecords) {
  std::vector<ClientRecord> many;
  // Twenty records go in. The second record sits at 76 + 76 = 152, and only sixteen are written.
  for (int i = 1; i <= 20; ++i) many.push_back({i, "c" + std::to_string(i)});
  const Bytes b = BuildClientListAnswer(many);
  EXPECT_EQ(LoadLe32(b.data() + 76 + 76), 2u);  // second record's id
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 76 + 36)), "c1");
  ClientList out;
  ASSERT_TRUE(ParseClientList(b, out));
  EXPECT_EQ(out.count, 16);
  EXPECT_EQ(out.records.size(), 16u);
  EXPECT_FALSE(ParseClientList(Cut(b, 1), out));
  // A count never written by the builder, 1000, still yields exactly the sixteen slots the answer
  // has room for.
  Bytes lying = b;
  StoreLe32(lying.data() + 72, 1000);  // a count above 16 reads 16 records
  ASSERT_TRUE(ParseClientList(lying, out));
  EXPECT_EQ(out.records.size(), 16u);
}

// Each body is built and then parsed back. The alias flag, written as 1, reads back true, and the
// set-password case also checks refusal one byte short.
TEST(SessionRequestsTest, RequestBodiesRoundTrip) {
  AliasRoleRequest alias{kId, "Eve", true, 4};
  AliasRoleRequest alias_out;
  ASSERT_TRUE(ParseAliasRoleRequest(BuildAliasRoleRequest(alias), alias_out));
  EXPECT_EQ(alias_out.alias, "Eve");
  EXPECT_TRUE(alias_out.not_showing);
  EXPECT_EQ(alias_out.allowed_controller, 4);

  ReportInfoRequest info{kId, 3, "hello"};
  ReportInfoRequest info_out;
  ASSERT_TRUE(ParseReportInfoRequest(BuildReportInfoRequest(info), info_out));
  EXPECT_EQ(info_out.item, 3);
  EXPECT_EQ(info_out.text, "hello");

  BoardUploadRequest up{kId, "a.txt", 14000, 7000, 7000};
  BoardUploadRequest up_out;
  ASSERT_TRUE(ParseBoardUploadRequest(BuildBoardUploadRequest(up), up_out));
  EXPECT_EQ(up_out.name, "a.txt");
  EXPECT_EQ(up_out.offset, 7000);
  EXPECT_EQ(up_out.piece_length, 7000);

  SendFramesHeader send{kId, 1234};
  SendFramesHeader send_out;
  ASSERT_TRUE(ParseSendFramesHeader(BuildSendFramesHeader(send), send_out));
  EXPECT_EQ(send_out.length, 1234);
  EXPECT_EQ(send_out.identity.participant_id, 7u);

  SetPasswordRequest pw{kId, "pw"};
  SetPasswordRequest pw_out;
  ASSERT_TRUE(ParseSetPasswordRequest(BuildSetPasswordRequest(pw), pw_out));
  EXPECT_EQ(pw_out.password, "pw");
  EXPECT_FALSE(ParseSetPasswordRequest(Cut(BuildSetPasswordRequest(pw), 1), pw_out));
}

TEST(SessionRequestsTest, BoardAnswersRefuseLyingLengths) {
  // The piece length word sits at 80. 7001 is one past the 7000-byte field, and 0xFFFFFFFF is the
  // largest value the word holds; both are refused even though the answer keeps its full 7084
  // bytes.
  const Bytes piece(100, 9);
  Bytes b = BuildBoardDownloadAnswer(500, piece);
  BoardDownloadAnswer out;
  ASSERT_TRUE(ParseBoardDownloadAnswer(b, out));
  EXPECT_EQ(out.total, 500);
  EXPECT_EQ(out.piece, piece);
  StoreLe32(b.data() + 80, 7001);
  EXPECT_FALSE(ParseBoardDownloadAnswer(b, out));
  StoreLe32(b.data() + 80, 0xFFFFFFFFu);
  EXPECT_FALSE(ParseBoardDownloadAnswer(b, out));

  BoardListAnswer list;
  // The listing is compared only as bytes; its format means nothing to the layout.
  ASSERT_TRUE(ParseBoardListAnswer(BuildBoardListAnswer("a.txt:10;b.incomplete:5;"), list));
  EXPECT_EQ(list.listing, "a.txt:10;b.incomplete:5;");
  EXPECT_FALSE(ParseBoardListAnswer(Cut(BuildBoardListAnswer(""), 1), list));
}

TEST(SessionRequestsTest, EventAndTextAnswersRoundTrip) {
  EventAnswer ev;
  // Both answers round trip. An event answer one byte short is refused even with an empty text,
  // because the text field always takes its 32 bytes.
  ASSERT_TRUE(ParseEventAnswer(BuildEventAnswer(5, "board"), ev));
  EXPECT_TRUE(ev.header.success);
  EXPECT_EQ(ev.kind, 5);
  EXPECT_EQ(ev.text, "board");
  EXPECT_FALSE(ParseEventAnswer(Cut(BuildEventAnswer(5, ""), 1), ev));
  TextAnswer text;
  ASSERT_TRUE(ParseTextAnswer(BuildTextAnswer("2.34"), text));
  EXPECT_EQ(text.text, "2.34");
}

// Reads the fields the relay needs before a request is whole straight through the named offsets:
// 16 for the frames length, 16 + 64 + 8 = 88 for the upload's piece length, and 4 for the session
// number.
TEST(SessionRequestsTest, NamedOffsetsPointAtTheirFields) {
  const Bytes send = BuildSendFramesHeader({kId, 1234});
  EXPECT_EQ(LoadLe32(send.data() + kSendFramesLengthOffset), 1234u);
  const Bytes upload = BuildBoardUploadRequest({kId, "a.txt", 14000, 7000, 300});
  EXPECT_EQ(LoadLe32(upload.data() + kBoardUploadLengthOffset), 300u);
  const Bytes coded_later = BuildServerValueRequest({kId, "key"});
  EXPECT_EQ(LoadLe32(coded_later.data() + kRequestSessionOffset), kId.session_number);
}

// Each parser must accept the full builder output and refuse the same bytes one short. Captureless
// lambdas convert to the plain function pointer in the table.
TEST(SessionRequestsTest, EveryParserRefusesALayoutOneByteShort) {
  const struct {
    const char* what;
    Bytes bytes;
    bool (*parse)(ByteView);
  } cases[] = {
      {"header", BuildHeaderRequest(SessionOp::kLeave, kId),
       [](ByteView b) {
         RequestHeader o;
         return ParseRequestHeader(b, o);
       }},
      {"join", BuildJoinRequest({}),
       [](ByteView b) {
         JoinRequest o;
         return ParseJoinRequest(b, o);
       }},
      {"version", BuildVersionRequest(1),
       [](ByteView b) {
         std::uint32_t o;
         return ParseVersionRequest(b, o);
       }},
      {"alias", BuildAliasRoleRequest({}),
       [](ByteView b) {
         AliasRoleRequest o;
         return ParseAliasRoleRequest(b, o);
       }},
      {"server value", BuildServerValueRequest({}),
       [](ByteView b) {
         ServerValueRequest o;
         return ParseServerValueRequest(b, o);
       }},
      {"report info", BuildReportInfoRequest({}),
       [](ByteView b) {
         ReportInfoRequest o;
         return ParseReportInfoRequest(b, o);
       }},
      {"send frames", BuildSendFramesHeader({}),
       [](ByteView b) {
         SendFramesHeader o;
         return ParseSendFramesHeader(b, o);
       }},
      {"upload", BuildBoardUploadRequest({}),
       [](ByteView b) {
         BoardUploadRequest o;
         return ParseBoardUploadRequest(b, o);
       }},
      {"download", BuildBoardDownloadRequest({}),
       [](ByteView b) {
         BoardDownloadRequest o;
         return ParseBoardDownloadRequest(b, o);
       }},
      {"remove", BuildBoardRemoveRequest({}),
       [](ByteView b) {
         BoardRemoveRequest o;
         return ParseBoardRemoveRequest(b, o);
       }},
      {"answer header", BuildAnswer(72, true),
       [](ByteView b) {
         AnswerHeader o;
         return ParseAnswerHeader(b, o);
       }},
      {"text answer", BuildTextAnswer("x"),
       [](ByteView b) {
         TextAnswer o;
         return ParseTextAnswer(b, o);
       }},
      {"participants", BuildParticipantListAnswer({}),
       [](ByteView b) {
         ParticipantList o;
         return ParseParticipantList(b, o);
       }},
      {"download answer", BuildBoardDownloadAnswer(0, {}),
       [](ByteView b) {
         BoardDownloadAnswer o;
         return ParseBoardDownloadAnswer(b, o);
       }},
  };
  // The full bytes must parse, and one byte less must not.
  for (const auto& c : cases) {
    EXPECT_TRUE(c.parse(c.bytes)) << c.what;
    EXPECT_FALSE(c.parse(Cut(c.bytes, 1))) << c.what;
  }
}

// Spot checks of the three tables: codes 1 and 2 are never coded, 11 and 19 can be, send frames
// has no fixed size, report info's request is 170 bytes, read frames has no sized answer, and
// board download's answer is 7084 bytes.
TEST(SessionRequestsTest, OperationTables) {
  EXPECT_TRUE(NeverCoded(2));
  EXPECT_TRUE(NeverCoded(1));
  EXPECT_FALSE(NeverCoded(11));
  EXPECT_FALSE(NeverCoded(19));
  EXPECT_EQ(FixedRequestSize(SessionOp::kSendFrames), 0u);
  EXPECT_EQ(FixedRequestSize(SessionOp::kReportInfo), 170u);
  EXPECT_EQ(AnswerSize(SessionOp::kReadFrames), 0u);
  EXPECT_EQ(AnswerSize(SessionOp::kFileBoardDownload), 7084u);
}

}  // namespace
}  // namespace orv
