#include "app/session_engine.h"

#include <algorithm>
#include <random>

namespace orv {

namespace {

std::uint64_t KeySeed(std::uint64_t given) {
  if (given != 0) return given;
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

// The other members of a client list.
std::vector<std::int32_t> OtherMembers(const ClientList& list, std::int32_t own_id) {
  std::vector<std::int32_t> ids;
  for (const ClientRecord& record : list.records) {
    if (record.id > 0 && record.id != own_id) ids.push_back(record.id);
  }
  return ids;
}

}  // namespace

SessionEngine::SessionEngine(EngineHost& host, SessionUi& ui, SocketApi& sockets, PayloadCodec& codec, TransferLog& log,
                             Clock& clock, const EngineOptions& options, HttpTunnelMaker* http)
    : host_(host),
      ui_(ui),
      codec_(codec),
      log_(log),
      clock_(clock),
      options_(options),
      reconnect_(*this, host, log, clock),
      http_(http),
      tunnel_(http != nullptr ? http->MakeTunnel(reconnect_) : nullptr),
      manager_(sockets, codec, reconnect_, log, clock, tunnel_.get()),
      keys_(codec, KeySeed(options.key_seed)),
      client_(std::make_unique<SessionClient>(manager_, keys_, sockets, static_cast<SessionLink&>(*this),
                                              static_cast<SessionEventSink&>(*this), log, clock, options.session)),
      commands_(*this, host, clock, options.control),
      greeter_(static_cast<NewcomerLink&>(*this), clock, options.newcomer) {
  manager_.SetRelayHosts(options.relay_host1, options.relay_host2);
  manager_.SetDirectPort(options.direct_port);
}

SessionEngine::~SessionEngine() { NetworkStop(false); }

bool SessionEngine::NetworkStart() {
  client_->StartSessionThreads();
  TunnelStreamMaker stream;
  if (http_ != nullptr) {
    stream = [this](FrameStreamCallbacks callbacks) {
      return http_->MakeFrameStream(
          reconnect_, static_cast<SessionLink&>(*this), [this] { return manager_.RelayHost2(); },
          [this] { return client_->Identity(); }, std::move(callbacks));
    };
  }
  transport_ = MakeDirectTransport(
      manager_, [this] { return client_->Identity(); }, std::move(stream));
  frames_ =
      std::make_unique<FrameLayer>(codec_, *transport_, static_cast<SessionLink&>(*this), clock_, options_.window);
  frames_->SetSendHook([this](std::int16_t type, ByteView data, std::uint8_t) {
    ui_.MessageSent(static_cast<MessageType>(type), data);
  });
  DispatchTable table = host_.Routes();
  table.controlCommand = [this](ByteView data, std::uint8_t sender) {
    return commands_.OnControlCommand(data, sender);
  };
  // The table takes every record first; a host that shows them sees them after.
  table.rights = [this, shown = std::move(table.rights)](ByteView data, std::uint8_t sender) {
    rights_.OnRightsMessage(data, sender);
    return shown ? shown(data, sender) : -1;
  };
  if (!table.role) table.role = [this] { return host_.Role(); };
  dispatcher_ = std::make_unique<MessageDispatcher>(std::move(table));
  return frames_->Start([this](std::int16_t type, ByteView data, std::uint8_t sender) {
    return dispatcher_->Dispatch(type, data, sender);
  });
}

namespace {

// The join's user interface, except that relay hosts found for the session
// number (the server list) become the manager's from then on.
class HostSwitchingJoinUi final : public JoinUi {
 public:
  HostSwitchingJoinUi(JoinUi& ui, ConnectionManager& manager) : ui_(ui), manager_(manager) {}
  void ShowStatusText(const std::string& text, StatusCancel cancel) override {
    ui_.ShowStatusText(text, std::move(cancel));
  }
  void HideStatusText() override { ui_.HideStatusText(); }
  SessionNumberEntry AskSessionNumber(const SessionNumberPrompt& prompt) override {
    return ui_.AskSessionNumber(prompt);
  }
  bool ShiftKeyDown() override { return ui_.ShiftKeyDown(); }
  void ShowJoinError(JoinError error, const std::string& text) override { ui_.ShowJoinError(error, text); }
  bool StartUpdate(const std::string& version) override { return ui_.StartUpdate(version); }
  bool RelayHostsFor(std::uint32_t session_number, std::string& host1, std::string& host2) override {
    if (!ui_.RelayHostsFor(session_number, host1, host2)) return false;
    if (!host1.empty()) manager_.SetRelayHosts(host1, host2.empty() ? host1 : host2);
    return true;
  }

