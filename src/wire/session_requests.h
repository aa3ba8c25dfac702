#pragma once
// Layouts of the request channel between a participant and the relay: the
// 16-byte request header, the 72-byte answer header, every operation's
// request and answer body, and the participant records of the two lists.
// Both ends use these: the client builds requests and parses answers, the
// relay parses requests and builds answers. Each layout is described once
// (session_requests.cpp, base/byte_layout.h) and both directions come from
// that description, so every builder produces the exact wire size and every
// parser checks the length first and refuses short input.
// Plain functions without state; callable from any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_io.h"
#include "wire/request_coding.h"  // kRequestHeaderSize

namespace orv {

// Operation codes of the request channel. Coded requests carry the negated
// code (request_coding.h). kCreate is the relay's own: a master participant
// opens a new session with it; the client never sends it and never codes it.
enum class SessionOp : std::int16_t {
  kPrepare = 0,
  kCreate = 1,
  kJoin = 2,
  kWaitEvent = 3,
  kClientList = 4,
  kDisconnect = 5,
  kLeave = 6,
  kSendFrames = 7,
  kReadFrames = 8,
  kKeepAlive = 9,
  kQueryUpdate = 10,
  kReportAliasAndRole = 11,
  kParticipantList = 12,
  kReadServerValue = 13,
  kSetPassword = 15,
  kFileBoardUpload = 16,
  kFileBoardDownload = 17,
  kFileBoardList = 18,
  kFileBoardRemove = 19,
  kReportInfo = 45,
};

inline constexpr std::size_t kCodeWordSize = 4;  // the operation and a zero word
inline constexpr std::size_t kAnswerHeaderSize = 72;
inline constexpr std::size_t kErrorTextSize = 64;
inline constexpr std::size_t kPrepareRequestSize = 4;
inline constexpr std::size_t kJoinRequestSize = 92;
inline constexpr std::size_t kJoinAnswerSize = 220;
inline constexpr std::size_t kEncryptedKeyFieldSize = 128;
inline constexpr std::size_t kPublicKeyFieldSize = 16;
inline constexpr std::size_t kShortTextSize = 32;  // password, alias, event text, key, value
inline constexpr std::size_t kEventAnswerSize = 108;
inline constexpr std::size_t kMaxListRecords = 16;
inline constexpr std::size_t kClientRecordSize = 76;
inline constexpr std::size_t kClientListAnswerSize = 1292;
inline constexpr std::size_t kParticipantRecordSize = 100;
inline constexpr std::size_t kParticipantListAnswerSize = 1676;
inline constexpr std::size_t kVersionRequestSize = 8;
inline constexpr std::size_t kTextAnswerSize = 104;  // version and server value answers
inline constexpr std::size_t kAliasRoleRequestSize = 56;
inline constexpr std::size_t kServerValueRequestSize = 48;
inline constexpr std::size_t kSetPasswordRequestSize = 48;
inline constexpr std::size_t kReportInfoRequestSize = 170;
inline constexpr std::size_t kInfoTextSize = 150;
inline constexpr std::size_t kSendFramesHeaderSize = 20;
inline constexpr std::size_t kBoardNameSize = 64;
inline constexpr std::size_t kBoardPieceMax = 7000;
inline constexpr std::size_t kBoardUploadRequestSize = 92;
inline constexpr std::size_t kBoardDownloadRequestSize = 84;
inline constexpr std::size_t kBoardDownloadAnswerSize = 7084;
inline constexpr std::size_t kBoardListAnswerSize = 7072;
inline constexpr std::size_t kBoardListTextMax = 7000;  // including its zero terminator
inline constexpr std::size_t kBoardRemoveRequestSize = 80;

// Where the fields sit that the relay reads before a request is whole: the
// session number after the code word, and the lengths that size the two
// requests with a body.
inline constexpr std::size_t kRequestSessionOffset = kCodeWordSize;
inline constexpr std::size_t kSendFramesLengthOffset = kRequestHeaderSize;
inline constexpr std::size_t kBoardUploadLengthOffset = kRequestHeaderSize + kBoardNameSize + 8;  // after total, offset

// Who a request speaks for. The second number is assigned by the join.
struct SessionIdentity {
  std::uint32_t session_number = 0;
  std::uint32_t second_number = 0;
  std::uint32_t participant_id = 0;
};

struct RequestHeader {
  std::int16_t op = 0;
  std::uint16_t word2 = 0;  // zero, or the total length of a coded request
  SessionIdentity identity;
};

struct AnswerHeader {
  bool success = false;
  std::string error;  // set when success is false
};

// The public part of the joiner's key pair (key_exchange.h).
struct PublicKey {
  double e = 0;
  double n = 0;
};

// The key's 16 bytes as the join request carries them.
Bytes PublicKeyBytes(const PublicKey& key);
[[nodiscard]] bool ParsePublicKey(ByteView bytes, PublicKey& out);

// Join (kJoin) and the relay's session creation (kCreate) share
// this layout; for a creation, session_number 0 lets the relay choose.
struct JoinRequest {
  std::uint32_t session_number = 0;
  std::uint32_t ipv4 = 0;
  std::string password;
  std::string alias;
  PublicKey key;
};

struct JoinAnswer {
  AnswerHeader header;
  std::uint32_t second_number = 0;
  std::uint32_t participant_id = 0;
  std::uint32_t third_value = 0;  // the relay puts the session number here
  Bytes encrypted_key;            // at most kEncryptedKeyFieldSize bytes
};

struct EventAnswer {
  AnswerHeader header;
  std::int32_t kind = 0;
  std::string text;
};

struct ClientRecord {
  std::int32_t id = 0;
  std::string name;
};

inline constexpr std::int32_t kDirectionViewing = 1;  // a participant record's direction

struct ParticipantRecord {
  std::int32_t id = 0;
  std::string name;
  std::int32_t direction = 0;   // 1 = viewing; anything else = showing
  std::int32_t controller = 0;  // -1 = everyone
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
  bool master = false;  // holds the master right, as the relay knows it (+84, a field left free)
};

// `count` is the count field as sent; `records` holds at most 16 of them.
struct ClientList {
  AnswerHeader header;
  std::int32_t count = 0;
  std::vector<ClientRecord> records;
};

struct ParticipantList {
  AnswerHeader header;
  std::int32_t count = 0;
  std::vector<ParticipantRecord> records;
};

struct TextAnswer {  // kQueryUpdate and kReadServerValue
  AnswerHeader header;
  std::string text;
};

struct AliasRoleRequest {
  SessionIdentity identity;
  std::string alias;
  bool not_showing = false;  // the local role is not 1
  std::int32_t allowed_controller = 0;
};

struct ServerValueRequest {
  SessionIdentity identity;
  std::string key;
};

struct SetPasswordRequest {
  SessionIdentity identity;
  std::string password;
};

struct ReportInfoRequest {
  SessionIdentity identity;
  std::int32_t item = 0;
  std::string text;
};

struct SendFramesHeader {
  SessionIdentity identity;
  std::int32_t length = 0;  // bytes of frames after the 20-byte header
};

struct BoardUploadRequest {
  SessionIdentity identity;
  std::string name;
  std::int32_t total = 0;
  std::int32_t offset = 0;
  std::int32_t piece_length = 0;  // the piece follows as the extra body
};

struct BoardDownloadRequest {
  SessionIdentity identity;
  std::string name;
  std::int32_t offset = 0;
};

struct BoardDownloadAnswer {
  AnswerHeader header;
  std::int32_t total = 0;
  Bytes piece;
};

struct BoardListAnswer {
  AnswerHeader header;
  std::string listing;
};

struct BoardRemoveRequest {
  SessionIdentity identity;
  std::string name;
};

// --- sizes ---------------------------------------------------------------

// Exact plain request size of an operation whose size is fixed, or 0 (the
// send-frames and upload requests carry a body; unknown codes have none).
std::size_t FixedRequestSize(SessionOp op);
// Exact plain answer size of an operation, or 0 when it has no sized answer
// (the frame stream, the send-frames reply, unknown codes).
std::size_t AnswerSize(SessionOp op);
// True for the codes the request coding never codes.
bool NeverCoded(std::int16_t op);

// --- client side: builders -------------------------------------------------

Bytes BuildPrepareRequest();
Bytes BuildJoinRequest(const JoinRequest& request);
Bytes BuildCreateRequest(const JoinRequest& request);
// The header-only requests: 3, 4, 5, 6, 8, 9, 12 and 18.
Bytes BuildHeaderRequest(SessionOp op, const SessionIdentity& identity);
Bytes BuildVersionRequest(std::uint32_t session_number);
Bytes BuildAliasRoleRequest(const AliasRoleRequest& request);
Bytes BuildServerValueRequest(const ServerValueRequest& request);
Bytes BuildSetPasswordRequest(const SetPasswordRequest& request);
Bytes BuildReportInfoRequest(const ReportInfoRequest& request);
Bytes BuildSendFramesHeader(const SendFramesHeader& header);
Bytes BuildBoardUploadRequest(const BoardUploadRequest& request);
Bytes BuildBoardDownloadRequest(const BoardDownloadRequest& request);
Bytes BuildBoardRemoveRequest(const BoardRemoveRequest& request);

// --- client side: answer parsers (false on short input) ---------------------

[[nodiscard]] bool ParseAnswerHeader(ByteView answer, AnswerHeader& out);
[[nodiscard]] bool ParseJoinAnswer(ByteView answer, JoinAnswer& out);
[[nodiscard]] bool ParseEventAnswer(ByteView answer, EventAnswer& out);
[[nodiscard]] bool ParseClientList(ByteView answer, ClientList& out);
[[nodiscard]] bool ParseParticipantList(ByteView answer, ParticipantList& out);
[[nodiscard]] bool ParseTextAnswer(ByteView answer, TextAnswer& out);
[[nodiscard]] bool ParseBoardDownloadAnswer(ByteView answer, BoardDownloadAnswer& out);
[[nodiscard]] bool ParseBoardListAnswer(ByteView answer, BoardListAnswer& out);

// --- relay side: request parsers (false on short input) ---------------------

[[nodiscard]] bool ParseRequestHeader(ByteView request, RequestHeader& out);
// kCreate and kJoin.
[[nodiscard]] bool ParseJoinRequest(ByteView request, JoinRequest& out);
[[nodiscard]] bool ParseVersionRequest(ByteView request, std::uint32_t& session_number);
[[nodiscard]] bool ParseAliasRoleRequest(ByteView request, AliasRoleRequest& out);
[[nodiscard]] bool ParseServerValueRequest(ByteView request, ServerValueRequest& out);
[[nodiscard]] bool ParseSetPasswordRequest(ByteView request, SetPasswordRequest& out);
[[nodiscard]] bool ParseReportInfoRequest(ByteView request, ReportInfoRequest& out);
[[nodiscard]] bool ParseSendFramesHeader(ByteView request, SendFramesHeader& out);
[[nodiscard]] bool ParseBoardUploadRequest(ByteView request, BoardUploadRequest& out);
[[nodiscard]] bool ParseBoardDownloadRequest(ByteView request, BoardDownloadRequest& out);
[[nodiscard]] bool ParseBoardRemoveRequest(ByteView request, BoardRemoveRequest& out);

// --- relay side: answer builders (always the exact answer size) -------------

// An answer of `size` bytes: the header with the flag and text, zeros after.
Bytes BuildAnswer(std::size_t size, bool success, std::string_view error = {});
// The failure answer of an operation, at that operation's answer size.
Bytes BuildFailureAnswer(SessionOp op, std::string_view error);
Bytes BuildJoinAnswer(const JoinAnswer& answer);
Bytes BuildEventAnswer(std::int32_t kind, std::string_view text);
Bytes BuildClientListAnswer(const std::vector<ClientRecord>& records);
Bytes BuildParticipantListAnswer(const std::vector<ParticipantRecord>& records);
Bytes BuildTextAnswer(std::string_view text);
Bytes BuildBoardDownloadAnswer(std::int32_t total, ByteView piece);
Bytes BuildBoardListAnswer(std::string_view listing);

}  // namespace orv
