/*
 * Runs two threads that talk to relay host 2 over WinINet. The read thread repeats a GET for
 * frames and passes each complete body to deliver_. The send thread posts one batch at a time,
 * which WriteBatch hands over through slot_ under lock_ and signals with data_ready_. Each round
 * opens its connection on demand in EnsureConnected, builds a tunnel URL from a fresh identity and
 * the random source, and sends until answered. A non-200 answer or a failed body read closes the
 * handles and asks the reconnect policy whether to go again. A thread that ends while stop_ is
 * still false ends the session through ThreadGaveUp.
 */
#include "net/http_frame_stream_win.h"

#include <cstdio>
#include <string>
#include <utility>

namespace orv {
namespace {

constexpr std::size_t kFirstBytesShown = 50;
// As a two's complement int32, -1 has every bit set, so EndSession receives all reason bits.
constexpr std::int32_t kAllReasonBits = -1;

std::string Number(std::size_t value) { return std::to_string(value); }

std::string HandleText(const void* handle) {
  char text[32];
  std::snprintf(text, sizeof(text), "%p", handle);
  return text;
}

// A stream body that could not be read whole.
std::string ReadFailure(BodyRead read, DWORD error) {
  // A kTooLong read gives "more than 4194304 bytes" (4 << 20). Any other read gives the WinINet
  // error number.
  return read == BodyRead::kTooLong ? "more than " + Number(HttpFrameStream::kBodyMax) + " bytes" : Number(error);
}

// This is a view into the string's own storage, not a copy, so it is valid only while `text` lives
// unchanged.
ByteView AsBytes(const std::string& text) {
  return ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

}  // namespace

// --- shared by both threads ---------------------------------------------------------------

HttpFrameStream::HttpFrameStream(WinInetSession& http, ReconnectPolicy& reconnect, SessionLink& session,
                                 RandomSource& random, std::function<std::string()> host2,
                                 std::function<SessionIdentity()> identity, FrameStreamCallbacks callbacks)
    : http_(http),
      reconnect_(reconnect),
      session_(session),
      random_(random),
      log_(http.Log()),
      host2_(std::move(host2)),
      identity_(std::move(identity)),
      callbacks_(std::move(callbacks)) {}

HttpFrameStream::~HttpFrameStream() { Stop(); }

void HttpFrameStream::Stop() {
  // stop_ is set before the lock below is taken, and StartReading and WriteBatch check it under
  // that lock. So no thread can be started after the handles are moved out.
  stop_ = true;
  // Closing the requests makes a blocked send or read return. The
  // connections are closed once their threads are gone (see SharedInternet).
  read_request_.Shutdown();
  send_request_.Shutdown();
  // The send thread may be blocked in data_ready_.Wait(), and without this wake-up it would never
  // see stop_.
  data_ready_.Set();
  std::thread reader, sender;
  {
    // The handles are moved out under the lock but joined outside it, because the threads take
    // lock_ themselves (TakeBatch, ReportWrite, FinishSending). A second Stop finds nothing
    // joinable.
    std::lock_guard<std::mutex> hold(lock_);
    reader = std::move(read_thread_);
    sender = std::move(send_thread_);
  }
  if (reader.joinable()) reader.join();
  if (sender.joinable()) sender.join();
  // The connections close only after both joins, since the threads use them up to their last step.
  read_connection_.Shutdown();
  send_connection_.Shutdown();
}

bool HttpFrameStream::EnsureConnected(SharedInternet& target, const char* password_line) {
  // An open connection is reused. A closed one (after LogDisconnect or Close) makes this ask
  // host2_() again and connect anew.
  if (target.Get() != nullptr) return true;
  DWORD error = 0;
  ScopedInternet connection = http_.ConnectTo(host2_(), error);
  if (!connection) {
    log_.Line("Failed: " + Number(error));
    return false;
  }
  if (!http_.Credentials().empty()) {
    log_.Line(password_line);
    http_.ApplyCredentials(connection.Get());
  }
  // The handle is read before the move, because after Set the local ScopedInternet no longer holds
  // it.
  const HINTERNET handle = connection.Get();
  if (!target.Set(std::move(connection))) return false;
  log_.Line("Connected: " + HandleText(handle));
  return true;
}

void HttpFrameStream::LogDisconnect(SharedInternet& connection) {
  // This logs before closing, while Get still returns the handle being dropped.
  log_.Line("Disconnected: " + HandleText(connection.Get()));
  connection.Close();
}

void HttpFrameStream::ThreadGaveUp() {
  // This is skipped when the session is already ending, for instance when the other thread gave up
  // first.
  if (!session_.Ending()) session_.EndSession(kAllReasonBits, "");
}

// --- the read thread ---------------------------------------------------------------------

bool HttpFrameStream::StartReading(Deliver deliver) {
  std::lock_guard<std::mutex> hold(lock_);
  // The thread starts at most once per stream. deliver_ is stored before the thread starts, so
  // ReadLoop always finds it set.
  if (stop_ || read_thread_.joinable()) return false;
  deliver_ = std::move(deliver);
  read_thread_ = std::thread(&HttpFrameStream::ReadLoop, this);
  return true;
}

void HttpFrameStream::ReadLoop() {
  // Each ReadRound is one GET. The loop ends when a round returns false or Stop is called.
  while (!stop_ && ReadRound()) {}
  if (!stop_) ThreadGaveUp();
}

bool HttpFrameStream::ReadRound() {
  log_.Line("Connect ...");
  if (!EnsureConnected(read_connection_, "Set password (tunnelread)")) return false;
  const HINTERNET connection = read_connection_.Get();
  log_.Line("Connected. Create request ...");
  // The URL is rebuilt every round, so each GET carries the current identity and a new random
  // part.
  const TunnelUrl url = MakeTunnelUrl(BuildHeaderRequest(SessionOp::kReadFrames, identity_()), random_);
  log_.Line("Url: " + url.loggable);
  DWORD error = 0;
  if (!read_request_.Set(http_.OpenRequest(connection, "GET", url.url, true, error))) return false;
  const HINTERNET request = read_request_.Get();
  // A null request means OpenRequest failed. This is not logged when Stop caused it.
  if (request == nullptr) {
    if (!stop_) log_.Line("Error creating request: " + Number(error));
    return false;
  }
  log_.Line("Succeeded. Enter send loop ...");
  // The GET has no body. Passing &stop_ lets the send loop return kStopped once Stop is called.
  const SendOutcome outcome = http_.SendUntilAnswered(connection, request, {}, SendStyle::kThread, &url, &stop_);
  if (outcome.kind == SendOutcome::Kind::kStopped) {
    log_.Line("Exit.");
    return false;
  }
  // A declined request ends the thread but keeps the connection open.
  if (outcome.kind == SendOutcome::Kind::kDeclined) {
    log_.Line("Failed.");
    read_request_.Close();
    return false;
  }
  // Any other outcome, or a status other than 200, drops both request and connection. If the
  // policy allows a retry, the next round reconnects in EnsureConnected.
  if (outcome.kind != SendOutcome::Kind::kAnswered || outcome.status != HTTP_STATUS_OK) {
    log_.Line("Failed. Signal UI ...");
    read_request_.Close();
    LogDisconnect(read_connection_);
    if (reconnect_.ReconnectAllowed()) return true;
    log_.Line("Failed.");
    return false;
  }
  reconnect_.ReconnectSucceeded();
  log_.Line("OK");

  log_.Line("Read ...");
  std::string body;
  // The body is read in pieces of 32768 bytes up to kBodyMax. Each piece's size goes to the
  // received callback.
  const BodyRead read = ReadBody(request, kStreamPiece, kBodyMax, body, [this](std::size_t n) {
    if (callbacks_.received) callbacks_.received(n);
    log_.Line("Read " + Number(n) + " bytes.");
  });
  if (read != BodyRead::kComplete) {
    // The error is taken at once, before any logging could overwrite it.
    const DWORD read_error = GetLastError();
    if (stop_) return false;
    // A body past the cap is not cut: a frame stream with a hole is worse than a new GET.
    log_.Line("Failed: " + ReadFailure(read, read_error));
    log_.Line("Signal UI ...");
    read_request_.Close();
    const bool again = reconnect_.ReconnectAllowed();
    if (!again) log_.Line("Failed.");
    read_connection_.Close();
    return again;
  }
  log_.Line("Read " + Number(body.size()) + " bytes. Wait for event ...");
  log_.Line("Satisifed. Signal ...");
  // Frames read after Stop are dropped rather than delivered.
  if (stop_) return false;
  log_.Line("First few bytes: " + LoggableBytes(AsBytes(body), kFirstBytesShown));
  log_.Line("POL: " + HandleText(body.data()));
  // The view points into `body`, so deliver_ must copy whatever it keeps past the call.
  deliver_(AsBytes(body));
  log_.Line("Signalled.");
  // Only the request is closed. The connection stays open for the next GET.
  read_request_.Close();
  return true;
}

// --- the send thread -----------------------------------------------------------------------

bool HttpFrameStream::WriteBatch(ByteView batch) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // At most one batch is on its way at a time. A second call before written or failed fires is
    // refused.
    if (stop_ || send_ended_ || batch_in_flight_) return false;
    // The bytes are copied, so the caller's buffer may go away as soon as this returns.
    slot_.assign(batch.begin(), batch.end());
    batch_waiting_ = true;
    batch_in_flight_ = true;
    // The send thread is started here, on the first batch. Doing it under the lock means two
    // racing first batches cannot both start one.
    if (!send_thread_.joinable()) send_thread_ = std::thread(&HttpFrameStream::SendLoop, this);
  }
  data_ready_.Set();
  return true;
}

