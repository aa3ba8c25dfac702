/*
 * Decides where each request ends in a byte stream and routes it. Handle accepts only a request
 * exactly as MeasureRequest sized it. A negative code goes to HandleCoded, which decodes the body
 * under the session key, rebuilds the plain request and runs it through HandlePlain. HandlePlain
 * answers open operations itself, turns event waits and frame reads and sends into outcomes for
 * the servers, and passes the rest to MemberOnly, which first resolves the participant.
 */
#include "request_channel.h"

#include "base/base64.h"
#include "wire/payload_coding.h"

namespace orv {
namespace {

// These operations may arrive with a negated code and a body coded under the session key; any
// other negated code makes the request invalid.
bool Codeable(std::int32_t op) {
  switch (static_cast<SessionOp>(op)) {
    case SessionOp::kReportAliasAndRole:
    case SessionOp::kReadServerValue:
    case SessionOp::kSetPassword:
    case SessionOp::kFileBoardRemove:
    case SessionOp::kReportInfo:
      return true;
    default:
      return false;
  }
}

// Operations whose request names no second session number: they are taken
// coded only, and only from where their participant has proven itself with
// its token (the session key alone is shared by every member).
bool NeedsCoding(SessionOp op) {
  // Board removal is codeable but not in this set, so it is also taken plain.
  return op == SessionOp::kReportAliasAndRole || op == SessionOp::kReadServerValue || op == SessionOp::kSetPassword ||
         op == SessionOp::kReportInfo;
}

Measured Sized(ByteView prefix, std::size_t total) {
  return {prefix.size() < total ? RequestSize::kNeedMore : RequestSize::kComplete, total};
}

constexpr Measured kInvalid{RequestSize::kInvalid, 0};
constexpr Measured kNeedMore{RequestSize::kNeedMore, 0};

ChannelOutcome Answer(Bytes answer) { return {ChannelOutcome::Kind::kAnswer, std::move(answer), {}}; }

}  // namespace

Measured MeasureRequest(ByteView prefix) {
  if (prefix.size() < kRequestSessionOffset) return kNeedMore;
  const std::int32_t op = static_cast<std::int16_t>(LoadLe16(prefix.data() + kOpCodeOffset));
  if (op < 0) {
    const std::size_t total = LoadLe16(prefix.data() + kCodedLengthOffset);
    // A coded request carries its own total length, and its body must be whole 16-byte blocks, at
    // least one, with the total at most 512: a body of 48 bytes passes, one of 40 fails.
    if (!Codeable(-op) || total < kRequestHeaderSize + 16 || total > kMaxCodedRequest ||
        (total - kRequestHeaderSize) % 16 != 0) {
      return kInvalid;
    }
    return Sized(prefix, total);
  }
  if (op == static_cast<std::int32_t>(SessionOp::kSendFrames)) {
    if (prefix.size() < kSendFramesHeaderSize) return kNeedMore;
    const auto length = static_cast<std::int32_t>(LoadLe32(prefix.data() + kSendFramesLengthOffset));
    // The length is read as signed, so a value with the top bit set counts as negative and is
    // refused instead of being read as a huge size.
    if (length < 0 || static_cast<std::size_t>(length) > kMaxBatchBytes) return kInvalid;
    return Sized(prefix, kSendFramesHeaderSize + static_cast<std::size_t>(length));
  }
  if (op == static_cast<std::int32_t>(SessionOp::kFileBoardUpload)) {
    if (prefix.size() < kBoardUploadRequestSize) return kNeedMore;
    const auto length = static_cast<std::int32_t>(LoadLe32(prefix.data() + kBoardUploadLengthOffset));
    if (length < 0 || static_cast<std::size_t>(length) > kBoardPieceMax) return kInvalid;
    return Sized(prefix, kBoardUploadRequestSize + static_cast<std::size_t>(length));
  }
  const std::size_t fixed = FixedRequestSize(static_cast<SessionOp>(op));
  // All other operations have a fixed size; 0 marks an unknown code.
  return fixed == 0 ? kInvalid : Sized(prefix, fixed);
}

std::optional<Bytes> ParseTunnelTarget(std::string_view target) {
  constexpr std::string_view kPrefix = "/req?";
  if (target.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  std::string_view query = target.substr(kPrefix.size());
  // Searched from the right, since base64 text has no colon. The part after the colon must be all
  // digits or empty, and it is dropped before decoding.
  const std::size_t colon = query.rfind(':');
  if (colon != std::string_view::npos) {
    const std::string_view number = query.substr(colon + 1);
    for (char c : number) {
      if (c < '0' || c > '9') return std::nullopt;
    }
    query = query.substr(0, colon);
  }
  if (query.empty() || query.size() > 4 * kMaxCodedRequest) return std::nullopt;
  Bytes request = Base64Decode(query);
  // An empty decode is refused, so the result always holds at least one byte.
  if (request.empty()) return std::nullopt;
  return request;
}

Bytes RequestChannel::EventAnswer(const EventPoll& poll, bool hold_expired) {
  if (poll.state == PollState::kReady) return BuildEventAnswer(poll.kind, poll.text);
  if (poll.state == PollState::kEmpty && hold_expired) return BuildEventAnswer(0, "");
  // Every other case, including an empty poll whose hold has not yet expired, ends with the
  // failure answer.
  return BuildFailureAnswer(SessionOp::kWaitEvent, "session closed");
}

ChannelOutcome RequestChannel::Handle(ByteView request, const RequestOrigin& origin) {
  const Measured size = MeasureRequest(request);
  // A short request or trailing bytes give the default outcome, kReject.
  if (size.state != RequestSize::kComplete || size.total != request.size()) return {};
  if (static_cast<std::int16_t>(LoadLe16(request.data() + kOpCodeOffset)) < 0) return HandleCoded(request, origin);
  return HandlePlain(request, false, origin);
}

ChannelOutcome RequestChannel::HandleCoded(ByteView request, const RequestOrigin& origin) {
  const auto op = static_cast<SessionOp>(-static_cast<std::int16_t>(LoadLe16(request.data() + kOpCodeOffset)));
  const std::size_t answer_size = AnswerSize(op);
  const std::optional<PayloadCodec::Key> key = registry_.KeyOf(LoadLe32(request.data() + kRequestSessionOffset));
  // Without a key, the reply still has the size a coded answer of this operation would have,
  // filled with zeros.
  if (!key) return Answer(Bytes(CodedPayloadSize(answer_size), 0));  // nobody can decode it anyway
  PayloadCodec codec;
  codec.SetSessionKey(*key);
  const Bytes tail = codec.Decode(request.subspan(kRequestHeaderSize));
  Bytes answer;
  // The decoded tail must be exactly the operation's fixed body; anything else gets a bad-request
  // answer, which is still coded.
  if (tail.size() + kRequestHeaderSize != FixedRequestSize(op)) {
    answer = BuildFailureAnswer(op, "bad request");
  } else {
    // The plain request is the original header with the code made positive and the coded length
    // zeroed, followed by the decoded tail; HandlePlain is told it came coded.
    Bytes plain(request.begin(), request.begin() + kRequestHeaderSize);
    StoreLe16(plain.data() + kOpCodeOffset, static_cast<std::uint16_t>(op));
    StoreLe16(plain.data() + kCodedLengthOffset, 0);
    plain.insert(plain.end(), tail.begin(), tail.end());
    ChannelOutcome inner = HandlePlain(plain, true, origin);
    // Only a plain answer can be coded back; any other outcome becomes a failure answer.
    answer =
        inner.kind == ChannelOutcome::Kind::kAnswer ? std::move(inner.answer) : BuildFailureAnswer(op, "bad request");
  }
  return Answer(codec.Encode(answer));
}

Bytes RequestChannel::MemberOnly(SessionOp op, ByteView request, bool coded, const RequestOrigin& origin) {
  RequestHeader header;
  if (!ParseRequestHeader(request, header)) return BuildFailureAnswer(op, "bad request");
  if (NeedsCoding(op) && !coded) return BuildFailureAnswer(op, "request must be coded");
  // Whatever carries a token is checked by it, coded or not (board removal).
  const Proof proof = NeedsCoding(op) ? Proof::kSessionKey : Proof::kToken;
  // Operations that must be coded are proven by the session key their body was decoded with, and
  // all others by their token.
  const std::optional<ParticipantKey> key = registry_.Resolve(header.identity, proof, origin);
  if (!key) return BuildFailureAnswer(op, "not in session");
  const Bytes bad = BuildFailureAnswer(op, "bad request");
  switch (op) {
    case SessionOp::kClientList:
      return registry_.ClientList(*key);
    case SessionOp::kLeave:
      return registry_.Leave(*key);
    case SessionOp::kKeepAlive:
      return registry_.KeepAlive(*key);
    case SessionOp::kParticipantList:
      return registry_.ParticipantList(*key);
    case SessionOp::kFileBoardList:
      return registry_.BoardList(*key);
    case SessionOp::kReportAliasAndRole: {
      AliasRoleRequest r;
      if (!ParseAliasRoleRequest(request, r)) return bad;
      return registry_.ReportAliasAndRole(*key, r);
    }
    case SessionOp::kReadServerValue: {
      ServerValueRequest r;
      if (!ParseServerValueRequest(request, r)) return bad;
      const auto it = config_.server_values.find(r.key);
      // An unknown key gives an empty text answer, not a failure.
      return BuildTextAnswer(it == config_.server_values.end() ? std::string_view() : it->second);
    }
    case SessionOp::kSetPassword: {
      SetPasswordRequest r;
      if (!ParseSetPasswordRequest(request, r)) return bad;
      return registry_.SetPassword(*key, r.password);
    }
    case SessionOp::kReportInfo: {
      ReportInfoRequest r;
      if (!ParseReportInfoRequest(request, r)) return bad;
      return registry_.ReportInfo(*key, r.item, r.text);
    }
    case SessionOp::kFileBoardUpload: {
      BoardUploadRequest r;
      if (!ParseBoardUploadRequest(request, r)) return bad;
      // The upload's file bytes follow the fixed request part and are passed on unparsed.
      return registry_.BoardUpload(*key, r, request.subspan(kBoardUploadRequestSize));
    }
    case SessionOp::kFileBoardDownload: {
      BoardDownloadRequest r;
      if (!ParseBoardDownloadRequest(request, r)) return bad;
      return registry_.BoardDownload(*key, r);
    }
    case SessionOp::kFileBoardRemove: {
      BoardRemoveRequest r;
      if (!ParseBoardRemoveRequest(request, r)) return bad;
      return registry_.BoardRemove(*key, r.name);
    }
    default:
      return BuildFailureAnswer(op, "bad request");
  }
}

ChannelOutcome RequestChannel::HandlePlain(ByteView request, bool coded, const RequestOrigin& origin) {
  const auto op = static_cast<SessionOp>(LoadLe16(request.data() + kOpCodeOffset));
  switch (op) {
    case SessionOp::kPrepare:
      return Answer(BuildAnswer(kAnswerHeaderSize, true));
    case SessionOp::kCreate:
    case SessionOp::kJoin: {
      JoinRequest r;
      if (!ParseJoinRequest(request, r)) return Answer(BuildFailureAnswer(op, "bad request"));
      // Create and join share one request layout and differ only in the registry call.
      return Answer(op == SessionOp::kCreate ? registry_.Create(r, origin) : registry_.Join(r, origin));
    }
    case SessionOp::kQueryUpdate:
      return Answer(BuildTextAnswer(config_.required_version));
    case SessionOp::kDisconnect: {
      RequestHeader header;
      if (!ParseRequestHeader(request, header)) return Answer(BuildFailureAnswer(op, "bad request"));
      // The identity goes to the registry together with the origin, without being resolved here
      // first.
      return Answer(registry_.Disconnect(header.identity, origin));
    }
    case SessionOp::kWaitEvent:
    case SessionOp::kReadFrames:
    case SessionOp::kSendFrames: {
      RequestHeader header;
      // For these three operations a malformed header rejects the connection instead of answering.
      if (!ParseRequestHeader(request, header)) return {};
      const std::optional<ParticipantKey> key = registry_.Resolve(header.identity, Proof::kToken, origin);
      if (op == SessionOp::kSendFrames) {
        // The 4-byte reply is all 0xFF when the sender was resolved and all zeros when not; frames
        // from an unresolved sender are not passed on.
        Bytes reply(kSendFramesReplySize, key ? 0xFF : 0);
        if (key) registry_.SendFrames(*key, request.subspan(kSendFramesHeaderSize));
        return {ChannelOutcome::Kind::kFramesSent, std::move(reply), {}};
      }
      if (!key) {
        // An unknown participant gets a failure answer for an event wait, but a frame read from
        // one rejects the connection.
        return op == SessionOp::kWaitEvent ? Answer(BuildFailureAnswer(op, "not in session")) : ChannelOutcome{};
      }
      const auto kind = op == SessionOp::kWaitEvent ? ChannelOutcome::Kind::kWaitEvent : ChannelOutcome::Kind::kStream;
      return {kind, {}, *key};
    }
    default:
      // A coded request reaches this switch only with one of the five codeable operations, none of
      // which has a case above, so each of them ends here.
      return Answer(MemberOnly(op, request, coded, origin));
  }
}

}  // namespace orv
