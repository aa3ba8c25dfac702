#pragma once
// This participant's side of a session on the relay: who it is (session
// number, second number, participant id), the requests of the request
// channel, the join loop, the session event thread and the two
// keep-alives, and leaving at the end.
//
// Threads: the join and the end run on the start-up thread; the event
// thread and the keep-alive threads are this class's own; the requests may
// be sent from any thread. The session lock guards the identity and the
// credentials, the list lock the two kept lists (readers get copies).

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "base/clock.h"
#include "base/event.h"
#include "net/relay_channel.h"
#include "net/session_link.h"
#include "net/stream_socket.h"
#include "net/transfer_log.h"
#include "session/session_ui.h"
#include "wire/key_exchange.h"
#include "wire/session_requests.h"

namespace orv {

// Where the session's events go.
class SessionEventSink {
 public:
  virtual ~SessionEventSink() = default;
  // A participant other than this one is in the session (frames from it
  // may now be taken).
  virtual void ActivatePeer(std::int32_t id) = 0;
  // A participant has just joined under an id that may have been held by
  // someone else before: whatever was kept for that id (sequence, half
  // assembled messages, acknowledgements) must not carry over. Called
  // before ActivatePeer for the same id.
  virtual void ResetPeer(std::int32_t id) = 0;
  // Every session event, after the lists were refreshed for it.
  virtual void OnSessionEvent(std::int32_t kind, const std::string& text) = 0;
};

// Results of JoinSession.
inline constexpr std::int32_t kJoinJoined = -1;
inline constexpr std::int32_t kJoinFailed = 0;
inline constexpr std::int32_t kJoinUpdate = -2;

// Error texts the join loop acts on (compared in lower case).
inline constexpr char kInvalidSessionId[] = "invalid session id";
inline constexpr char kBadPassword[] = "bad password";
inline constexpr char kPasswordRequired[] = "password required";
inline constexpr char kNoOtherClient[] = "No other client in that session";
inline constexpr char kServerClosedText[] = "Server has closed the session.";
inline constexpr std::int32_t kServerClosedReason = 1;

enum class SessionStateValue : std::int32_t { kNone = 0, kClientJoined = 3, kClosedByServer = 4 };

struct SessionTimings {
  std::int64_t keep_alive_ms = 20'000;
  std::int64_t http_keep_alive_ms = 30'000;
  std::int64_t stop_wait_ms = 2'000;
};

class SessionClient {
 public:
  SessionClient(RelayChannel& channel, SessionKeyExchange& keys, SocketApi& sockets, SessionLink& session,
                SessionEventSink& events, TransferLog& log, Clock& clock, const SessionTimings& timings = {});
  ~SessionClient();  // stops the threads
  SessionClient(const SessionClient&) = delete;
  SessionClient& operator=(const SessionClient&) = delete;

  // --- identity and credentials --------------------------------------------
  SessionIdentity Identity() const;
  void SetSessionNumber(std::uint32_t number);
  void SetCredentials(std::string_view password, std::string_view alias);
  std::string Password() const;
  std::string Alias() const;
  // The failed join's flags for start-up.
  bool JoinFailed() const { return join_failed_; }
  bool JoinCancelled() const { return join_cancelled_; }
  bool ConnectionErrorShown() const { return connection_error_shown_; }
  SessionStateValue State() const { return state_.load(); }
  Event& StateChanged() { return state_event_; }

  // --- the join ------------------------------------------------------------
  // The join loop: kJoinJoined, kJoinFailed or kJoinUpdate. n is the session
  // number from the command line, or 0. `ui` is called on this thread only.
  std::int32_t JoinSession(std::int32_t n, JoinUi& ui);
  // kQueryUpdate: the version the session needs ("" when the request failed).
  std::string QueryUpdate(std::uint32_t session_number);
  // kJoin with the current number and credentials; on failure
  // `error` holds the relay's text (the three known ones in lower case).
  bool Join(std::string& error);
  // kCreate, used only by the scripted participant: creates a session
  // (wanted number, or 0) and joins it as its master.
  bool CreateSession(std::uint32_t wanted, std::string& error);