void HttpFrameStream::ReportWrite(bool written) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // The in-flight mark is cleared before the callback runs, so the callback may call WriteBatch
    // with the next batch.
    batch_in_flight_ = false;
  }
  const std::function<void()>& report = written ? callbacks_.written : callbacks_.failed;
  if (report) report();
}

void HttpFrameStream::SendLoop() {
  bool gave_up = false;
  while (!stop_) {
    log_.Line("Connect ...");
    if (!EnsureConnected(send_connection_, "Set password (tunnelsend)")) {
      gave_up = true;
      break;
    }
    log_.Line("Preparing connection ...");
    log_.Line("Prepared.");
    log_.Line("Connected. Wait ...");
    // data_ready_ is an auto-reset event. It is set by WriteBatch for a new batch and by Stop.
    data_ready_.Wait();
    if (stop_) {
      log_.Line("Exit.");
      break;
    }
    log_.Line("Satisfied. Reading ...");
    Bytes batch;
    // Being woken with no batch in the slot is treated as giving up.
    if (!TakeBatch(batch)) {
      log_.Line("Null pointer. Exiting.");
      gave_up = true;
      break;
    }
    log_.Line("Peeked " + Number(batch.size()) + " bytes, starting with " + LoggableBytes(batch, kFirstBytesShown));
    log_.Line("Read.");
    const SendResult result = SendRound(batch);
    // The POST is closed after every round, whatever its result. Any retry opens a new one.
    send_request_.Close();
    if (result == SendResult::kEnd) {
      gave_up = true;
      break;
    }
  }
  // Only an end that Stop did not cause counts as giving up.
  FinishSending(gave_up && !stop_);
}

