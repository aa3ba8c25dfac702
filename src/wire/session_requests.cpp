#include "wire/session_requests.h"

#include <algorithm>

namespace orv {
namespace {

constexpr std::uint32_t kFlagTrue = 0xFFFFFFFFu;  // flags hold all bits set for true

void WriteHeader(LeWriter& w, SessionOp op, const SessionIdentity& id) {
  w.I16(static_cast<std::int16_t>(op));
  w.U16(0);
  w.U32(id.session_number);
  w.U32(id.second_number);
  w.U32(id.participant_id);
}

bool ReadIdentity(LeReader& r, SessionIdentity& id) {
  r.U32(id.session_number);
  r.U32(id.second_number);
  r.U32(id.participant_id);
  return r.Ok();
}

// Skips the 4-byte code word of a request and reads the identity after it.
bool ReadHeaderIdentity(LeReader& r, SessionIdentity& id) {
  r.Skip(4);
  return ReadIdentity(r, id);
}

// The requests that are a header and one text field.
Bytes HeaderWithText(SessionOp op, const SessionIdentity& id, std::string_view text, std::size_t field) {
  Bytes out;
  LeWriter w(out);
  WriteHeader(w, op, id);
  w.FixedText(text, field);
  return out;
}

bool ReadHeaderWithText(ByteView request, SessionIdentity& id, std::string& text, std::size_t field) {
  LeReader r(request);
  ReadHeaderIdentity(r, id);
  r.FixedText(field, text);
  return r.Ok();
}

void WriteJoinLayout(LeWriter& w, SessionOp op, const JoinRequest& request) {
  w.I16(static_cast<std::int16_t>(op));
  w.U16(0);
  w.U32(request.session_number);
  w.U32(request.ipv4);
  w.FixedText(request.password, kShortTextSize);
  w.FixedText(request.alias, kShortTextSize);
  w.F64(request.key.e);
  w.F64(request.key.n);
}

// Reads the answer header and positions the reader at offset 72.
bool ReadAnswerHeader(LeReader& r, AnswerHeader& out) {
  std::uint32_t flag = 0;
  r.Skip(4);
  r.U32(flag);
  r.FixedText(kErrorTextSize, out.error);
  out.success = flag != 0;
  if (out.success) out.error.clear();
  return r.Ok();
}

Bytes Finish(Bytes out, std::size_t size) {
  out.resize(size, 0);
  return out;
}

}  // namespace

std::size_t FixedRequestSize(SessionOp op) {
  switch (op) {
    case SessionOp::kPrepare: return kPrepareRequestSize;
    case SessionOp::kCreate:
    case SessionOp::kJoin: return kJoinRequestSize;
    case SessionOp::kWaitEvent:
    case SessionOp::kClientList:
    case SessionOp::kDisconnect:
    case SessionOp::kLeave:
    case SessionOp::kReadFrames:
    case SessionOp::kKeepAlive:
    case SessionOp::kParticipantList:
    case SessionOp::kFileBoardList: return kRequestHeaderSize;
    case SessionOp::kQueryUpdate: return kVersionRequestSize;
    case SessionOp::kReportAliasAndRole: return kAliasRoleRequestSize;
    case SessionOp::kReadServerValue: return kServerValueRequestSize;
    case SessionOp::kSetPassword: return kSetPasswordRequestSize;
    case SessionOp::kReportInfo: return kReportInfoRequestSize;
    case SessionOp::kFileBoardDownload: return kBoardDownloadRequestSize;
    case SessionOp::kFileBoardRemove: return kBoardRemoveRequestSize;
    case SessionOp::kSendFrames:
    case SessionOp::kFileBoardUpload: return 0;
  }
  return 0;
}

std::size_t AnswerSize(SessionOp op) {
  switch (op) {
    case SessionOp::kCreate:
    case SessionOp::kJoin: return kJoinAnswerSize;
    case SessionOp::kWaitEvent: return kEventAnswerSize;
    case SessionOp::kClientList: return kClientListAnswerSize;
    case SessionOp::kParticipantList: return kParticipantListAnswerSize;
    case SessionOp::kQueryUpdate:
    case SessionOp::kReadServerValue: return kTextAnswerSize;
    case SessionOp::kFileBoardDownload: return kBoardDownloadAnswerSize;
    case SessionOp::kFileBoardList: return kBoardListAnswerSize;
    case SessionOp::kPrepare:
    case SessionOp::kDisconnect:
    case SessionOp::kLeave:
    case SessionOp::kKeepAlive:
    case SessionOp::kReportAliasAndRole:
    case SessionOp::kSetPassword:
    case SessionOp::kFileBoardUpload:
    case SessionOp::kFileBoardRemove:
    case SessionOp::kReportInfo: return kAnswerHeaderSize;
    case SessionOp::kSendFrames:
    case SessionOp::kReadFrames: return 0;
  }
  return 0;
}

bool NeverCoded(std::int16_t op) {
  switch (op) {
    case 0: case 1: case 2: case 10: case 16: case 17: case 20: case 21: return true;
    default: return false;
  }
}

// --- client side: builders -------------------------------------------------

Bytes BuildPrepareRequest() {
  Bytes out;
  LeWriter w(out);
  w.I16(static_cast<std::int16_t>(SessionOp::kPrepare));
  w.U16(0);
  return out;
}

Bytes BuildJoinRequest(const JoinRequest& request) {
  Bytes out;
  LeWriter w(out);
  WriteJoinLayout(w, SessionOp::kJoin, request);
  return out;
}

Bytes BuildCreateRequest(const JoinRequest& request) {
  Bytes out;
  LeWriter w(out);
  WriteJoinLayout(w, SessionOp::kCreate, request);
  return out;
}

Bytes BuildHeaderRequest(SessionOp op, const SessionIdentity& identity) {
  Bytes out;
  LeWriter w(out);
  WriteHeader(w, op, identity);
  return out;
}

Bytes BuildVersionRequest(std::uint32_t session_number) {
  Bytes out;
  LeWriter w(out);
  w.I16(static_cast<std::int16_t>(SessionOp::kQueryUpdate));
  w.U16(0);
  w.U32(session_number);
  return out;
}

Bytes BuildAliasRoleRequest(const AliasRoleRequest& request) {
  Bytes out;
  LeWriter w(out);
  WriteHeader(w, SessionOp::kReportAliasAndRole, request.identity);
  w.FixedText(request.alias, kShortTextSize);
  w.I32(request.not_showing ? 1 : 0);
  w.I32(request.allowed_controller);
  return out;
}

Bytes BuildServerValueRequest(const ServerValueRequest& request) {
  return HeaderWithText(SessionOp::kReadServerValue, request.identity, request.key, kShortTextSize);
}

Bytes BuildSetPasswordRequest(const SetPasswordRequest& request) {
  return HeaderWithText(SessionOp::kSetPassword, request.identity, request.password, kShortTextSize);
}

Bytes BuildReportInfoRequest(const ReportInfoRequest& request) {
  Bytes out;
  LeWriter w(out);
  WriteHeader(w, SessionOp::kReportInfo, request.identity);
  w.I32(request.item);
  w.FixedText(request.text, kInfoTextSize);
  return out;
}

Bytes BuildSendFramesHeader(const SendFramesHeader& header) {
  Bytes out;
  LeWriter w(out);
  WriteHeader(w, SessionOp::kSendFrames, header.identity);
  w.I32(header.length);
  return out;
}

Bytes BuildBoardUploadRequest(const BoardUploadRequest& request) {
  Bytes out;
  LeWriter w(out);
  WriteHeader(w, SessionOp::kFileBoardUpload, request.identity);
  w.FixedText(request.name, kBoardNameSize);
  w.I32(request.total);
  w.I32(request.offset);
  w.I32(request.piece_length);
  return out;
}

Bytes BuildBoardDownloadRequest(const BoardDownloadRequest& request) {
  Bytes out;
  LeWriter w(out);
  WriteHeader(w, SessionOp::kFileBoardDownload, request.identity);
  w.FixedText(request.name, kBoardNameSize);
  w.I32(request.offset);
  return out;
}

Bytes BuildBoardRemoveRequest(const BoardRemoveRequest& request) {
  return HeaderWithText(SessionOp::kFileBoardRemove, request.identity, request.name, kBoardNameSize);
}

// --- client side: answer parsers --------------------------------------------

bool ParseAnswerHeader(ByteView answer, AnswerHeader& out) {
  LeReader r(answer);
  return ReadAnswerHeader(r, out);
}

bool ParseJoinAnswer(ByteView answer, JoinAnswer& out) {
  if (answer.size() < kJoinAnswerSize) return false;
  LeReader r(answer);
  ReadAnswerHeader(r, out.header);
  r.U32(out.second_number);
  r.U32(out.participant_id);
  r.U32(out.third_value);
  r.Skip(4);
  ByteView key;
  r.Raw(kEncryptedKeyFieldSize, key);
  std::int32_t key_length = 0;
  r.I32(key_length);
  if (!r.Ok() || key_length < 0 || static_cast<std::size_t>(key_length) > kEncryptedKeyFieldSize) {
    return false;
  }
  out.encrypted_key.assign(key.begin(), key.begin() + key_length);
  return true;
}

bool ParseEventAnswer(ByteView answer, EventAnswer& out) {
  LeReader r(answer);
  ReadAnswerHeader(r, out.header);
  r.I32(out.kind);
  r.FixedText(kShortTextSize, out.text);
  return r.Ok();
}

namespace {

// Both list records begin alike: id, 32 unused bytes, the name, 8 unused
// bytes (76 bytes); the participant record carries more after that.
void ReadRecordStart(LeReader& r, std::int32_t& id, std::string& name) {
  r.I32(id);
  r.Skip(32);
  r.FixedText(kShortTextSize, name);
  r.Skip(8);
}

void WriteRecordStart(LeWriter& w, std::int32_t id, std::string_view name) {
  w.I32(id);
  w.Zeros(32);
  w.FixedText(name, kShortTextSize);
  w.Zeros(8);
}

// How many records of a list answer to read: its count, within the records
// that the fixed answer size holds.
std::size_t RecordsToRead(std::int32_t count) {
  return static_cast<std::size_t>(std::clamp<std::int32_t>(count, 0, kMaxListRecords));
}

}  // namespace

bool ParseClientList(ByteView answer, ClientList& out) {
  if (answer.size() < kClientListAnswerSize) return false;
  LeReader r(answer);
  ReadAnswerHeader(r, out.header);
  r.I32(out.count);
  const std::size_t used = RecordsToRead(out.count);
  out.records.clear();
  for (std::size_t i = 0; i < used; ++i) {
    ClientRecord record;
    ReadRecordStart(r, record.id, record.name);
    out.records.push_back(std::move(record));
  }
  return r.Ok();
}

bool ParseParticipantList(ByteView answer, ParticipantList& out) {
  if (answer.size() < kParticipantListAnswerSize) return false;
  LeReader r(answer);
  ReadAnswerHeader(r, out.header);
  r.I32(out.count);
  const std::size_t used = RecordsToRead(out.count);
  out.records.clear();
  for (std::size_t i = 0; i < used; ++i) {
    ParticipantRecord p;
    ReadRecordStart(r, p.id, p.name);
    r.I32(p.direction);
    r.I32(p.controller);
    r.Skip(8);
    r.U16(p.hour);
    r.U16(p.minute);
    r.U16(p.second);
    r.Skip(2);
    out.records.push_back(std::move(p));
  }
  return r.Ok();
}

bool ParseTextAnswer(ByteView answer, TextAnswer& out) {
  LeReader r(answer);
  ReadAnswerHeader(r, out.header);
  r.FixedText(kShortTextSize, out.text);
  return r.Ok();
}

bool ParseBoardDownloadAnswer(ByteView answer, BoardDownloadAnswer& out) {
  if (answer.size() < kBoardDownloadAnswerSize) return false;
  LeReader r(answer);
  ReadAnswerHeader(r, out.header);
  std::int32_t length = 0;
  r.I32(out.total);
  r.Skip(4);
  r.I32(length);
  if (!r.Ok() || length < 0 || static_cast<std::size_t>(length) > kBoardPieceMax) return false;
  ByteView piece;
  if (!r.Raw(static_cast<std::size_t>(length), piece)) return false;
  out.piece.assign(piece.begin(), piece.end());
  return true;
}

bool ParseBoardListAnswer(ByteView answer, BoardListAnswer& out) {
  if (answer.size() < kBoardListAnswerSize) return false;
  LeReader r(answer);
  ReadAnswerHeader(r, out.header);
  r.FixedText(kBoardListTextMax, out.listing);
  return r.Ok();
}

// --- relay side: request parsers --------------------------------------------

bool ParseRequestHeader(ByteView request, RequestHeader& out) {
  LeReader r(request);
  r.I16(out.op);
  r.U16(out.word2);
  return ReadIdentity(r, out.identity);
}

bool ParseJoinRequest(ByteView request, JoinRequest& out) {
  LeReader r(request);
  r.Skip(4);
  r.U32(out.session_number);
  r.U32(out.ipv4);
  r.FixedText(kShortTextSize, out.password);
  r.FixedText(kShortTextSize, out.alias);
  r.F64(out.key.e);
  r.F64(out.key.n);
  return r.Ok();
}

bool ParseVersionRequest(ByteView request, std::uint32_t& session_number) {
  LeReader r(request);
  r.Skip(4);
  return r.U32(session_number);
}

bool ParseAliasRoleRequest(ByteView request, AliasRoleRequest& out) {
  LeReader r(request);
  ReadHeaderIdentity(r, out.identity);
  r.FixedText(kShortTextSize, out.alias);
  std::int32_t not_showing = 0;
  r.I32(not_showing);
  r.I32(out.allowed_controller);
  out.not_showing = not_showing != 0;
  return r.Ok();
}

bool ParseServerValueRequest(ByteView request, ServerValueRequest& out) {
  return ReadHeaderWithText(request, out.identity, out.key, kShortTextSize);
}

bool ParseSetPasswordRequest(ByteView request, SetPasswordRequest& out) {
  return ReadHeaderWithText(request, out.identity, out.password, kShortTextSize);
}

bool ParseReportInfoRequest(ByteView request, ReportInfoRequest& out) {
  LeReader r(request);
  ReadHeaderIdentity(r, out.identity);
  r.I32(out.item);
  r.FixedText(kInfoTextSize, out.text);
  return r.Ok();
}

bool ParseSendFramesHeader(ByteView request, SendFramesHeader& out) {
  LeReader r(request);
  ReadHeaderIdentity(r, out.identity);
  r.I32(out.length);
  return r.Ok();
}

bool ParseBoardUploadRequest(ByteView request, BoardUploadRequest& out) {
  LeReader r(request);
  ReadHeaderIdentity(r, out.identity);
  r.FixedText(kBoardNameSize, out.name);
  r.I32(out.total);
  r.I32(out.offset);
  r.I32(out.piece_length);
  return r.Ok();
}

bool ParseBoardDownloadRequest(ByteView request, BoardDownloadRequest& out) {
  LeReader r(request);
  ReadHeaderIdentity(r, out.identity);
  r.FixedText(kBoardNameSize, out.name);
  r.I32(out.offset);
  return r.Ok();
}

bool ParseBoardRemoveRequest(ByteView request, BoardRemoveRequest& out) {
  return ReadHeaderWithText(request, out.identity, out.name, kBoardNameSize);
}

// --- relay side: answer builders --------------------------------------------

Bytes BuildAnswer(std::size_t size, bool success, std::string_view error) {
  Bytes out;
  LeWriter w(out);
  w.U32(0);
  w.U32(success ? kFlagTrue : 0);
  w.FixedText(success ? std::string_view("") : error, kErrorTextSize);
  return Finish(std::move(out), std::max(size, kAnswerHeaderSize));
}

Bytes BuildFailureAnswer(SessionOp op, std::string_view error) {
  return BuildAnswer(std::max(AnswerSize(op), kAnswerHeaderSize), false, error);
}

Bytes BuildJoinAnswer(const JoinAnswer& answer) {
  Bytes out = BuildAnswer(kAnswerHeaderSize, answer.header.success, answer.header.error);
  LeWriter w(out);
  w.U32(answer.second_number);
  w.U32(answer.participant_id);
  w.U32(answer.third_value);
  w.U32(0);
  const std::size_t key_length = std::min(answer.encrypted_key.size(), kEncryptedKeyFieldSize);
  w.Raw(ByteView(answer.encrypted_key).first(key_length));
  w.Zeros(kEncryptedKeyFieldSize - key_length);
  w.I32(static_cast<std::int32_t>(key_length));
  return out;
}

Bytes BuildEventAnswer(std::int32_t kind, std::string_view text) {
  Bytes out = BuildAnswer(kAnswerHeaderSize, true);
  LeWriter w(out);
  w.I32(kind);
  w.FixedText(text, kShortTextSize);
  return out;
}

Bytes BuildClientListAnswer(const std::vector<ClientRecord>& records) {
  const std::size_t used = std::min(records.size(), kMaxListRecords);
  Bytes out = BuildAnswer(kAnswerHeaderSize, true);
  LeWriter w(out);
  w.I32(static_cast<std::int32_t>(used));
  for (std::size_t i = 0; i < used; ++i) {
    WriteRecordStart(w, records[i].id, records[i].name);
  }
  return Finish(std::move(out), kClientListAnswerSize);
}

Bytes BuildParticipantListAnswer(const std::vector<ParticipantRecord>& records) {
  const std::size_t used = std::min(records.size(), kMaxListRecords);
  Bytes out = BuildAnswer(kAnswerHeaderSize, true);
  LeWriter w(out);
  w.I32(static_cast<std::int32_t>(used));
  for (std::size_t i = 0; i < used; ++i) {
    const ParticipantRecord& p = records[i];
    WriteRecordStart(w, p.id, p.name);
    w.I32(p.direction);
    w.I32(p.controller);
    w.Zeros(8);
    w.U16(p.hour);
    w.U16(p.minute);
    w.U16(p.second);
    w.Zeros(2);
  }
  return Finish(std::move(out), kParticipantListAnswerSize);
}

Bytes BuildTextAnswer(std::string_view text) {
  Bytes out = BuildAnswer(kAnswerHeaderSize, true);
  LeWriter w(out);
  w.FixedText(text, kShortTextSize);
  return out;
}

Bytes BuildBoardDownloadAnswer(std::int32_t total, ByteView piece) {
  const std::size_t length = std::min(piece.size(), kBoardPieceMax);
  Bytes out = BuildAnswer(kAnswerHeaderSize, true);
  LeWriter w(out);
  w.I32(total);
  w.U32(0);
  w.I32(static_cast<std::int32_t>(length));
  w.Raw(piece.first(length));
  return Finish(std::move(out), kBoardDownloadAnswerSize);
}

Bytes BuildBoardListAnswer(std::string_view listing) {
  Bytes out = BuildAnswer(kAnswerHeaderSize, true);
  LeWriter w(out);
  w.FixedText(listing, kBoardListTextMax);
  return Finish(std::move(out), kBoardListAnswerSize);
}

}  // namespace orv
