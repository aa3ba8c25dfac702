/*
 * Carries request/answer exchanges over WinINet as one POST per request, on a connection kept in a
 * slot chosen by Connection::slot. RequestAnswer loops through rounds. Each round reopens the
 * slot's connection if it is closed, posts the tunnel URL with extra_body in Exchange, reads the
 * base64 body, and decodes and length-checks it in TakeAnswer. A failed round closes the
 * connection and retries while the policy allows, and wrong lengths are retried up to
 * kMaxBadLengths. Interrupt closes a slot's current request from another thread so that a blocked
 * send or read returns.
 */
#include "net/http_tunnel_win.h"

#include <string>
#include <utility>

#include "base/base64.h"
#include "net/transfer_log.h"

namespace orv {
namespace {

constexpr std::size_t kAnswerBodySlack = 1'024;

std::string Number(std::size_t value) { return std::to_string(value); }

// The longest body a base64 answer of `answer_length` bytes needs.
std::size_t AnswerBodyCap(std::size_t answer_length) { return (answer_length + 2) / 3 * 4 + kAnswerBodySlack; }

}  // namespace

// --- request/answer ------------------------------------------------------------------

WinHttpTunnel::WinHttpTunnel(WinInetSession& session, ReconnectPolicy& reconnect, RandomSource& random)
    : session_(session), reconnect_(reconnect), random_(random), log_(session.Log()) {}

bool WinHttpTunnel::Connect(Connection& connection, const std::string& host, int& error) {
  // An out-of-range slot fails without touching `error`.
  if (connection.slot < 0 || connection.slot >= ConnectionPool::kSlots) return false;
  Slot& slot = slots_[connection.slot];
  // The host is stored before connecting so that Reopen can reconnect to it later.
  slot.host = host;
  DWORD opened_error = 0;
  ScopedInternet handle = session_.ConnectTo(host, opened_error);
  if (!handle) {
    error = static_cast<int>(opened_error);
    return false;
  }
  slot.handle.Set(std::move(handle));
  connection.http = true;
  connection.port = kHttpPort;
  return true;
}

void WinHttpTunnel::Interrupt(const Connection& connection) {
  // Only the request is closed. The connection handle is left to the holder's thread.
  if (connection.slot >= 0 && connection.slot < ConnectionPool::kSlots) slots_[connection.slot].request.Close();
}

bool WinHttpTunnel::Reopen(Slot& slot) {
  DWORD error = 0;
  ScopedInternet handle = session_.ConnectTo(slot.host, error);
  if (!handle) {
    log_.Line("Failed: " + Number(error));
    return false;
  }
  return slot.handle.Set(std::move(handle));
}

bool WinHttpTunnel::RequestAnswer(Connection& connection, ByteView request, std::size_t answer_length, Bytes& answer,
                                  ByteView extra_body, bool variable_length) {
  // `answer` is cleared first and assigned only on kAnswered, so every false return leaves it
  // empty.
  answer.clear();
  if (connection.slot < 0 || connection.slot >= ConnectionPool::kSlots) return false;
  Slot& slot = slots_[connection.slot];
  // The count runs across reconnects within one call.
  int bad_lengths = 0;
  for (;;) {
    if (connection.interrupted) return false;
    if (slot.handle.Get() == nullptr && !Reopen(slot)) return false;
    switch (Exchange(slot, connection, request, answer_length, answer, extra_body, variable_length)) {
      case Round::kAnswered:
        return true;
      case Round::kFatal:
        return false;
      case Round::kBadLength:
        // A wrong length is retried on the same connection without asking the policy. The first
        // and second continue, and the third fails.
        if (++bad_lengths < kMaxBadLengths) continue;
        log_.Line("Failed 3 times. Exit because of that.");
        return false;
      // Failed rounds fall through to closing the connection and asking the policy.
      case Round::kFailed:
        break;
    }
    log_.Line("Failed. Close handles ...");
    slot.handle.Close();
    if (connection.interrupted || !reconnect_.ReconnectAllowed()) {
      log_.Line("Reconnect failed. Exiting ...");
      return false;
    }
    log_.Line("Reconnect called.");
  }
}

WinHttpTunnel::Round WinHttpTunnel::Exchange(Slot& slot, const Connection& holder, ByteView request,
                                             std::size_t answer_length, Bytes& answer, ByteView extra_body,
                                             bool variable_length) {
  const HINTERNET connection = slot.handle.Get();
  log_.Line("Peek & Encode send data ...");
  const TunnelUrl url = MakeTunnelUrl(request, random_);
  log_.Line("Encoded. Request is: " + url.loggable);
  log_.Line("Open request ...");
  // Credentials are applied to the connection on every round, including after a reopen.
  if (!session_.Credentials().empty()) {
    log_.Line("Set password (first time)");
    session_.ApplyCredentials(connection);
  }
  DWORD error = 0;
  ScopedInternet opened = session_.OpenRequest(connection, "POST", url.url, false, error);
  if (!opened) {
    log_.Line("Failed: " + Number(error));
    // A failed OpenRequest is fatal and is not retried.
    return Round::kFatal;
  }
  const HINTERNET post = opened.Get();
  // The request is stored in the slot so that Interrupt from another thread can close it.
  slot.request.Set(std::move(opened));
  // This guard closes the slot's request on every return path below.
  struct CloseOnReturn {
    SharedInternet& request;
    ~CloseOnReturn() { request.Close(); }
  } closing{slot.request};
  // An Interrupt that came before the request was there found nothing to close.
  if (holder.interrupted) return Round::kFailed;
  log_.Line("Succeeded. Enter send request loop ...");
  const SendOutcome outcome =
      session_.SendUntilAnswered(connection, post, extra_body, SendStyle::kRequest, &url, nullptr);
  const bool ok = outcome.kind == SendOutcome::Kind::kAnswered && outcome.status == HTTP_STATUS_OK;
  if (ok) {
    reconnect_.ReconnectSucceeded();
    log_.Line("OK");
  }
  log_.Line("Loop left.");
  if (outcome.kind == SendOutcome::Kind::kDeclined) return Round::kFatal;
  if (!ok) return Round::kFailed;

  log_.Line("Reading ...");
  std::string body;
  // The read cap is derived from the expected answer length, not from kBodyMax.
  const BodyRead read = ReadBody(post, kReadPiece, AnswerBodyCap(answer_length), body,
                                 [this](std::size_t n) { log_.Line("Read " + Number(n) + " bytes."); });
  if (read == BodyRead::kFailed) {
    log_.Line("Failed: " + Number(GetLastError()));
    return Round::kFailed;
  }
  // The body is the answer in base64: its tokens and keys stay out of the log.
  log_.Line("Reply: " + Number(body.size()) + " characters.");
  log_.Line("Setting \"Has Connected\" flag.");
  reconnect_.NoteConnected();
  log_.Line("All read. Closing request ...");
  slot.request.Close();
  log_.Line("Closed. Decoding ...");
  return TakeAnswer(body, answer_length, answer, variable_length);
}

WinHttpTunnel::Round WinHttpTunnel::TakeAnswer(const std::string& body, std::size_t answer_length, Bytes& answer,
                                               bool variable_length) {
  Bytes decoded = Base64Decode(body);
  log_.Line("Decoded: " + LoggableAnswer(decoded, 0));
  log_.Line("Checking length ...");
  // A longer answer is accepted only when variable_length is set. A shorter one is always
  // rejected. Example: asked 16, decoded 20: accepted and cut to 16 if variable, otherwise
  // kBadLength.
  const bool longer_variable = variable_length && decoded.size() > answer_length;
  if (decoded.size() != answer_length && !longer_variable) {
    log_.Line("Length of reply (" + Number(decoded.size()) + ") differs from requested reply length: (" +
              Number(answer_length) + ")");
    return Round::kBadLength;
  }
  log_.Line("Checked. Poke ...");
  // Never more than the caller asked for.
  decoded.resize(answer_length);
  answer = std::move(decoded);
  log_.Line("Poked.");
  return Round::kAnswered;
}

}  // namespace orv
