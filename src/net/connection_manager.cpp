/*
 * Opens connections to relay host 1 and runs request/answer exchanges on them. Connect tries a
 * direct TCP connection first and falls back to the HTTP tunnel; once HTTP has been chosen, later
 * connects go straight to the tunnel. RequestAnswer codes the request, then ExchangeLoop
 * reconnects, sends and receives until it gets an answer or a retry rule says stop, and TakeAnswer
 * decodes the result. Interrupt sets a flag on the connection that every loop checks, so a blocked
 * exchange returns instead of retrying.
 */
#include "net/connection_manager.h"

#include <algorithm>
#include <limits>

#include "wire/session_requests.h"

namespace orv {
namespace {

constexpr std::size_t kReceiveStep = 3000;    // the answer buffer grows by this much
constexpr std::size_t kReceiveChunk = 500;    // at most this much per receive
// The byte offset, inside a variable-length answer, of the 32-bit word that gives its actual
// length; at least kLengthWordEnd (8) bytes must arrive before it can be read.
constexpr std::size_t kLengthWordOffset = 4;  // a variable answer's own length
constexpr std::size_t kLengthWordEnd = kLengthWordOffset + 4;

}  // namespace

ConnectionManager::ConnectionManager(SocketApi& sockets, PayloadCodec& codec, ReconnectPolicy& reconnect,
                                     TransferLog& log, Clock& clock, HttpTunnel* tunnel)
    : sockets_(sockets), codec_(codec), reconnect_(reconnect), log_(log), tunnel_(tunnel), pool_(clock) {}

void ConnectionManager::SetRelayHosts(const std::string& host1, const std::string& host2) {
  {
    std::lock_guard<std::mutex> hold(hosts_lock_);
    host1_ = host1;
    host2_ = host2;
  }
  // Runs after the hosts lock is released; idle connections to the old hosts are closed so they
  // are not reused.
  pool_.CloseIdle();
}

std::string ConnectionManager::RelayHost1() const {
  std::lock_guard<std::mutex> hold(hosts_lock_);
  return host1_;
}

std::string ConnectionManager::RelayHost2() const {
  std::lock_guard<std::mutex> hold(hosts_lock_);
  return host2_;
}

ConnectionMode ConnectionManager::Mode() const {
  std::lock_guard<std::mutex> hold(connect_lock_);
  return mode_;
}

void ConnectionManager::Interrupt(Connection& connection) {
  // The flag is set before the socket is shut down so that the loop woken by the shutdown sees it
  // and returns rather than reconnecting.
  connection.interrupted = true;
  connection.ShutdownSocket();
  // An HTTP exchange blocks inside the tunnel, where no socket of ours is.
  if (tunnel_ != nullptr) tunnel_->Interrupt(connection);
}

void ConnectionManager::ShutdownAll() {
  // Without a tunnel only the pool's sockets are shut down; with one, the tunnel is also told
  // about each connection the pool passes to the callback.
  if (tunnel_ == nullptr) return pool_.ShutdownAll();
  pool_.ShutdownAll([this](const Connection& connection) { tunnel_->Interrupt(connection); });
}

// --- connecting ------------------------------------------------------------

bool ConnectionManager::Connect(Connection& connection, bool force_http) {
  // Held through the whole attempt so that only one thread at a time decides between direct and
  // HTTP; it also guards the name cache used in ConnectTcp.
  std::lock_guard<std::mutex> hold(connect_lock_);
  log_.Line("Connect: Establishing server connection ...");
  bool opened = false;
  // Direct is skipped once the mode is HTTP or when the caller forces HTTP.
  if (mode_ != ConnectionMode::kHttp && !force_http) {
    log_.Line("Trying direct.");
    if (std::unique_ptr<StreamSocket> socket = ConnectTcp(RelayHost1(), direct_port_, kConnectTimeoutMs)) {
      log_.Line("Succeeded. Connected directly to server.");
      mode_ = ConnectionMode::kDirect;
      connection.AttachSocket(std::move(socket));
      // The port field records the protocol, not the TCP port: it is always kDirectPort here even
      // when SetDirectPort chose another port, because ExchangeLoop checks for kDirectPort.
      connection.port = kDirectPort;
      opened = true;
    } else {
      log_.Line("Failed. Trying HTTP...");
    }
  }
  if (!opened) opened = HttpConnect(connection, force_http);
  if (opened) pool_.NoteConnected(connection);
  return opened;
}

bool ConnectionManager::HttpConnect(Connection& connection, bool force_http) {
  // Set before the tunnel check, so a failed HTTP attempt also leaves the port at kHttpPort.
  connection.port = kHttpPort;
  if (tunnel_ == nullptr) {
    // Without a tunnel (POSIX builds) HTTP is no choice, so the mode stays
    // open for direct.
    log_.Line("Failed: no HTTP tunnel in this program");
    return false;
  }
  int error = 0;
  const bool opened = tunnel_->Connect(connection, RelayHost1(), error);
  log_.Line(opened ? std::string("Succeeded.") : "Failed: " + std::to_string(error));
  // When HTTP was not forced, the mode becomes HTTP whether or not the tunnel connect succeeded,
  // so later connects go straight to the tunnel.
  if (!force_http) mode_ = ConnectionMode::kHttp;
  return opened;
}

std::unique_ptr<StreamSocket> ConnectionManager::ConnectTcp(const std::string& host, std::uint16_t port,
                                                            std::uint32_t timeout_ms) {
  log_.Line("Trying to connect to: " + host + ":" + std::to_string(port));
  int error = 0;
  // The socket is opened before the name is resolved; on each failure below, returning nullptr
  // destroys it.
  std::unique_ptr<StreamSocket> socket = sockets_.Open(error);
  if (!socket) {
    log_.Line("Failed to create socket: " + std::to_string(error));
    return nullptr;
  }
  const std::optional<std::uint32_t> address = ResolveCached(host);
  if (!address) {
    log_.Line("Could not resolve.");
    return nullptr;
  }
  log_.Line("Resolved to: " + DottedAddress(*address));
  if (!socket->ConnectWithin(*address, port, timeout_ms)) {
    log_.Line("Could not connect: " + std::to_string(socket->LastError()));
    return nullptr;
  }
  log_.Line("Successfully connected.");
  reconnect_.NoteConnected();
  return socket;
}

std::optional<std::uint32_t> ConnectionManager::ResolveCached(const std::string& host) {
  // A hit needs a non-empty cached name; a failed resolve leaves the previous entry in place.
  if (!cached_name_.empty() && host == cached_name_) return cached_address_;
  const std::optional<std::uint32_t> address = sockets_.Resolve(host);
  if (address) {
    cached_name_ = host;
    cached_address_ = *address;
  }
  return address;
}

ConnectionLease ConnectionManager::PrepareConnection() {
  log_.Line("Prepare & Get Connection");
  ConnectionLease lease = pool_.Acquire();
  Connection& connection = *lease;
  // An idle connection that is still open is handed out without a second prepare request.
  if (!connection.Open()) {
    Bytes answer;
    // The answer is read only for success; RequestAnswer opens the connection itself through
    // ExchangeLoop when it has no handle.
    bool ready = RequestAnswer(connection, BuildPrepareRequest(), kAnswerHeaderSize, answer);
    if (ready && !connection.Open()) ready = Connect(connection);
    if (!ready) {
      // The connection is closed before the empty lease is returned, so it goes back to the pool
      // without a handle.
      connection.Close();
      return {};
    }
  }
  // Only direct connections have a socket; HTTP ones get no socket options.
  if (connection.socket) connection.socket->SetDataOptions(kDataTimeoutMs);
  return lease;
}

// --- the request channel ------------------------------------------------------

bool ConnectionManager::RequestAnswer(Connection& connection, ByteView request, std::size_t answer_length,
                                      Bytes& answer, ByteView extra_body, bool variable_length) {
  // Cleared first so that every failure path leaves the caller an empty answer.
  answer.clear();
  if (connection.interrupted) return false;
  log_.Line("Request & Answer");
  log_.Line("Encrypting request ...");
  // EncodeRequest takes the length as int32, so larger lengths fail here rather than being
  // narrowed.
  if (answer_length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return false;
  const std::optional<RelayRequest> coded = EncodeRequest(codec_, request, static_cast<std::int32_t>(answer_length));
  if (!coded) {
    log_.Line("Request cannot be coded.");
    return false;
  }
  if (coded->coded) log_.Line("Request is encrypted.");
  log_.Line("Entering connect/reconnect loop ...");
  Bytes raw_answer;
  if (!ExchangeLoop(connection, *coded, extra_body, variable_length, raw_answer)) return false;
  // Reached only after an answer has arrived, on either transport.
  reconnect_.ReconnectSucceeded();
  connection.needs_prepare = false;
  return TakeAnswer(coded->coded, answer_length, std::move(raw_answer), answer);
}

bool ConnectionManager::ExchangeLoop(Connection& connection, const RelayRequest& request, ByteView extra_body,
                                     bool variable_length, Bytes& raw_answer) {
  // The length as it travels, which may differ from the plain length when the request is coded.
  const auto answer_length = static_cast<std::size_t>(request.answer_length);
  // Counts only closes by the server and failed sends; receive errors and failed connects go
  // through MayRetry instead.
  int closes = 0;
  for (;;) {
    if (connection.interrupted) return false;
    if (!connection.Open()) {
      // A connect that fails is a transport failure like any other.
      if (!Connect(connection) && !MayRetry(connection)) return false;
      continue;
    }
    if (connection.port == kHttpPort && tunnel_ != nullptr) {
      // The tunnel does its own retries, so its result ends the loop either way.
      return tunnel_->RequestAnswer(connection, request.bytes, answer_length, raw_answer, extra_body, variable_length);
    }
    if (connection.port != kDirectPort || !connection.socket) {
      log_.Line("Unexpected protocol value: " + std::to_string(connection.port));
      return false;
    }
    const ExchangeStep step =
        DirectExchange(connection, request.bytes, answer_length, extra_body, variable_length, raw_answer);
    if (step == ExchangeStep::kAnswered) return true;
    // Any outcome other than an answer closes the handle, so the next pass reconnects.
    connection.Close();
    // An answer that claims too large a length is not retried.
    if (connection.interrupted || step == ExchangeStep::kBadLength) return false;
    if (step == ExchangeStep::kReceiveFailed) {
      if (!MayRetry(connection)) return false;
      continue;
    }
    // Closed by the server, or a send that failed: retried a few times at once.
    if (++closes >= kMaxCloseRetries) {
      log_.Line("Too many retries");
      return false;
    }
  }
}

bool ConnectionManager::MayRetry(Connection& connection) {
  if (connection.interrupted) return false;
  if (reconnect_.ReconnectAllowed()) return true;
  log_.Line("Reconnect failed. Exiting ...");
  return false;
}

ConnectionManager::ExchangeStep ConnectionManager::DirectExchange(Connection& connection, ByteView request,
                                                                  std::size_t answer_length, ByteView extra_body,
                                                                  bool variable_length, Bytes& raw_answer) {
  log_.Line("Writing request: " + LoggableRequest(request));
  // Request and extra body are joined so that they go out in a single SendAll.
  Bytes out(request.begin(), request.end());
  out.insert(out.end(), extra_body.begin(), extra_body.end());
  if (!connection.socket->SendAll(out)) {
    log_.Line("Failed: " + std::to_string(connection.socket->LastError()));
    return ExchangeStep::kSendFailed;
  }
  log_.Line("Written: " + std::to_string(out.size()) + " bytes.");
  return ReceiveAnswer(*connection.socket, answer_length, variable_length, raw_answer);
}

ConnectionManager::ExchangeStep ConnectionManager::ReceiveAnswer(StreamSocket& socket, std::size_t answer_length,
                                                                 bool variable_length, Bytes& raw_answer) {
  // The buffer never grows past answer_length + one step: the loop ends as
  // soon as answer_length bytes arrived, whatever the relay sends.
  const std::size_t largest = answer_length + kReceiveStep;
  Bytes buffer(std::min(kReceiveStep, largest));
  std::size_t received = 0;
  std::size_t expected = answer_length;
  for (;;) {
    if (buffer.size() - received < kReceiveChunk) buffer.resize(std::min(buffer.size() + kReceiveStep, largest));
    // At most 500 bytes per receive, and never past the buffer end.
    const std::size_t room = std::min(kReceiveChunk, buffer.size() - received);
    const std::int64_t n = socket.Receive(buffer.data() + received, room);
    if (n == 0) {
      log_.Line("Closed - too less bytes: " + std::to_string(received) + " of " + std::to_string(expected) +
                " - return failure.");
      return ExchangeStep::kClosed;
    }
    if (n < 0) {
      log_.Line("Failed: " + std::to_string(socket.LastError()));
      return ExchangeStep::kReceiveFailed;
    }
    log_.Line("Receiving: " +
              LoggableAnswer(ByteView(buffer.data() + received, static_cast<std::size_t>(n)), received));
    received += static_cast<std::size_t>(n);
    if (variable_length && received >= kLengthWordEnd) {
      const auto own_length = static_cast<std::int32_t>(LoadLe32(buffer.data() + kLengthWordOffset));
      // A positive length above what the caller expects is an error; zero or a negative value
      // keeps answer_length as the target.
      if (own_length > 0 && static_cast<std::size_t>(own_length) > answer_length) {
        log_.Line("Answer longer than expected: " + std::to_string(own_length) + " of " +
                  std::to_string(answer_length));
        return ExchangeStep::kBadLength;
      }
      // For example, answer_length 200 with a length word of 100 ends the answer after 100 bytes.
      if (own_length > 0) expected = static_cast<std::size_t>(own_length);
    }
    if (received >= expected) {
      log_.Line("Setting \"Has Connected\" flag.");
      reconnect_.NoteConnected();
      // Bytes received beyond `expected` in the last chunk are dropped.
      raw_answer.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(expected));
      return ExchangeStep::kAnswered;
    }
  }
}

bool ConnectionManager::TakeAnswer(bool coded, std::size_t answer_length, Bytes raw_answer, Bytes& answer) {
  if (!coded) {
    // An uncoded answer (for example, from the tunnel) is cut to answer_length; a shorter one is
    // passed on as it is.
    if (raw_answer.size() > answer_length) raw_answer.resize(answer_length);
    answer = std::move(raw_answer);
    return true;
  }
  Bytes plain = DecodeAnswer(codec_, raw_answer);
  // A coded answer must decode to exactly answer_length bytes; an answer coded under another key
  // fails here.
  if (plain.size() != answer_length) {
    log_.Line("Length of decrypted reply is different from lReplyLen");
    return false;
  }
  answer = std::move(plain);
  return true;
}

}  // namespace orv