  // --- requests -------------------------------------------------------------
  bool FetchClientList();
  bool FetchParticipantList();
  ClientList ClientListCopy() const;
  ParticipantList ParticipantListCopy() const;
  // Count of the kept participant list (0 before the first fetch).
  std::int32_t ParticipantCount() const;
  // Whether the kept participant list shows `id` on the showing side
  // (false while it is not in the list).
  bool IsShowing(std::int32_t id) const;
  bool LeaveSession();                          // kLeave
  bool DisconnectParticipant(std::int32_t id);  // kDisconnect; 0 = own id
  // kReportAliasAndRole, then kParticipantList.
  void ReportAliasAndRole(std::int32_t role, std::int32_t allowed_controller);
  std::string ReadServerValue(std::string_view key);
  // kSetPassword. The password is kept as the session's only once the relay
  // took it; otherwise `error` gets the relay's text (or why no answer came)
  // and the kept one stays.
  bool SetSessionPassword(std::string_view password, std::string& error);
  void ReportInfo(std::int32_t item, std::string_view text);
  // The file board. Each is false with `error` holding the relay's text
  // (empty when no answer came); the numbers of a download's answer are the
  // caller's to check against what it asked for.
  bool BoardList(std::string& listing, std::string& error);  // kFileBoardList
  bool BoardUpload(const std::string& name, std::int32_t total, std::int32_t offset, ByteView piece,
                   std::string& error);  // kFileBoardUpload, the piece as the request's body
  bool BoardDownload(const std::string& name, std::int32_t offset, BoardDownloadAnswer& answer,
                     std::string& error);                         // kFileBoardDownload
  bool BoardRemove(const std::string& name, std::string& error);  // kFileBoardRemove (coded)
  // The end of the program: kLeave as master, else kDisconnect with the
  // own id. Only after a join.
  void Leave(bool as_master);

  // --- threads --------------------------------------------------------------
  // The event thread, idle until released. ReleaseEventThread is false when
  // the thread was never started (or was stopped and joined already).
  void StartSessionThreads();
  bool ReleaseEventThread();
  // The request-channel keep-alive (started on the first frame chunk; later
  // calls do nothing).
  void StartKeepAlive();
  // Every 30 seconds builds a keep-alive request with the current identity
  // and hands it to `send_over_http`, which sends it over a new connection
  // forced to HTTP and closes that again.
  void StartHttpKeepAlive(std::function<void(ByteView request)> send_over_http);
  void StopHttpKeepAlive();
  // Wakes the event and keep-alive threads (interrupting an exchange they
  // are blocked in) and joins them. Neither reports the session as closed by
  // the server once stopping, nor after Leave. Start-up thread only.
  void StopSessionThreads();
  // Called on the event thread with every answer of the relay's event
  // queue, before the event is handled (the program signals the alive event
  // of its command line with it). Set before the event thread is released.
  void SetEventArrived(std::function<void()> arrived) { event_arrived_ = std::move(arrived); }

 private:
  void EventThread();
  void KeepAliveThread();
  void ServerClosed();
  void SetState(SessionStateValue value);
  bool HeaderRequest(SessionOp op, std::size_t answer_size, Bytes& answer, Connection* connection = nullptr);
  // A request that carries no token (alias and role, server value,
  // password, information text): the relay takes it only on a connection
  // this participant has proven itself on, which a pooled connection may
  // not be when others share the address. A keep-alive, which carries the
  // token, proves it on the same connection first.
  bool TiedExchange(const Bytes& request, std::size_t answer_size, Bytes& answer);
  bool JoinOrCreate(SessionOp op, std::uint32_t number, std::string& error);