bool HttpFrameStream::TakeBatch(Bytes& batch) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!batch_waiting_) return false;
  // After the move the slot is cleared explicitly, since the state of a moved-from vector is
  // unspecified.
  batch = std::move(slot_);
  slot_.clear();
  batch_waiting_ = false;
  return true;
}

void HttpFrameStream::FinishSending(bool gave_up) {
  bool unreported = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // With send_ended_ set, every later WriteBatch returns false.
    send_ended_ = true;
    // Example: the policy refuses a retry, SendRound returns kEnd, and the batch is still in
    // flight. The failed callback then fires here, once, unless Stop was called.
    unreported = batch_in_flight_ && !stop_;
    batch_in_flight_ = false;
  }
  // The window must not wait for a batch nobody will write; WriteBatch
  // refuses from now on.
  if (unreported && callbacks_.failed) callbacks_.failed();
  if (gave_up) ThreadGaveUp();
}

HttpFrameStream::SendResult HttpFrameStream::SendRound(const Bytes& batch) {
  const HINTERNET connection = send_connection_.Get();
  SendFramesHeader header;
  header.identity = identity_();
  // The header tells the relay the POST body length.
  header.length = static_cast<std::int32_t>(batch.size());
  const TunnelUrl url = MakeTunnelUrl(BuildSendFramesHeader(header), random_);
  log_.Line("Url: " + url.loggable);
  DWORD error = 0;
  if (!send_request_.Set(http_.OpenRequest(connection, "POST", url.url, true, error))) return SendResult::kEnd;
  const HINTERNET request = send_request_.Get();
  // A failed OpenRequest goes through the policy like a failed answer, so it may be retried.
  if (request == nullptr) {
    log_.Line("Error creating request: " + Number(error));
    return AfterSendFailure();
  }
  log_.Line("Succeeded. Enter send loop ...");
  const SendOutcome outcome = http_.SendUntilAnswered(connection, request, batch, SendStyle::kThread, &url, &stop_);
  if (outcome.kind == SendOutcome::Kind::kStopped) {
    log_.Line("Exit signalled.");
    return SendResult::kEnd;
  }
  if (outcome.kind == SendOutcome::Kind::kDeclined) {
    log_.Line("Failed.");
    return SendResult::kEnd;
  }
  // sent fires whenever the relay answered, even with a non-200 status that is then treated as a
  // failure.
  if (outcome.kind == SendOutcome::Kind::kAnswered && callbacks_.sent) callbacks_.sent(batch.size());
  if (outcome.kind != SendOutcome::Kind::kAnswered || outcome.status != HTTP_STATUS_OK) return AfterSendFailure();
  reconnect_.ReconnectSucceeded();
  log_.Line("OK");
  return ReadSendAnswer(request);
}

