// The session client's own threads: the event thread, the request-channel
// keep-alive and the HTTP keep-alive, and how they are stopped.
//
// A thread that blocks in an exchange keeps its connection in a member
// while the exchange may block, under thread_lock_, so that
// StopSessionThreads can interrupt exactly that exchange. The stop flags are
// set under the same lock: a thread either sees the flag before it blocks,
// or its connection is interrupted.

#include "session/session_client.h"

namespace orv {
namespace {

constexpr std::int32_t kEventJoined = 1;
constexpr std::int32_t kEventListChanged = 3;
constexpr std::int32_t kEventDetailsChanged = 4;

const ClientRecord* FindClient(const ClientList& list, std::int32_t id) {
  for (const ClientRecord& record : list.records) {
    if (record.id == id) return &record;
  }
  return nullptr;
}

const ParticipantRecord* FindParticipant(const ParticipantList& list, std::int32_t id) {
  for (const ParticipantRecord& record : list.records) {
    if (record.id == id) return &record;
  }
  return nullptr;
}

// Whether the holder of `id` now is someone else than before: the id was
// not in the session, or its name or time of joining changed.
bool NewHolder(std::int32_t id, const ClientList& clients_before, const ParticipantList& participants_before,
               const ClientList& clients_now, const ParticipantList& participants_now) {
  const ClientRecord* was = FindClient(clients_before, id);
  const ClientRecord* is = FindClient(clients_now, id);
  if (was == nullptr || (is != nullptr && is->name != was->name)) return true;
  const ParticipantRecord* had = FindParticipant(participants_before, id);
  const ParticipantRecord* has = FindParticipant(participants_now, id);
  if (had == nullptr || has == nullptr) return false;  // nothing to compare
  return had->name != has->name || had->hour != has->hour || had->minute != has->minute || had->second != has->second;
}

}  // namespace

bool SessionClient::Stopping() const { return event_stop_.load() || leaving_.load(); }

void SessionClient::ServerClosed() {
  // A client that is stopping or leaving sees its requests fail too; the
  // session was not closed by the server then.
  if (Stopping()) return;
  log_.Line(kServerClosedText);
  SetState(SessionStateValue::kClosedByServer);
  session_.EndSession(kServerClosedReason, kServerClosedText);
}

ConnectionLease SessionClient::TakeConnection(std::atomic<Connection*>& slot) {
  ConnectionLease connection = channel_.AcquireConnection();
  {
    std::lock_guard<std::mutex> hold(thread_lock_);
    if (!event_stop_.load()) {
      slot.store(connection.Get());
      return connection;
    }
  }
  return {};  // the lease ends outside the thread lock
}

void SessionClient::GiveBack(std::atomic<Connection*>& slot, ConnectionLease connection) {
  {
    std::lock_guard<std::mutex> hold(thread_lock_);
    slot.store(nullptr);
  }
  connection.Reset();
}

// --- the event thread ------------------------------------------------------------

void SessionClient::StartSessionThreads() {
  if (event_thread_.joinable()) return;
  event_thread_ = std::thread([this] { EventThread(); });
}

bool SessionClient::ReleaseEventThread() {
  if (!event_thread_.joinable()) return false;
  event_release_.Set();
  return true;
}

void SessionClient::EventThread() {
  for (;;) {
    event_release_.Wait();
    bool given_up = false;
    ConnectionLease connection = event_stop_.load() ? ConnectionLease() : TakeEventConnection(given_up);
    if (!connection) {
      if (given_up) continue;  // the round was given up before this thread began
      break;
    }
    WaitForEvents(*connection);
    GiveBack(event_connection_, std::move(connection));
    if (event_stop_.load() || !rejoining_.load()) break;
    // The round that released this thread was given up: wait for the next.
    event_parked_.Set();
  }
  event_stopped_.Set();
}

ConnectionLease SessionClient::TakeEventConnection(bool& given_up) {
  ConnectionLease connection = channel_.AcquireConnection();
  {
    std::lock_guard<std::mutex> hold(thread_lock_);
    if (!event_stop_.load() && event_release_.IsSet()) {
      event_connection_.store(connection.Get());
      return connection;
    }
    given_up = !event_stop_.load();
  }
  return {};  // the lease ends outside the thread lock
}

void SessionClient::WaitForEvents(Connection& connection) {
  while (!event_stop_.load()) {
    Bytes answer;
    EventAnswer event;
    if (!HeaderRequest(SessionOp::kWaitEvent, kEventAnswerSize, answer, &connection) ||
        !ParseEventAnswer(answer, event) || !event.header.success) {
      ServerClosed();
      return;
    }
    HandleEvent(event.kind, event.text);
  }
}

void SessionClient::HandleEvent(std::int32_t kind, const std::string& text) {
  if (event_arrived_) event_arrived_();
  if (kind == kEventJoined) {
    TakeJoiners(ClientListCopy(), ParticipantListCopy());
  } else if (kind == kEventListChanged) {
    // Someone left or was disconnected: the participant count that the
    // frame layer's rules for larger sessions read must follow.
    FetchClientList();
    FetchParticipantList();
  } else if (kind == kEventDetailsChanged) {
    FetchParticipantList();
  }
  // Every other kind (0 when the relay ended a long hold, and kinds this
  // client does not know) is passed on without action of its own.
  events_.OnSessionEvent(kind, text);
}

void SessionClient::TakeJoiners(const ClientList& clients_before, const ParticipantList& participants_before) {
  FetchClientList();
  FetchParticipantList();
  const ClientList clients = ClientListCopy();
  const ParticipantList participants = ParticipantListCopy();
  const std::uint32_t own = Identity().participant_id;
  for (const ClientRecord& client : clients.records) {
    if (static_cast<std::uint32_t>(client.id) == own) continue;
    SetState(SessionStateValue::kClientJoined);
    if (NewHolder(client.id, clients_before, participants_before, clients, participants)) {
      events_.ResetPeer(client.id);
    }
    events_.ActivatePeer(client.id);
  }
}

// --- the request-channel keep-alive ---------------------------------------------------

void SessionClient::StartKeepAlive() {
  std::call_once(keep_alive_once_, [this] {
    std::lock_guard<std::mutex> hold(thread_lock_);
    if (!event_stop_.load()) keep_alive_thread_ = std::thread([this] { KeepAliveThread(); });
  });
}

void SessionClient::KeepAliveThread() {
  do {
    if (!SendKeepAlive()) {
      ServerClosed();
      break;
    }
  } while (!clock_.WaitFor(keep_alive_stop_, timings_.keep_alive_ms));
  keep_alive_stopped_.Set();
}

bool SessionClient::SendKeepAlive() {
  ConnectionLease connection = TakeConnection(keep_alive_connection_);
  if (!connection) return false;
  Bytes answer;
  AnswerHeader header;
  const bool ok = HeaderRequest(SessionOp::kKeepAlive, kAnswerHeaderSize, answer, connection.Get()) &&
                  ParseAnswerHeader(answer, header) && header.success;
  GiveBack(keep_alive_connection_, std::move(connection));
  return ok;
}

// --- the HTTP keep-alive ----------------------------------------------------------------

void SessionClient::StartHttpKeepAlive(std::function<void(ByteView request)> send_over_http) {
  if (http_keep_alive_thread_.joinable() || !send_over_http) return;
  http_keep_alive_stop_.Reset();
  http_keep_alive_thread_ = std::thread([this, send = std::move(send_over_http)] {
    while (!clock_.WaitFor(http_keep_alive_stop_, timings_.http_keep_alive_ms)) {
      send(BuildHeaderRequest(SessionOp::kKeepAlive, Identity()));
    }
  });
}

void SessionClient::StopHttpKeepAlive() {
  http_keep_alive_stop_.Set();
  if (http_keep_alive_thread_.joinable()) http_keep_alive_thread_.join();
}

// --- stopping ------------------------------------------------------------------------------

void SessionClient::StopSessionThreads() {
  {
    std::lock_guard<std::mutex> hold(thread_lock_);
    event_stop_.store(true);
    for (Connection* held : {event_connection_.load(), keep_alive_connection_.load()}) {
      if (held != nullptr) channel_.Interrupt(*held);
    }
  }
  event_release_.Set();
  keep_alive_stop_.Set();
  JoinThread(event_thread_, event_stopped_, "Event thread");
  JoinThread(keep_alive_thread_, keep_alive_stopped_, "Keep-alive thread");
}

void SessionClient::JoinThread(std::thread& thread, Event& stopped, const char* name) {
  if (!thread.joinable()) return;
  // Woken threads end on their own; one that takes longer than the limit
  // is noted in the log and still waited for, never left running.
  if (!clock_.WaitFor(stopped, timings_.stop_wait_ms)) {
    log_.Line(std::string(name) + " did not stop within " + std::to_string(timings_.stop_wait_ms) + " ms.");
  }
  thread.join();
}

}  // namespace orv