  // The join loop's steps.
  // The session number from `n` or the dialog (which starts from the last
  // round's error); false when the dialog was cancelled.
  bool TakeSessionNumber(std::int32_t n, JoinError last_error, JoinUi& ui);
  bool RelayHostsKnown(std::uint32_t number, JoinUi& ui);
  bool UpdateStarted(std::uint32_t number, JoinUi& ui);
  bool JoinRound(JoinUi& ui, std::string& error);
  // A round that joined but then failed: leaves the relay's session again
  // and parks the event thread for the next round.
  void AbandonJoin();
  ConnectionLease TakeEventConnection(bool& given_up);
  std::size_t ActivateOthers();  // the other clients of a fresh list
  // Acts on a failed round; false ends the loop. May set n to 0.
  bool JoinFailedRound(JoinError kind, const std::string& error, std::int32_t& n, JoinUi& ui);
  std::uint32_t OwnAddress();
  void StoreJoin(SessionOp op, const JoinAnswer& answer);
  // A request whose answer is the bare header: true on a set success flag.
  bool FlagRequest(SessionOp op, const Bytes& request);

  // The threads' steps (session_client_threads.cpp).
  bool Stopping() const;
  // Acquires a connection and shows it in `slot` for StopSessionThreads to
  // interrupt; empty (nothing shown) once stopping.
  ConnectionLease TakeConnection(std::atomic<Connection*>& slot);
  // Takes the connection out of `slot`, then ends its lease.
  void GiveBack(std::atomic<Connection*>& slot, ConnectionLease connection);
  void WaitForEvents(Connection& connection);
  void HandleEvent(std::int32_t kind, const std::string& text);
  // The join event: refreshes both lists and starts every other client
  // afresh that was not in the session under the same id before.
  void TakeJoiners(const ClientList& clients_before, const ParticipantList& participants_before);
  bool SendKeepAlive();
  void JoinThread(std::thread& thread, Event& stopped, const char* name);

  RelayChannel& channel_;
  SessionKeyExchange& keys_;
  SocketApi& sockets_;
  SessionLink& session_;
  SessionEventSink& events_;
  TransferLog& log_;
  Clock& clock_;
  const SessionTimings timings_;
  std::function<void()> event_arrived_;

  mutable std::mutex session_lock_;
  SessionIdentity identity_;
  std::uint32_t third_value_ = 0;
  std::string password_, alias_;
  bool joined_ = false;

  mutable std::mutex list_lock_;
  ClientList clients_;
  ParticipantList participants_;

  std::atomic<SessionStateValue> state_{SessionStateValue::kNone};
  Event state_event_{ResetMode::kAuto};
  std::atomic<bool> join_failed_{false}, join_cancelled_{false}, connection_error_shown_{false};

  // Guards the stop flag together with the two held connections below, so
  // that a stop either is seen before an exchange or interrupts it.
  std::mutex thread_lock_;
  // Set by Leave: the relay failing this participant's requests afterwards
  // is no sign of the server closing the session.
  std::atomic<bool> leaving_{false};
  std::atomic<bool> rejoining_{false};    // the event thread waits for the next round
  Event event_parked_{ResetMode::kAuto};  // the event thread is back at its release
  // Event thread.
  std::thread event_thread_;
  Event event_stopped_{ResetMode::kManual};
  Event event_release_{ResetMode::kManual};
  std::atomic<bool> event_stop_{false};
  std::atomic<Connection*> event_connection_{nullptr};
  // Request-channel keep-alive.
  std::once_flag keep_alive_once_;
  std::thread keep_alive_thread_;
  Event keep_alive_stop_{ResetMode::kManual};
  std::atomic<Connection*> keep_alive_connection_{nullptr};
  Event keep_alive_stopped_{ResetMode::kManual};
  // HTTP keep-alive.
  std::thread http_keep_alive_thread_;
  Event http_keep_alive_stop_{ResetMode::kManual};
};

}  // namespace orv