 private:
  JoinUi& ui_;
  ConnectionManager& manager_;
};

}  // namespace

std::int32_t SessionEngine::JoinSession(std::int32_t n) {
  HostSwitchingJoinUi ui(ui_, manager_);
  const std::int32_t result = client_->JoinSession(n, ui);
  if (result == kJoinJoined) AfterJoin();
  return result;
}

bool SessionEngine::CreateSession(std::uint32_t wanted, std::string& error) {
  if (!client_->CreateSession(wanted, error)) return false;
  if (!client_->ReleaseEventThread()) {
    error = "Error creating event thread";
    return false;
  }
  AfterJoin();
  return true;
}

void SessionEngine::AfterJoin() {
  // The relay's list names the master, whom the role command that follows
  // the join must come from.
  if (!client_->FetchParticipantList()) log_.Line("Participant list after the join failed.");
  const SessionIdentity identity = client_->Identity();
  frames_->SetOwnId(static_cast<std::uint8_t>(identity.participant_id & 0xFF));
  std::lock_guard<std::mutex> lock(members_lock_);
  members_ = OtherMembers(client_->ClientListCopy(), static_cast<std::int32_t>(identity.participant_id));
  joined_ = true;
}

bool SessionEngine::StartRelayChannels() {
  if (!transport_ || !transport_->BeginReading()) return false;
  if (tunnel_) client_->StartHttpKeepAlive([this](ByteView request) { SendOverHttp(request); });
  return true;
}

// The connection mode stays as it is: forcing HTTP decides nothing. The
// connection is known while it is used, so that the end of the program can
// interrupt an exchange that hangs.
void SessionEngine::SendOverHttp(ByteView request) {
  const ConnectionLease lease = manager_.AcquireConnection();
  Connection& connection = *lease;
  bool usable = false;
  {
    std::lock_guard<std::mutex> hold(keep_alive_lock_);
    usable = !keep_alive_stopping_;
    if (usable) keep_alive_connection_ = &connection;
  }
  if (usable) {
    connection.Close();
    Bytes answer;
    const bool sent =
        manager_.Connect(connection, true) && manager_.RequestAnswer(connection, request, kAnswerHeaderSize, answer);
    log_.Line(sent ? "HTTP keep-alive sent." : "HTTP keep-alive failed.");
    std::lock_guard<std::mutex> hold(keep_alive_lock_);
    keep_alive_connection_ = nullptr;
  }
  connection.Close();
}

void SessionEngine::StopHttpKeepAlive() {
  {
    std::lock_guard<std::mutex> hold(keep_alive_lock_);
    keep_alive_stopping_ = true;
    if (keep_alive_connection_ != nullptr) manager_.Interrupt(*keep_alive_connection_);
  }
  client_->StopHttpKeepAlive();
}

void SessionEngine::NetworkStop(bool as_master) {
  if (stopped_) return;
  stopped_ = true;
  // The welcomes first take no more newcomers, so that the commands' end
  // does not look like a newcomer's silence.
  greeter_.RequestStop();
  commands_.Stop();
  greeter_.Stop();
  if (frames_) frames_->Stop(true);
  // The frame stream ends before the leave: otherwise the relay's closing of
  // it would look like a lost connection and be reopened.
  if (transport_) transport_->Stop();
  StopHttpKeepAlive();
  if (joined_) client_->Leave(as_master);
  client_->StopSessionThreads();
  manager_.ShutdownAll();
}

std::int32_t SessionEngine::OwnId() { return static_cast<std::int32_t>(client_->Identity().participant_id); }

std::int32_t SessionEngine::ParticipantCount() { return client_->ParticipantCount(); }

void SessionEngine::EnsureKeepAlive() { client_->StartKeepAlive(); }

void SessionEngine::ActivatePeer(std::int32_t id) {
  if (frames_) frames_->ActivatePeer(id);
}

void SessionEngine::ResetPeer(std::int32_t id) {
  if (frames_) frames_->ResetPeer(id);
}

void SessionEngine::EndSession(std::int32_t reason, std::string_view text) {
  // The event thread's report that the relay ended the session.
  if (reason == kServerClosedReason && text == kServerClosedText) host_.SessionClosed();
  host_.EndSession(reason, text);
}

void SessionEngine::OnSessionEvent(std::int32_t kind, const std::string& text) {
  if (kind == kEventClientJoined || kind == kEventClientsChanged) {
    ui_.ParticipantsChanged(FollowMembers(kind));
  } else if (kind == kEventDetailsChanged) {
    ParticipantChange change;
    change.event = kind;
    ui_.ParticipantsChanged(change);
  }
  host_.OnSessionEvent(kind, text);
}

// Members who left free their frame slots; when nobody else is left the
// session is over.
ParticipantChange SessionEngine::FollowMembers(std::int32_t kind) {
  ParticipantChange change;
  change.event = kind;
  const std::vector<std::int32_t> now = OtherMembers(client_->ClientListCopy(), OwnId());
  {
    std::lock_guard<std::mutex> lock(members_lock_);
    for (const std::int32_t id : members_) {
      if (std::find(now.begin(), now.end(), id) == now.end()) change.left.push_back(id);
    }
    for (const std::int32_t id : now) {
      if (std::find(members_.begin(), members_.end(), id) == members_.end()) change.joined.push_back(id);
    }
    members_ = now;
  }
  for (const std::int32_t id : change.left) {
    log_.Line("Participant " + std::to_string(id) + " left the session.");
    if (frames_) frames_->ResetPeer(id);
    rights_.Forget(id);  // a later holder of the id starts without them
  }
  if (!change.left.empty() && now.empty()) {
    host_.SessionClosed();
    host_.EndSession(kLastPartnerLeftReason, "");
  }
  // The master welcomes each newcomer on a worker of its own: the welcome
  // may wait a minute for a silent one.
  if (options_.welcome_newcomers && host_.OwnMaster()) {
    for (const std::int32_t id : change.joined) greeter_.Welcome(id);
  }
  return change;
}

bool SessionEngine::SendMessage(ByteView payload, std::uint8_t target) {
  return frames_ && frames_->SendProtocolMessage(kMessageControlCommand, payload, target);
}

std::int32_t SessionEngine::KnownMasterId() {
  if (host_.OwnMaster()) return OwnId();
  for (const ParticipantRecord& record : client_->ParticipantListCopy().records) {
    if (record.master && record.id > 0) return record.id;
  }
  return 0;
}

bool SessionEngine::SendRights(ByteView record) {
  return frames_ && frames_->SendProtocolMessage(kMessageRights, record, 0);
}

std::vector<std::int32_t> SessionEngine::MemberIds() {
  std::vector<std::int32_t> ids;
  for (const ClientRecord& record : client_->ClientListCopy().records) ids.push_back(record.id);
  return ids;
}

}  // namespace orv