HttpFrameStream::SendResult HttpFrameStream::ReadSendAnswer(HINTERNET request) {
  log_.Line("Read ...");
  std::string answer;
  // The answer body is read only to finish the exchange. Only its size is logged.
  const BodyRead read = ReadBody(request, kStreamPiece, kBodyMax, answer,
                                 [this](std::size_t n) { log_.Line("Read " + Number(n) + " bytes."); });
  if (read == BodyRead::kComplete) {
    log_.Line("Read " + Number(answer.size()) + " bytes. Signal sent ...");
    ReportWrite(true);
    log_.Line("Signalled.");
    return SendResult::kWritten;
  }
  if (stop_) return SendResult::kEnd;
  log_.Line("Failed: " + ReadFailure(read, GetLastError()));
  log_.Line("Signal UI ...");
  // The policy is asked before the handles close. On kRetry the batch is already reported failed.
  const SendResult result = WriteAgainIfAllowed();
  // The request first: closing its connection would free it behind our back.
  send_request_.Close();
  send_connection_.Close();
  return result;
}

HttpFrameStream::SendResult HttpFrameStream::AfterSendFailure() {
  // On Stop nothing is reported here. FinishSending also stays silent because stop_ is set.
  if (stop_) return SendResult::kEnd;
  log_.Line("Failed. Signal UI ...");
  // The request is closed before its connection, and the connection is then dropped so the next
  // round reconnects.
  send_request_.Close();
  LogDisconnect(send_connection_);
  const SendResult result = WriteAgainIfAllowed();
  if (result == SendResult::kRetry) log_.Line("New round.");
  return result;
}

HttpFrameStream::SendResult HttpFrameStream::WriteAgainIfAllowed() {
  // A refusal leaves the batch marked in flight, and FinishSending reports it failed.
  if (!reconnect_.ReconnectAllowed()) {
    log_.Line("Failed.");
    return SendResult::kEnd;
  }
  log_.Line("Reset sending flag ...");
  ReportWrite(false);
  log_.Line("Reset.");
  return SendResult::kRetry;
}

}  // namespace orv
