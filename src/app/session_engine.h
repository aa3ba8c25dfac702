#pragma once
// One participant's network side, put together: the connection manager with
// its reconnect policy, the session client (join, lists, events,
// keep-alives), the direct frame transport, the frame layer with its
// delivery window, the dispatcher, the control commands and the master's
// welcome of newcomers. The program
// builds one over the platform's sockets and its HTTP tunnel; native tests
// build them over POSIX sockets against a real relay, with an injected
// clock.
//
// Threads: NetworkStart, the join, StartRelayChannels and NetworkStop on
// one controlling thread; the rest as the parts say.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/newcomer_greeter.h"
#include "base/clock.h"
#include "collab/control_commands.h"
#include "collab/participant_rights.h"
#include "net/connection_manager.h"
#include "net/direct_transport.h"
#include "net/reconnect_policy.h"
#include "net/stream_socket.h"
#include "net/transfer_log.h"
#include "session/dispatcher.h"
#include "session/frame_layer.h"
#include "session/session_client.h"
#include "session/session_ui.h"
#include "wire/key_exchange.h"
#include "wire/payload_coding.h"

namespace orv {

// What the engine needs from the program around it; the roles and loops
// the control commands act on are its ControlActions. The user interface
// is not part of it: the engine is handed a SessionUi of its own.
class EngineHost : public ReconnectStatus, public ControlActions {
 public:
  // Session end (see session_end.h for the program's own).
  virtual void EndSession(std::int32_t reason, std::string_view text) = 0;
  virtual bool SessionEnding() = 0;
  virtual void RequestRestart() = 0;
  // Session events after the engine's own handling (lists refreshed, peers
  // activated or reset).
  virtual void OnSessionEvent(std::int32_t kind, const std::string& text) = 0;
  // The session is over on the relay's side: it reported the end, or the
  // last other participant left. The master's end waits for this.
  virtual void SessionClosed() {}
  // The routes of every message type except control commands, which the
  // engine handles itself; a rights route is called after the engine's
  // rights table took the record.
  virtual DispatchTable Routes() = 0;
  // The own flags the rights start from.
  virtual bool OwnMaster() { return false; }
  virtual bool ViewOnly() { return false; }
  // The user interface follows the own rights entry (`master`: the own flag).
  virtual void ShowOwnRights(const ParticipantRights& own, bool master) {
    (void)own;
    (void)master;
  }
  // Someone's rights changed: the displays that show them refresh.
  virtual void RightsChanged() {}
};

// Session event kinds the engine follows.
inline constexpr std::int32_t kEventClientJoined = 1;
inline constexpr std::int32_t kEventClientsChanged = 3;
inline constexpr std::int32_t kEventDetailsChanged = 4;
inline constexpr std::int32_t kEventFileBoardChanged = 5;
// The end reason when the last partner left: every bit.
inline constexpr std::int32_t kLastPartnerLeftReason = -1;

// The platform's HTTP tunnel (the Windows program's). The engine asks for its
// parts while it is being built, once it owns the reconnect policy they
// report to; each is asked for once. Everything passed in outlives what is
// made.
class HttpTunnelMaker {
 public:
  virtual ~HttpTunnelMaker() = default;
  // The HTTP branch of connecting and of the request channel.
  virtual std::unique_ptr<HttpTunnel> MakeTunnel(ReconnectPolicy& reconnect) = 0;
  // The frame stream: relay host 2 from `host2` at every connect, the
  // session numbers and own id from `identity` at every request; a thread
  // that gives up by itself ends `session`.
  virtual std::unique_ptr<TunnelFrameStream> MakeFrameStream(ReconnectPolicy& reconnect, SessionLink& session,
                                                             std::function<std::string()> host2,
                                                             std::function<SessionIdentity()> identity,
                                                             FrameStreamCallbacks callbacks) = 0;
};

struct EngineOptions {
  std::string relay_host1 = "127.0.0.1";
  std::string relay_host2 = "127.0.0.1";
  std::uint16_t direct_port = kDirectPort;
  std::uint64_t key_seed = 0;  // 0: from the system's random device
  SessionTimings session;
  WindowTimings window;
  ControlTimings control;
  // The master's welcome of newcomers (off for a participant whose script
  // gives the roles itself).
  bool welcome_newcomers = true;
  NewcomerTimings newcomer;
};

class SessionEngine final : private SessionLink,
                            private SessionEventSink,
                            private ControlMessenger,
                            private RightsHost,
                            private NewcomerLink {
 public:
  // `codec` is this participant's payload codec (the program's is
  // SessionCodec()). `ui` gets the join's dialogs on the thread that calls
  // JoinSession, the changes of members on the session event thread and
  // every sent message on its sending thread. Without `http` (POSIX, tests)
  // there is no HTTP: every connection is direct. Everything passed in must
  // outlive the engine.
  SessionEngine(EngineHost& host, SessionUi& ui, SocketApi& sockets, PayloadCodec& codec, TransferLog& log,
                Clock& clock, const EngineOptions& options, HttpTunnelMaker* http = nullptr);
  ~SessionEngine();
  SessionEngine(const SessionEngine&) = delete;
  SessionEngine& operator=(const SessionEngine&) = delete;

  // Builds the transport and the frame layer, starts the event thread
  // (idle) and the frame layer's threads.
  bool NetworkStart();
  // The join loop (n: the number from the command line, or 0).
  std::int32_t JoinSession(std::int32_t n);
  // The scripted participant's start: creates a session and joins it as
  // master (false with `error` set).
  bool CreateSession(std::uint32_t wanted, std::string& error);
  // After a successful join: the frame stream and, when there is a tunnel,
  // the HTTP keep-alive.
  bool StartRelayChannels();
  // The end: drains and stops the frame layer, leaves (kLeave as
  // master, else 5), stops the session threads and closes every
  // connection. Idempotent.
  void NetworkStop(bool as_master);

  SessionClient& Client() { return *client_; }
  ControlCommands& Commands() { return commands_; }
  ParticipantRightsTable& Rights() { return rights_; }
  FrameLayer& Frames() { return *frames_; }
  ConnectionManager& Connections() { return manager_; }
  std::int32_t OwnId() override;
  // Itself while it holds the master right, else the participant the
  // relay's list marks as master; 0 when neither says.
  std::int32_t KnownMasterId() override;

 private:
  // SessionLink.
  std::int32_t ParticipantCount() override;
  bool Ending() override { return host_.SessionEnding(); }
  void EnsureKeepAlive() override;
  void RequestRestart() override { host_.RequestRestart(); }
  void EndSession(std::int32_t reason, std::string_view text) override;
  // SessionEventSink.
  void ActivatePeer(std::int32_t id) override;
  void ResetPeer(std::int32_t id) override;
  void OnSessionEvent(std::int32_t kind, const std::string& text) override;
  // ControlMessenger (the commands act on the host, its ControlActions).
  bool SendMessage(ByteView payload, std::uint8_t target) override;
  std::vector<std::int32_t> MemberIds() override;
  // RightsHost (the flags and the user interface are the host's).
  bool OwnMaster() override { return host_.OwnMaster(); }
  bool ViewOnly() override { return host_.ViewOnly(); }
  std::int32_t Role() override { return host_.Role(); }
  bool PlayingBack() override { return host_.PlayingBack(); }
  bool SendRights(ByteView record) override;
  void ShowOwnRights(const ParticipantRights& own, bool master) override { host_.ShowOwnRights(own, master); }
  void RightsChanged() override { host_.RightsChanged(); }
  // NewcomerLink (OwnMaster, Role and ResetPeer as above).
  bool SessionEnding() override { return host_.SessionEnding(); }
  std::size_t MemberCount() override { return MemberIds().size(); }
  bool SendCommand(std::int32_t code, std::int32_t id, std::int64_t timeout_ms) override {
    return commands_.SendControlCommand(code, id, timeout_ms);
  }
  void NewcomerWelcomed(std::int32_t id, bool answered) override { ui_.NewcomerWelcomed(id, answered); }

  void AfterJoin();
  // Frees the frame slots of members who left (ending the session when
  // nobody else is left) and tells which members came and went.
  ParticipantChange FollowMembers(std::int32_t kind);
  // The HTTP keep-alive's exchange: a connection forced to HTTP, closed again.
  void SendOverHttp(ByteView request);
  void StopHttpKeepAlive();

  EngineHost& host_;
  SessionUi& ui_;
  PayloadCodec& codec_;
  TransferLog& log_;
  Clock& clock_;
  const EngineOptions options_;
  ReconnectPolicy reconnect_;
  HttpTunnelMaker* http_;
  std::unique_ptr<HttpTunnel> tunnel_;  // before the manager, which uses it
  ConnectionManager manager_;
  SessionKeyExchange keys_;
  std::unique_ptr<SessionClient> client_;
  ControlCommands commands_;
  ParticipantRightsTable rights_{static_cast<RightsHost&>(*this)};
  // After the commands, whose waits it uses; stopped before them.
  NewcomerGreeter greeter_;
  std::unique_ptr<DirectTransport> transport_;
  std::unique_ptr<FrameLayer> frames_;
  std::unique_ptr<MessageDispatcher> dispatcher_;
  std::mutex members_lock_;
  std::vector<std::int32_t> members_;  // other members seen in the last client list
  std::mutex keep_alive_lock_;
  Connection* keep_alive_connection_ = nullptr;  // the HTTP keep-alive's lease, while it is used (observed only)
  bool keep_alive_stopping_ = false;
  bool joined_ = false;
  bool stopped_ = false;
};

}  // namespace orv
