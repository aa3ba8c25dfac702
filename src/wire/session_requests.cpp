/*
 * Builds and parses every request and answer of the request channel from one field list per
 * layout, so the client and the relay get their bytes from the same description. A request builder
 * writes the operation as a 16-bit word, two zero bytes and then the body. The matching parser
 * skips those four bytes without checking them and reads the body, so the caller must pick the
 * parser by the code. Answer builders set the success flag, and each answer's field list fixes its
 * size. Three tables give, per operation, the plain request size, the answer size and whether the
 * code is ever coded.
 */
#include "wire/session_requests.h"

#include <algorithm>

#include "base/byte_layout.h"

// Each layout is described once, by its Fields list (base/byte_layout.h),
// and its builder and parser stand right after it; they only name the
// layout and, for a request, the operation code. A request is its code word
// (the operation and a zero word) followed by its body; an answer begins
// with the 72-byte answer header.

namespace orv {
namespace {

// Written for true by the answer header's success flag and the participant record's master flag;
// the alias request's flag writes 1 instead.
constexpr std::uint32_t kFlagTrue = 0xFFFFFFFFu;  // flags hold all bits set for true

// The prepare request has no body, so it is the four-byte code word alone.
struct NoBody {};
void Fields(auto&, LayoutOf<NoBody> auto&) {}

template <typename Body>
Bytes BuildRequest(SessionOp op, const Body& body) {
  Bytes out;
  LayoutWriter w(out);
  w.Field(static_cast<std::int16_t>(op));
  // Two zero bytes complete the code word; request coding later stores a coded request's total
  // length in this word.
  w.Pad(kCodeWordSize - sizeof(std::int16_t));
  w.Nest(body);
  return out;
}

// The code word chose the parser; the body follows it.
template <typename Body>
bool ParseRequest(ByteView request, Body& out) {
  // Refuses input shorter than the code word before slicing, because subspan past the end is
  // undefined; the body's own length check is ReadLayout's. The code itself is not compared, so
  // ParseJoinRequest reads kCreate and kJoin alike.
  return request.size() >= kCodeWordSize && ReadLayout(request.subspan(kCodeWordSize), out);
}

// Takes the answer by non-const reference because it sets the flag; the error text is then not
// written, so a success answer carries zeros after the flag word.
template <typename Answer>
Bytes SuccessAnswer(Answer& answer) {
  answer.header.success = true;
  return LayoutBytes(answer);
}

}  // namespace

// Sizes are plain, before any request coding. Each header-only operation is 16 bytes: the
// four-byte code word and the 12-byte identity.
std::size_t FixedRequestSize(SessionOp op) {
  switch (op) {
    case SessionOp::kPrepare:
      return kPrepareRequestSize;
    case SessionOp::kCreate:
    case SessionOp::kJoin:
      return kJoinRequestSize;
    case SessionOp::kWaitEvent:
    case SessionOp::kClientList:
    case SessionOp::kDisconnect:
    case SessionOp::kLeave:
    case SessionOp::kReadFrames:
    case SessionOp::kKeepAlive:
    case SessionOp::kParticipantList:
    case SessionOp::kFileBoardList:
      return kRequestHeaderSize;
    case SessionOp::kQueryUpdate:
      return kVersionRequestSize;
    case SessionOp::kReportAliasAndRole:
      return kAliasRoleRequestSize;
    case SessionOp::kReadServerValue:
      return kServerValueRequestSize;
    case SessionOp::kSetPassword:
      return kSetPasswordRequestSize;
    case SessionOp::kReportInfo:
      return kReportInfoRequestSize;
    case SessionOp::kFileBoardDownload:
      return kBoardDownloadRequestSize;
    case SessionOp::kFileBoardRemove:
      return kBoardRemoveRequestSize;
    case SessionOp::kSendFrames:
    case SessionOp::kFileBoardUpload:
      // These two carry a body whose length the relay reads from the header, at
      // kSendFramesLengthOffset or kBoardUploadLengthOffset, so no fixed size applies.
      return 0;
  }
  // Reached for codes outside the enum, which a value cast from the wire can hold; 0 then means no
  // fixed size.
  return 0;
}

// Each size matches its builder. For example, kJoinAnswerSize is 72 header + 12 for three numbers
// + 4 pad + 128 key field + 4 length = 220.
std::size_t AnswerSize(SessionOp op) {
  switch (op) {
    case SessionOp::kCreate:
    case SessionOp::kJoin:
      return kJoinAnswerSize;
    case SessionOp::kWaitEvent:
      return kEventAnswerSize;
    case SessionOp::kClientList:
      return kClientListAnswerSize;
    case SessionOp::kParticipantList:
      return kParticipantListAnswerSize;
    case SessionOp::kQueryUpdate:
    case SessionOp::kReadServerValue:
      return kTextAnswerSize;
    case SessionOp::kFileBoardDownload:
      return kBoardDownloadAnswerSize;
    case SessionOp::kFileBoardList:
      return kBoardListAnswerSize;
    case SessionOp::kPrepare:
    case SessionOp::kDisconnect:
    case SessionOp::kLeave:
    case SessionOp::kKeepAlive:
    case SessionOp::kReportAliasAndRole:
    case SessionOp::kSetPassword:
    case SessionOp::kFileBoardUpload:
    case SessionOp::kFileBoardRemove:
    case SessionOp::kReportInfo:
      return kAnswerHeaderSize;
    case SessionOp::kSendFrames:
    case SessionOp::kReadFrames:
      return 0;
  }
  // Codes outside the enum have no sized answer.
  return 0;
}

// Takes the raw 16-bit code rather than SessionOp, so codes without an enum value, such as 20 and
// 21, can be checked as well.
bool NeverCoded(std::int16_t op) {
  switch (op) {
    case 0:
    case 1:
    case 2:
    case 10:
    case 16:
    case 17:
    case 20:
    case 21:
      return true;
    default:
      return false;
  }
}

// --- requests: the client builds them, the relay parses them ----------------

Bytes BuildPrepareRequest() { return BuildRequest(SessionOp::kPrepare, NoBody{}); }

void Fields(auto& v, LayoutOf<SessionIdentity> auto& id) {
  v.Field(id.session_number);
  v.Field(id.second_number);
  v.Field(id.participant_id);
}

// Serves the header-only operations: 4 code bytes + 12 identity bytes = 16, which FixedRequestSize
// expects.
Bytes BuildHeaderRequest(SessionOp op, const SessionIdentity& identity) { return BuildRequest(op, identity); }

// The header as the relay reads it, code word included.
void Fields(auto& v, LayoutOf<RequestHeader> auto& h) {
  // Here the code word is part of the layout: op and word2 fill its four bytes, and the identity
  // follows at offset 4.
  v.Field(h.op);
  v.Field(h.word2);
  v.Nest(h.identity);
}

// Reads from the start of the request, not after the code word, so it also yields the code and the
// length word.
bool ParseRequestHeader(ByteView request, RequestHeader& out) { return ReadLayout(request, out); }

Bytes BuildVersionRequest(std::uint32_t session_number) {
  // The body is the bare session number, 4 + 4 = 8 bytes.
  return BuildRequest(SessionOp::kQueryUpdate, session_number);
}
bool ParseVersionRequest(ByteView request, std::uint32_t& session_number) {
  return ParseRequest(request, session_number);
}

void Fields(auto& v, LayoutOf<PublicKey> auto& key) {
  // Two 8-byte doubles, e then n, make the 16-byte key field.
  v.Field(key.e);
  v.Field(key.n);
}

Bytes PublicKeyBytes(const PublicKey& key) { return LayoutBytes(key); }
bool ParsePublicKey(ByteView bytes, PublicKey& out) { return ReadLayout(bytes, out); }

void Fields(auto& v, LayoutOf<JoinRequest> auto& r) {
  // Offsets are the session number at 4, ipv4 at 8, password at 12, alias at 44 and key at 76,
  // ending at 92. Each text takes its fixed 32 bytes whatever its length.
  v.Field(r.session_number);
  v.Field(r.ipv4);
  v.Text(r.password, kShortTextSize);
  v.Text(r.alias, kShortTextSize);
  v.Nest(r.key);
}

Bytes BuildJoinRequest(const JoinRequest& request) { return BuildRequest(SessionOp::kJoin, request); }
Bytes BuildCreateRequest(const JoinRequest& request) { return BuildRequest(SessionOp::kCreate, request); }
bool ParseJoinRequest(ByteView request, JoinRequest& out) { return ParseRequest(request, out); }

void Fields(auto& v, LayoutOf<AliasRoleRequest> auto& r) {
  v.Nest(r.identity);
  v.Text(r.alias, kShortTextSize);
  // This flag writes 1, not all bits, for true. The layout is identity at 4, alias at 16, flag
  // word at 48 and allowed controller at 52, 56 bytes in all.
  v.Flag(r.not_showing, 1);
  v.Field(r.allowed_controller);
}

Bytes BuildAliasRoleRequest(const AliasRoleRequest& request) {
  return BuildRequest(SessionOp::kReportAliasAndRole, request);
}
bool ParseAliasRoleRequest(ByteView request, AliasRoleRequest& out) { return ParseRequest(request, out); }

// Three requests are the identity and one text field.
void Fields(auto& v, LayoutOf<ServerValueRequest> auto& r) {
  // 4 + 12 + 32 = 48 bytes, for both the server value and set password requests.
  v.Nest(r.identity);
  v.Text(r.key, kShortTextSize);
}
void Fields(auto& v, LayoutOf<SetPasswordRequest> auto& r) {
  v.Nest(r.identity);
  v.Text(r.password, kShortTextSize);
}
void Fields(auto& v, LayoutOf<BoardRemoveRequest> auto& r) {
  v.Nest(r.identity);
  // The board name field is 64 bytes, so the removal request is 4 + 12 + 64 = 80.
  v.Text(r.name, kBoardNameSize);
}

Bytes BuildServerValueRequest(const ServerValueRequest& request) {
  return BuildRequest(SessionOp::kReadServerValue, request);
}
bool ParseServerValueRequest(ByteView request, ServerValueRequest& out) { return ParseRequest(request, out); }
Bytes BuildSetPasswordRequest(const SetPasswordRequest& request) {
  return BuildRequest(SessionOp::kSetPassword, request);
}
bool ParseSetPasswordRequest(ByteView request, SetPasswordRequest& out) { return ParseRequest(request, out); }
Bytes BuildBoardRemoveRequest(const BoardRemoveRequest& request) {
  return BuildRequest(SessionOp::kFileBoardRemove, request);
}
bool ParseBoardRemoveRequest(ByteView request, BoardRemoveRequest& out) { return ParseRequest(request, out); }

void Fields(auto& v, LayoutOf<ReportInfoRequest> auto& r) {
  // Item at 16 and a 150-byte text at 20 make 170 bytes.
  v.Nest(r.identity);
  v.Field(r.item);
  v.Text(r.text, kInfoTextSize);
}

Bytes BuildReportInfoRequest(const ReportInfoRequest& request) { return BuildRequest(SessionOp::kReportInfo, request); }
bool ParseReportInfoRequest(ByteView request, ReportInfoRequest& out) { return ParseRequest(request, out); }

void Fields(auto& v, LayoutOf<SendFramesHeader> auto& r) {
  // Only the 20-byte header, with the length at offset 16 (kSendFramesLengthOffset); the frame
  // bytes are not part of this layout.
  v.Nest(r.identity);
  v.Field(r.length);
}

Bytes BuildSendFramesHeader(const SendFramesHeader& header) { return BuildRequest(SessionOp::kSendFrames, header); }
bool ParseSendFramesHeader(ByteView request, SendFramesHeader& out) { return ParseRequest(request, out); }

void Fields(auto& v, LayoutOf<BoardUploadRequest> auto& r) {
  // Name at 16, total at 80, offset at 84 and piece length at 88 (kBoardUploadLengthOffset); the
  // piece itself follows from byte 92 as extra body.
  v.Nest(r.identity);
  v.Text(r.name, kBoardNameSize);
  v.Field(r.total);
  v.Field(r.offset);
  v.Field(r.piece_length);
}

Bytes BuildBoardUploadRequest(const BoardUploadRequest& request) {
  return BuildRequest(SessionOp::kFileBoardUpload, request);
}
bool ParseBoardUploadRequest(ByteView request, BoardUploadRequest& out) { return ParseRequest(request, out); }

void Fields(auto& v, LayoutOf<BoardDownloadRequest> auto& r) {
  // Like the start of the upload request without the piece length: name at 16, offset at 80, 84
  // bytes in all.
  v.Nest(r.identity);
  v.Text(r.name, kBoardNameSize);
  v.Field(r.offset);
}

Bytes BuildBoardDownloadRequest(const BoardDownloadRequest& request) {
  return BuildRequest(SessionOp::kFileBoardDownload, request);
}
bool ParseBoardDownloadRequest(ByteView request, BoardDownloadRequest& out) { return ParseRequest(request, out); }

// --- answers: the relay builds them, the client parses them -----------------

// A failure carries its reason; a success sends an empty text.
void Fields(auto& v, LayoutOf<AnswerHeader> auto& h) {
  // Four zero bytes, the flag word at 4 and the 64-byte error text at 8 make 72 bytes. TextIf
  // leaves the text field zero on success, so an error passed along with success is dropped.
  v.Pad(4);
  v.Flag(h.success, kFlagTrue);
  v.TextIf(!h.success, h.error, kErrorTextSize);
}

// Builds the header alone and pads with zeros. A size below 72 still yields the full header, so
// BuildFailureAnswer for an operation whose AnswerSize is 0 returns 72 bytes.
Bytes BuildAnswer(std::size_t size, bool success, std::string_view error) {
  AnswerHeader header;
  header.success = success;
  header.error = error;
  Bytes out = LayoutBytes(header);
  out.resize(std::max(size, kAnswerHeaderSize), 0);
  return out;
}

Bytes BuildFailureAnswer(SessionOp op, std::string_view error) { return BuildAnswer(AnswerSize(op), false, error); }

bool ParseAnswerHeader(ByteView answer, AnswerHeader& out) { return ReadLayout(answer, out); }

void Fields(auto& v, LayoutOf<JoinAnswer> auto& a) {
  // Second number at 72, participant id at 76, third value at 80, four zero bytes at 84, then the
  // 128-byte key field at 88.
  v.Nest(a.header);
  v.Field(a.second_number);
  v.Field(a.participant_id);
  v.Field(a.third_value);
  v.Pad(4);
  // LengthAt::kAfter puts the length word behind the field, at 216; the parser refuses a length
  // above 128.
  v.Counted(a.encrypted_key, kEncryptedKeyFieldSize, LengthAt::kAfter);
}

Bytes BuildJoinAnswer(const JoinAnswer& answer) { return LayoutBytes(answer); }
bool ParseJoinAnswer(ByteView answer, JoinAnswer& out) { return ReadLayout(answer, out); }

void Fields(auto& v, LayoutOf<EventAnswer> auto& a) {
  v.Nest(a.header);
  v.Field(a.kind);
  v.Text(a.text, kShortTextSize);
}

Bytes BuildEventAnswer(std::int32_t kind, std::string_view text) {
  EventAnswer answer;
  // The kind sits at 72 and the 32-byte text at 76, 108 bytes in all.
  answer.kind = kind;
  answer.text = text;
  return SuccessAnswer(answer);
}
bool ParseEventAnswer(ByteView answer, EventAnswer& out) { return ReadLayout(answer, out); }

// Both list records begin alike: id, 32 unused bytes, the name, 8 unused
// bytes (76 bytes); the participant record carries more after that.
void RecordStart(auto& v, auto& id, auto& name) {
  // Keeps the shared first 76 bytes in one place for both record kinds: id at 0 and name at 36.
  v.Field(id);
  v.Pad(32);
  v.Text(name, kShortTextSize);
  v.Pad(8);
}

void Fields(auto& v, LayoutOf<ClientRecord> auto& r) { RecordStart(v, r.id, r.name); }
void Fields(auto& v, LayoutOf<ClientList> auto& l) {
  v.Nest(l.header);
  // The count word sits at 72 and sixteen 76-byte record slots start at 76: 72 + 4 + 1216 = 1292.
  // The builder keeps at most 16 records and counts only those, and the parser reads no more than
  // 16 whatever the count says.
  v.Records(l.count, l.records, kMaxListRecords);
}

Bytes BuildClientListAnswer(const std::vector<ClientRecord>& records) {
  ClientList answer;
  answer.records = records;
  return SuccessAnswer(answer);
}
bool ParseClientList(ByteView answer, ClientList& out) { return ReadLayout(answer, out); }

void Fields(auto& v, LayoutOf<ParticipantRecord> auto& p) {
  // After the 76-byte start come direction at 76, controller at 80 and the master flag at 84. Four
  // zero bytes follow, then hour, minute and second as 16-bit words at 92, 94 and 96, and two zero
  // bytes to reach 100.
  RecordStart(v, p.id, p.name);
  v.Field(p.direction);
  v.Field(p.controller);
  v.Flag(p.master, kFlagTrue);  // the relay's own addition in a field left free
  v.Pad(4);
  v.Field(p.hour);
  v.Field(p.minute);
  v.Field(p.second);
  v.Pad(2);
}
void Fields(auto& v, LayoutOf<ParticipantList> auto& l) {
  v.Nest(l.header);
  // 72 + 4 + 16 × 100 = 1676 bytes.
  v.Records(l.count, l.records, kMaxListRecords);
}

Bytes BuildParticipantListAnswer(const std::vector<ParticipantRecord>& records) {
  ParticipantList answer;
  answer.records = records;
  return SuccessAnswer(answer);
}
bool ParseParticipantList(ByteView answer, ParticipantList& out) { return ReadLayout(answer, out); }

// kQueryUpdate and kReadServerValue.
void Fields(auto& v, LayoutOf<TextAnswer> auto& a) {
  // 72 + 32 = 104 bytes; a longer text is cut to fit its field.
  v.Nest(a.header);
  v.Text(a.text, kShortTextSize);
}

Bytes BuildTextAnswer(std::string_view text) {
  TextAnswer answer;
  answer.text = text;
  return SuccessAnswer(answer);
}
bool ParseTextAnswer(ByteView answer, TextAnswer& out) { return ReadLayout(answer, out); }

void Fields(auto& v, LayoutOf<BoardDownloadAnswer> auto& a) {
  // Total at 72, then four zero bytes. LengthAt::kBefore puts the piece length at 80, ahead of the
  // 7000-byte piece field at 84, for 7084 bytes. The parser refuses a length above 7000.
  v.Nest(a.header);
  v.Field(a.total);
  v.Pad(4);
  v.Counted(a.piece, kBoardPieceMax, LengthAt::kBefore);
}

Bytes BuildBoardDownloadAnswer(std::int32_t total, ByteView piece) {
  // Cuts the piece to kBoardPieceMax before building, so the counted length never exceeds the
  // field; a longer piece loses its tail.
  const ByteView kept = piece.first(std::min(piece.size(), kBoardPieceMax));
  BoardDownloadAnswer answer;
  answer.total = total;
  answer.piece.assign(kept.begin(), kept.end());
  return SuccessAnswer(answer);
}
bool ParseBoardDownloadAnswer(ByteView answer, BoardDownloadAnswer& out) { return ReadLayout(answer, out); }

void Fields(auto& v, LayoutOf<BoardListAnswer> auto& a) {
  v.Nest(a.header);
  // 72 + 7000 = 7072 bytes. The field includes the zero terminator, so at most 6999 characters of
  // listing survive.
  v.Text(a.listing, kBoardListTextMax);
}

Bytes BuildBoardListAnswer(std::string_view listing) {
  BoardListAnswer answer;
  answer.listing = listing;
  return SuccessAnswer(answer);
}
bool ParseBoardListAnswer(ByteView answer, BoardListAnswer& out) { return ReadLayout(answer, out); }

}  // namespace orv
