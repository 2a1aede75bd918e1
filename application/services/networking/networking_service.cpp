/*
 * Shares one document among several participants, as the host or as a joining client, over a
 * WebSocket or through a relay. A session owns the transport and the RPC pipe; local changes pass
 * through onEvent to the pipe, and those of peers pass a guard, then receiveEvent and onMessage,
 * into the bloc. Events carry a number per sender, and a joining client is sent the numbers its
 * document already holds, so that none is applied twice. The service keeps one current session,
 * and code that resumes after a wait compares its own session with it before changing the state.
 */
#include <application/services/networking/networking_service.h>

#include <application/bloc/document_bloc.h>
#include <application/bloc/document_queries.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/services/networking/networking_user_json.h>
#include <async_state/async/completer.h>
#include <async_state/async/detach.h>
#include <fenrow_api/fenrow_connection.h>
#include <netweave_socket/netweave_socket_client.h>
#include <netweave_socket/netweave_socket_server.h>
#include <netweave_crypto/aes_gcm.h>
#include <netweave_socket/share_address.h>
#include <quillet_api/protocol/document_event.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTimer>

#include <chrono>
#include <stdexcept>

namespace quillet {

namespace {

Q_LOGGING_CATEGORY(networkingLog, "quillet.collaboration")

constexpr int defaultClientPort = 28005;
const char* const closedText = "The collaboration connection was closed.";

std::runtime_error timeLimitError() { return std::runtime_error("The collaboration did not answer in time."); }

// The event's JSON with this participant's number for it in front: readers
// of the event ignore the key, a joining client uses it to tell which
// events its document already holds.
QByteArray numberedEvent(const DocumentEvent& event, std::int64_t sequence) {
  // The opening brace is cut off and the key put in its place: {"a":1} with number 7 becomes
  // {"sequence":7,"a":1}. An empty object is handled apart, since the comma would otherwise stand
  // before the closing brace.
  QByteArray text = QByteArray::fromStdString(event.toJsonText());
  const QByteArray key = "{\"sequence\":" + QByteArray::number(sequence);
  if (text == "{}") return key + '}';
  return key + ',' + text.mid(1);
}

// Makes the payload that receiveJoinState reads, with sender ids as keys:
// {"boxes":{"3":"41"},"events":{"1":7}}. Event numbers go as JSON numbers, exact up to 2^53, so a
// change of either form must be made on both sides.
QByteArray countersJson(const std::map<int, std::int64_t>& events, const std::map<int, std::uint64_t>& boxes) {
  QJsonObject eventObject;
  for (const auto& [sender, sequence] : events) eventObject.insert(QString::number(sender), double(sequence));
  QJsonObject boxObject;
  // Box counters exceed a double's exact range: decimal text.
  for (const auto& [sender, counter] : boxes) boxObject.insert(QString::number(sender), QString::number(counter));
  return QJsonDocument(QJsonObject{{"events", eventObject}, {"boxes", boxObject}}).toJson(QJsonDocument::Compact);
}

}  // namespace

// One session's transport, its RPC pipe and what listens to them.
class CollaborationSession {
 public:
  // One of the three transports is set per session; the relay connection serves a host as well as
  // a client. Members are destroyed in reverse order, so the subscriptions and the pipe go before
  // the transport they hang on.
  std::unique_ptr<NetweaveSocketServer> socketServer;
  std::unique_ptr<NetweaveSocketClient> socketClient;
  std::unique_ptr<FenrowConnection> fenrow;
  std::unique_ptr<RpcNetweavePipe> pipe;
  std::vector<Subscription> subscriptions;
  // Held apart from the other subscriptions so that closeNetworking can cancel it before a
  // deliberate close.
  Subscription closedSubscription;
  // Completed by the first `init` a client receives; it fails if the session closes before that.
  Completer<QByteArray> document;
  // Is never completed, only failed, when the session closes. What waits on it therefore learns of
  // the end and nothing else.
  Completer<> closedEarly;
  bool hosting = false;
  bool ended = false;

  NetweaveServerMixin* serverTransport() {
    if (socketServer) return socketServer.get();
    return fenrow.get();
  }
  // Null for a WebSocket host, which has no client side; setupServer relies on that. For a relay
  // session this and serverTransport give the same connection.
  NetweaveClientMixin* clientTransport() {
    if (socketClient) return socketClient.get();
    return fenrow.get();
  }
  bool isOpen() const {
    if (socketServer) return socketServer->isOpen();
    if (socketClient) return socketClient->isOpen();
    return fenrow && fenrow->isOpen();
  }
  // Sends a function to one peer, whatever the transport.
  void sendTo(NetworkEvent function, const QByteArray& data, int peer) {
    if (socketServer) {
      // On the WebSocket server the peer is addressed as the channel. Through the relay the
      // channel stays 0 and the peer is named as the receiver, so the two calls cannot be merged.
      pipe->sendFunction(int(function), data, peer);
    } else {
      pipe->sendFunction(int(function), data, 0, peer);
    }
  }
  void closeTransport() {
    // Whoever still waits on the join hears that it ended.
    const auto closed = std::make_exception_ptr(std::runtime_error(closedText));
    closedEarly.fail(closed);
    document.fail(closed);
    // The listeners go before the transports are closed, so that the closing itself does not come
    // back to this session's handlers.
    subscriptions.clear();
    closedSubscription.cancel();
    if (pipe) pipe->dispose();
    if (socketServer) socketServer->close();
    if (socketClient) socketClient->close();
    if (fenrow) fenrow->close();
  }
};

namespace {

// Completes `done` when `task` does, unless the time limit or a failure of
// `done` came first.
template <class T>
void raceInto(QCoro::Task<T> task, Completer<T> done) {
  // Task and completer are passed as parameters, not captured: the lambda object is gone when
  // raceInto returns, while the coroutine keeps its parameters in its own frame until it ends.
  auto runner = [](QCoro::Task<T> task, Completer<T> done) -> QCoro::Task<> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await task;
        done.complete();
      } else {
        done.complete(co_await task);
      }
    } catch (...) {
      done.fail(std::current_exception());
    }
  };
  detach(runner(std::move(task), done), QStringLiteral("collaboration step"));
}

template <class T>
void limitTime(Completer<T> done, std::chrono::milliseconds limit) {
  // The timer is not stopped when the step succeeds. It then fires on a completer that already has
  // its outcome, and the first outcome is the one that counts.
  QTimer::singleShot(limit, [done]() mutable { done.fail(std::make_exception_ptr(timeLimitError())); });
}

// The relay counts as open only once the first room information has come, not when the connection
// alone stands.
QCoro::Task<> openRelay(FenrowConnection* connection) {
  co_await connection->init();
  co_await connection->firstRoomInfo();
}

}  // namespace

NetworkingService::NetworkingService() : NetworkingService(Options()) {}

NetworkingService::NetworkingService(Options options)
    : options_(options), sessionSettings_(options.initialSettings) {}

NetworkingService::~NetworkingService() {
  *alive_ = false;
  // The flag is cleared before the transport closes, so that callbacks which check it return
  // without touching a service that is going away.
  if (session_) session_->closeTransport();
}

std::optional<NetworkStateKind> NetworkingService::state() const { return kind_; }

bool NetworkingService::isActive() const {
  return kind_ == NetworkStateKind::server || kind_ == NetworkStateKind::client;
}
bool NetworkingService::isServer() const { return kind_ == NetworkStateKind::server; }
// A client that lost its connection is still a client here, though isActive is false for it:
// events that arrive without a document are held, but nothing is sent.
bool NetworkingService::isClient() const {
  return kind_ == NetworkStateKind::client || kind_ == NetworkStateKind::disconnected;
}

namespace {

// Adds a listener to one of the service's lists until its subscription ends
// (or the service does).
template <class Listener>
Subscription listenOn(std::vector<std::pair<std::uint64_t, Listener>>& listeners, std::uint64_t id,
                      Listener listener, std::weak_ptr<bool> alive) {
  listeners.emplace_back(id, std::move(listener));
  // The list is captured by reference and belongs to the service, so the flag is checked before it
  // is touched. The id finds the entry because positions shift when others are removed; all lists
  // draw their ids from the same counter.
  return Subscription([&listeners, id, alive] {
    if (auto live = alive.lock(); live && *live)
      std::erase_if(listeners, [id](const auto& entry) { return entry.first == id; });
  });
}

}  // namespace

Subscription NetworkingService::subscribe(std::function<void()> listener) {
  return listenOn(listeners_, nextListener_++, std::move(listener), alive_);
}

Subscription NetworkingService::subscribeNotice(std::function<void(const Notice&)> listener) {
  return listenOn(noticeListeners_, nextListener_++, std::move(listener), alive_);
}

Subscription NetworkingService::subscribeEnded(std::function<void(const QString&)> listener) {
  return listenOn(endedListeners_, nextListener_++, std::move(listener), alive_);
}

void NetworkingService::notify() {
  // Runs over a copy, since a listener may subscribe or cancel while it is called, which would
  // invalidate the iteration. A listener removed during the round may therefore still be called
  // once.
  const auto listeners = listeners_;
  for (const auto& [id, listener] : listeners) listener();
}

void NetworkingService::setState(std::shared_ptr<CollaborationSession> session,
                                 std::optional<NetworkStateKind> kind) {
  // Session and kind are both set before anyone is told, so a listener never sees the new one
  // beside the old.
  session_ = std::move(session);
  kind_ = kind;
  notify();
}

CollaborationSettings NetworkingService::settings() const {
  // The first source that exists decides: the settings of this session, then the editor's, then
  // those given at construction, then the defaults.
  if (sessionSettings_) return *sessionSettings_;
  if (editorSettings_) return editorSettings_->state().collaboration();
  if (options_.settingsCubit) return options_.settingsCubit->state().collaboration();
  return CollaborationSettings();
}

void NetworkingService::setSessionSettings(std::optional<CollaborationSettings> settings) {
  if (closed_) return;
  sessionSettings_ = std::move(settings);
  notify();
}

// Binds the open document. The bloc is set first because the two calls at the end need it: setName
// reads the page name from it for the presence, and applyPending hands it the events held since
// the join.
void NetworkingService::setup(DocumentBloc& bloc, SettingsCubit* editorSettings, const QString& userName) {
  bloc_ = &bloc;
  editorSettings_ = editorSettings;
  editorSettingsSubscription_.cancel();
  if (editorSettings) {
    // What is shown of the peers follows a change of the stored options.
    editorSettingsSubscription_ =
        editorSettings->subscribe([this, shown = editorSettings->state().collaboration()](const auto& state) mutable {
          // The last seen options are kept in the listener itself, so a change of some unrelated
          // setting causes no notification.
          if (state.collaboration() == shown) return;
          shown = state.collaboration();
          notify();
        });
  }
  setName(userName);
  applyPending();
}

// The session goes on without a document: a client holds arriving events again, and a host turns
// joining clients away until setup is called anew.
void NetworkingService::unbind() {
  editorSettingsSubscription_.cancel();
  bloc_ = nullptr;
  editorSettings_ = nullptr;
}

// Used by hosts and clients alike. `init` is registered here but listened to only in
// initializeClient, because only a client takes a document from its peer.
void NetworkingService::setupRpc(CollaborationSession& session) {
  RpcNetweavePipe& pipe = *session.pipe;
  for (NetworkEvent function : {NetworkEvent::event, NetworkEvent::init, NetworkEvent::connections,
                                NetworkEvent::user, NetworkEvent::undo, NetworkEvent::redo, NetworkEvent::joinState})
    pipe.registerFunction(int(function), rpcMode(function));
  auto listen = [&](NetworkEvent function, std::function<void(const QByteArray&, int)> handler) {
    // The subscription belongs to the session, so closeTransport ends it. The handler may throw on
    // a bad payload, which is caught here and costs that one message.
    session.subscriptions.push_back(pipe.getFunction(int(function))->read().listen(
        [handler = std::move(handler), alive = std::weak_ptr<bool>(alive_)](const NetweavePacket<QByteArray>& packet) {
          auto live = alive.lock();
          if (!live || !*live) return;
          try {
            handler(packet.data, packet.channel);
          } catch (const std::exception& e) {
            // A payload that does not read is dropped; the session goes on.
            qCInfo(networkingLog) << "Dropped a collaboration message:" << e.what();
          }
        }));
  };
  // What a peer sends is weighed before it is run here or passed on.
  const std::weak_ptr<bool> alive = alive_;
  // Events and presences have guards of their own; the listeners below read the payload once more
  // to use it.
  pipe.guardFunction(int(NetworkEvent::event), [this, alive](const QByteArray& data, int sender) {
    auto live = alive.lock();
    return live && *live && admitEvent(data, sender);
  });
  pipe.guardFunction(int(NetworkEvent::user), [this, alive](const QByteArray& data, int sender) {
    auto live = alive.lock();
    return live && *live && admitPresence(data, sender);
  });
  listen(NetworkEvent::event, [this](const QByteArray& data, int sender) { receiveEvent(data, sender); });
  listen(NetworkEvent::connections, [this](const QByteArray& data, int) {
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isArray()) throw std::runtime_error("connections is a JSON array");
    std::set<int> ids;
    for (const QJsonValue value : document.array()) ids.insert(value.toInt());
    setConnections(std::move(ids));
  });
  listen(NetworkEvent::user, [this](const QByteArray& data, int sender) {
    users_[sender] = readPeerPresence(data, options_.budget);
    notify();
  });
  listen(NetworkEvent::undo, [this](const QByteArray&, int) { stepHistory(true); });
  listen(NetworkEvent::redo, [this](const QByteArray&, int) { stepHistory(false); });
  listen(NetworkEvent::joinState, [this](const QByteArray& data, int) { receiveJoinState(data); });
}

void NetworkingService::stepHistory(bool undo) {
  // The bloc asks this service back (sendUndo below), which marks the state
  // to be sent to every client when the step is taken.
  if (!isServer() || !bloc_ || bloc_->isClosed()) return;
  if (undo) {
    bloc_->sendUndo();
  } else {
    bloc_->sendRedo();
  }
}

// Does nothing without a session. A failure to send is logged and not thrown, so callers cannot
// tell whether the message went out.
void NetworkingService::send(NetworkEvent function, const QByteArray& data, int channel,
                             std::optional<int> receiver) {
  if (!session_ || !session_->pipe) return;
  try {
    session_->pipe->sendFunction(int(function), data, channel, receiver);
  } catch (const std::exception& e) {
    qCWarning(networkingLog) << "A collaboration message could not be sent:" << e.what();
  }
}

// --- hosting ---

QCoro::Task<> NetworkingService::createSocketServer(QString address, int port) {
  // The former session ends before the arguments are looked at, so it is gone even when the
  // address or port is then refused.
  co_await closeNetworking(false);
  QHostAddress host;
  if (!host.setAddress(address.trimmed())) throw std::invalid_argument("Not a numeric internet address");
  if (port < 0 || port > 65535) throw std::invalid_argument("Port out of range");
  auto session = std::make_shared<CollaborationSession>();
  session->hosting = true;
  // A key of the session's own, which only its share address carries.
  session->socketServer = std::make_unique<NetweaveSocketServer>(
      host, quint16(port), aes_gcm::generateKey(), SocketServerLimits{.proofTimeout = options_.timeLimit});
  // Both ends of a WebSocket session use channelField true and both ends of a relay session false.
  // createClient must be changed together with this.
  session->pipe = std::make_unique<RpcServerNetweavePipe>(RpcConfig{.channelField = true});
  // Set before setupServer, which takes its weak reference to the session from this member.
  session_ = session;
  setupServer(*session);
  setupRpc(*session);
  session->socketServer->applicationPipe().connect(*session->pipe);
  try {
    // Listening starts last, when handlers and pipe are connected, so no early client is missed.
    session->socketServer->init();
  } catch (...) {
    session->closeTransport();
    session_.reset();
    throw;
  }
  setState(session, NetworkStateKind::server);
}

QCoro::Task<> NetworkingService::createFenrowServer(QUrl uri) {
  co_await closeNetworking(false);
  // A bare host name parses as a path and has no authority; the scheme in front makes it a host.
  if (uri.authority().isEmpty()) uri = QUrl(QStringLiteral("wss://") + uri.toString());
  auto session = std::make_shared<CollaborationSession>();
  session->hosting = true;
  session->fenrow = FenrowConnection::buildSecure(uri);
  // A client pipe although this side hosts: to the relay the host is a client like the
  // participants who join.
  session->pipe = std::make_unique<RpcClientNetweavePipe>(RpcConfig{.channelField = false});
  session_ = session;
  setupServer(*session);
  setupRpc(*session);
  session->fenrow->applicationPipe().connect(*session->pipe);
  Completer<> opened;
  // Opening and time limit compete for the same completer, and whichever comes first ends the wait
  // below.
  raceInto(openRelay(session->fenrow.get()), opened);
  limitTime(opened, options_.timeLimit);
  try {
    co_await opened.wait();
  } catch (...) {
    session->closeTransport();
    if (session_ == session) session_.reset();
    throw;
  }
  // While this waited, another call may have closed the session or started a new one. The state
  // then belongs to that one and must not be set to server here.
  if (session_ != session) throw std::runtime_error(closedText);
  setState(session, NetworkStateKind::server);
}

void NetworkingService::setupServer(CollaborationSession& session) {
  NetweaveServerMixin* server = session.serverTransport();
  // The handlers hold the session weakly. It owns their subscriptions, so a strong reference would
  // keep it alive through itself.
  std::weak_ptr<CollaborationSession> weak = session_;
  session.subscriptions.push_back(server->clientConnect().listen([this, weak](const ConnectionEvent& event) {
    detach(joinClient(event.channel, weak), QStringLiteral("collaboration join"));
  }));
  session.subscriptions.push_back(server->clientDisconnect().listen([this, weak](const ConnectionEvent& event) {
    auto session = weak.lock();
    if (!session || session != session_) return;
    users_.erase(event.channel);
    sendConnections(*session);
  }));
  // A hosted session whose transport ends leaves the server state, and the
  // user is told; it never goes on as if it were still shared.
  if (NetweaveClientMixin* client = session.clientTransport()) {
    session.closedSubscription = client->onClosed().listen([this, weak](const ClosedEvent& event) {
      if (auto session = weak.lock()) serverEnded(*session, event.error.value_or(QString::fromUtf8(closedText)));
    });
  }
}

void NetworkingService::serverEnded(CollaborationSession& session, const QString& reason) {
  // Applies only to the current session once it is open. A relay that fails during opening is
  // reported by the exception from createFenrowServer instead.
  if (session_.get() != &session || kind_ != NetworkStateKind::server) return;
  auto keep = session_;
  keep->closeTransport();
  setConnections({});
  setState(nullptr, std::nullopt);
  // Called after the state is reset, so a listener may start a new session at once.
  const auto listeners = endedListeners_;
  for (const auto& [id, listener] : listeners) listener(reason);
}

// Gives a new client all it needs, in a fixed order: joinState, the document, the list of
// connections, then the presences. Without a loaded document there is nothing to give, and the
// connection is closed.
QCoro::Task<> NetworkingService::joinClient(int id, std::weak_ptr<CollaborationSession> weak) {
  auto session = weak.lock();
  if (!session || session != session_) co_return;
  NetweaveServerMixin* server = session->serverTransport();
  const DocumentLoaded* loaded = bloc_ && !bloc_->isClosed() ? asLoaded(bloc_->state()) : nullptr;
  if (!loaded) {
    server->closeConnection(id);
    co_return;
  }
  try {
    // The document, the numbers of the events it holds and the relay's box
    // counters are taken at one moment, so the client knows which of the
    // events reaching it meanwhile are already in it.
    auto idle = bloc_->idle();
    co_await idle;
    if (!*alive_ || session != session_ || !bloc_) co_return;
    // The state is read afresh because it may have changed during the wait. The shared pointer is
    // kept in this frame, as `loaded` points into it and is used again after the saving.
    const DocumentStatePtr state = bloc_->state();
    loaded = asLoaded(state);
    if (!loaded) {
      server->closeConnection(id);
      co_return;
    }
    std::map<int, std::int64_t> events = appliedSequences_;
    // The host is sender 1, and its own events are not in appliedSequences_. With nextSequence_ at
    // 8 the last number given out is 7, so the client skips the host's events up to 7.
    events[1] = nextSequence_ - 1;
    const std::map<int, std::uint64_t> boxes =
        session->fenrow ? session->fenrow->boxCounters() : std::map<int, std::uint64_t>();
    auto saving = loaded->saveBytes();
    const QByteArray bytes = co_await saving;
    if (!*alive_ || session != session_) co_return;
    // The numbers go before the document: `init` completes the join, and the events held by the
    // client are to be weighed against these numbers by then.
    session->sendTo(NetworkEvent::joinState, countersJson(events, boxes), id);
    session->sendTo(NetworkEvent::init, bytes, id);
    sendConnections(*session);
    const PeerPresence own{.user = NetworkingUser{.name = name_}, .pageName = loaded->pageName()};
    session->sendTo(NetworkEvent::user, networkingUserToJson(own), id);
    // Over the WebSocket server each known presence goes under its owner's
    // id; through the relay every box names its real sender, so the others'
    // presences reach the newcomer when they next move.
    if (session->socketServer) {
      for (const auto& [peer, user] : users_)
        if (peer != id) session->pipe->sendFunction(int(NetworkEvent::user), networkingUserToJson(user), id, peer);
    }
  } catch (const std::exception& e) {
    qCWarning(networkingLog) << "A joining collaborator was let go:" << e.what();
    if (session == session_) server->closeConnection(id);
  }
}

// The host keeps only the others, while the list sent out also names itself as 1. With clients 2
// and 5 it stores {2, 5} and sends [1,2,5], so each client also finds its own id in the list.
void NetworkingService::sendConnections(CollaborationSession& session) {
  const std::set<int> clients = session.serverTransport()->clientConnections();
  setConnections(clients);
  QJsonArray ids{1};
  for (int id : clients) ids.append(id);
  try {
    session.pipe->sendFunction(int(NetworkEvent::connections), QJsonDocument(ids).toJson(QJsonDocument::Compact));
  } catch (const std::exception& e) {
    qCWarning(networkingLog) << "The connection list could not be sent:" << e.what();
  }
}

// --- joining ---

QCoro::Task<QByteArray> NetworkingService::createClient(QUrl uri, std::optional<ConnectionTechnology> technology) {
  // A given technology wins over the scheme. Without one, ws and wss mean a WebSocket server and
  // anything else the relay, so a relay address written with wss needs the technology named.
  const QString scheme = uri.scheme();
  const ConnectionTechnology chosen =
      technology.value_or(scheme == QStringLiteral("ws") || scheme == QStringLiteral("wss")
                              ? ConnectionTechnology::webSocket
                              : ConnectionTechnology::fenrow);
  co_await closeNetworking(false);
  auto session = std::make_shared<CollaborationSession>();
  if (chosen == ConnectionTechnology::webSocket) {
    // "myhost:9000" parses with "myhost" as the scheme and no host, so testing the scheme alone
    // would not catch it.
    if (uri.scheme().isEmpty() || uri.host().isEmpty()) {
      // "host" or "host:port" without a scheme.
      uri = QUrl(QStringLiteral("ws://") + uri.toString());
    }
    // Asked after the scheme is added, since only then is a port in the text recognised as one.
    if (uri.port() < 0) uri.setPort(defaultClientPort);
    // Refuses an address without the session's key.
    session->socketClient = std::make_unique<NetweaveSocketClient>(uri);
    session->pipe = std::make_unique<RpcClientNetweavePipe>(RpcConfig{.channelField = true});
    session->socketClient->applicationPipe().connect(*session->pipe);
  } else {
    if (uri.authority().isEmpty()) uri = QUrl(QStringLiteral("wss://") + uri.toString());
    session->fenrow = FenrowConnection::buildSecure(uri);
    session->pipe = std::make_unique<RpcClientNetweavePipe>(RpcConfig{.channelField = false});
    session->fenrow->applicationPipe().connect(*session->pipe);
  }
  co_return co_await initializeClient(session);
}

// Joins in two steps, connecting and then waiting for the document. Each has its own time limit,
// so a join may take up to twice that long. The caller gets the document's bytes and binds the
// opened document with setup.
QCoro::Task<QByteArray> NetworkingService::initializeClient(std::shared_ptr<CollaborationSession> session) {
  session_ = session;
  // Held events and numbers of an earlier session would be matched against the wrong senders.
  pending_.clear();
  joinFloors_.clear();
  setupRpc(*session);
  std::weak_ptr<CollaborationSession> weak = session;
  session->closedSubscription = session->clientTransport()->onClosed().listen([this, weak](const ClosedEvent& event) {
    if (auto session = weak.lock()) clientClosed(*session, event.error);
  });
  // The first `init` completes the join; later ones rebuild the document.
  session->subscriptions.push_back(session->pipe->getFunction(int(NetworkEvent::init))
                                       ->read()
                                       .listen([this, weak](const NetweavePacket<QByteArray>& packet) {
                                         auto session = weak.lock();
                                         if (!session) return;
                                         if (!session->document.isCompleted()) {
                                           session->document.complete(packet.data);
                                         } else {
                                           receiveReset(packet.data);
                                         }
                                       }));
  try {
    Completer<> connected;
    if (session->socketClient) {
      raceInto(session->socketClient->init(), connected);
    } else {
      raceInto(openRelay(session->fenrow.get()), connected);
    }
    limitTime(connected, options_.timeLimit);
    // A transport that closes while it connects ends the wait at once, with its own error, instead
    // of at the time limit.
    raceInto(session->closedEarly.wait(), connected);
    co_await connected.wait();
    if (session_ != session) throw std::runtime_error(closedText);
    // The client state begins before the document is here: applyReceived holds events only for a
    // client, and those arriving now would otherwise be lost.
    setState(session, NetworkStateKind::client);
    Completer<QByteArray> document = session->document;
    limitTime(document, options_.timeLimit);
    auto failOnClose = [](Completer<> closed, Completer<QByteArray> document) -> QCoro::Task<> {
      try {
        co_await closed.wait();
      } catch (...) {
        document.fail(std::current_exception());
      }
    };
    detach(failOnClose(session->closedEarly, document), QStringLiteral("collaboration join"));
    QByteArray bytes = co_await document.wait();
    if (session_ != session) throw std::runtime_error(closedText);
    co_return bytes;
  } catch (...) {
    // Reset only if this session is still the current one; a newer session's state is left alone.
    if (session_ == session) setState(nullptr, std::nullopt);
    session->closeTransport();
    throw;
  }
}

// First ends a join that still waits, then reports the loss. Before the client state is reached
// only the first part applies. The session is kept and the kind becomes disconnected, so the
// participant still counts as a client.
void NetworkingService::clientClosed(CollaborationSession& session, std::optional<QString> error) {
  session.closedEarly.fail(
      std::make_exception_ptr(std::runtime_error(error.value_or(QString::fromUtf8(closedText)).toStdString())));
  session.document.fail(
      std::make_exception_ptr(std::runtime_error(error.value_or(QString::fromUtf8(closedText)).toStdString())));
  if (session_.get() != &session || kind_ != NetworkStateKind::client) return;
  setConnections({});
  kind_ = NetworkStateKind::disconnected;
  notify();
  const auto listeners = endedListeners_;
  for (const auto& [id, listener] : listeners) listener(error.value_or(QString::fromUtf8(closedText)));
}

void NetworkingService::receiveJoinState(const QByteArray& payload) {
  const QJsonDocument document = QJsonDocument::fromJson(payload);
  if (!document.isObject()) throw std::runtime_error("joinState is a JSON object");
  const QJsonObject events = document.object().value(QStringLiteral("events")).toObject();
  for (auto it = events.begin(); it != events.end(); ++it)
    joinFloors_[it.key().toInt()] = std::int64_t(it.value().toDouble());
  // Replaces the whole table, so numbers from an earlier session do not remain.
  appliedSequences_ = joinFloors_;
  if (session_ && session_->fenrow) {
    std::map<int, std::uint64_t> boxes;
    const QJsonObject object = document.object().value(QStringLiteral("boxes")).toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
      bool ok = false;
      // Read from decimal text, as countersJson writes it; an entry that is no number is left out.
      const std::uint64_t counter = it.value().toString().toULongLong(&ok);
      if (ok) boxes[it.key().toInt()] = counter;
    }
    session_->fenrow->seedBoxCounters(boxes);
  }
  // Events that came before the snapshot and that it already holds go.
  std::erase_if(pending_, [this](const PendingEvent& event) {
    // With a floor of 7 for a sender, its held events 6 and 7 are removed and 8 stays for
    // applyPending.
    auto floor = joinFloors_.find(event.sender);
    return floor != joinFloors_.end() && event.received.sequence <= floor->second;
  });
}

// Decides whether a peer's event is run or passed on. One that exceeds the budget or reuses an
// element id is refused and the user is told; one that cannot be read is only logged.
bool NetworkingService::admitEvent(const QByteArray& payload, int sender) {
  std::optional<QString> refusal;
  try {
    const PeerEvent received = readPeerEvent(payload, options_.budget);
    if (auto clash = clashingElementId(received.event))
      refusal = QStringLiteral("it creates an element under the id \"%1\", which the page holds already").arg(*clash);
  } catch (const PeerBudgetError& error) {
    refusal = QString::fromUtf8(error.what());
  } catch (const std::exception& error) {
    qCInfo(networkingLog) << "Dropped a collaboration event that does not read:" << error.what();
    return false;
  }
  if (!refusal) return true;
  qCWarning(networkingLog).noquote() << "Refused a change of collaborator" << sender << "because" << *refusal;
  tell({.kind = Notice::Kind::refused, .reason = *refusal});
  return false;
}

// Reads the presence only to see whether it can be read within the budget. A refusal is logged
// without a notice to the user.
bool NetworkingService::admitPresence(const QByteArray& payload, int sender) {
  try {
    (void)readPeerPresence(payload, options_.budget);
    return true;
  } catch (const PeerBudgetError& error) {
    qCWarning(networkingLog).noquote() << "Refused the presence of collaborator" << sender << "because" << error.what();
  } catch (const std::exception& error) {
    qCInfo(networkingLog) << "Dropped a presence that does not read:" << error.what();
  }
  return false;
}

std::optional<QString> NetworkingService::clashingElementId(const DocumentEvent& event) const {
  const auto* created = event.as<ElementsCreated>();
  if (!created || !bloc_ || bloc_->isClosed()) return std::nullopt;
  const auto editing = asEditing(bloc_->state());
  // Another page is not read here: the bloc's commit refuses there too.
  if (!editing || (created->pageName() && *created->pageName() != editing->pageName())) return std::nullopt;
  // The namespace is written out because the member function of the same name hides the free one.
  return quillet::clashingElementId(editing->page(), created->elements());
}

// Limits notices for each kind separately. The time moves on only when a notice is shown: with an
// interval of 5000 ms and one shown at 0, one at 3000 is dropped and one at 5000 is shown. The
// steady clock keeps this independent of changes to the system time.
void NetworkingService::tell(Notice notice) {
  const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
  auto [last, first] = lastNotice_.try_emplace(notice.kind, now);
  if (!first && now - last->second < options_.noticeInterval.count()) return;
  last->second = now;
  const auto listeners = noticeListeners_;
  for (const auto& [id, listener] : listeners) listener(notice);
}

void NetworkingService::receiveEvent(const QByteArray& payload, int sender) {
  applyReceived(readPeerEvent(payload, options_.budget), sender);
}

void NetworkingService::applyReceived(PeerEvent received, int sender) {
  // A client holds what arrives until its document exists.
  if (isClient() && (!bloc_ || bloc_->isClosed())) {
    pending_.push_back({sender, std::move(received)});
    return;
  }
  const std::int64_t sequence = received.sequence;
  // Skips what was already applied: after number 7 of a sender, 7 and lower are ignored and 8 is
  // taken. Gaps do not matter. An event with number 0 is neither compared nor recorded.
  if (auto floor = appliedSequences_.find(sender);
      sequence > 0 && floor != appliedSequences_.end() && sequence <= floor->second)
    return;
  // Recorded before the event runs, so one that fails or that the settings leave out still counts
  // as received.
  if (sequence > 0) appliedSequences_[sender] = sequence;
  onMessage(received.event);
}

void NetworkingService::applyPending() {
  if (!bloc_ || pending_.empty()) return;
  // The list is emptied before the loop, because applyReceived may put an event back into it.
  auto pending = std::exchange(pending_, {});
  for (PendingEvent& event : pending) {
    // Caught for each event, so that one failure does not cost the later ones.
    try {
      applyReceived(std::move(event.received), event.sender);
    } catch (const std::exception& e) {
      qCInfo(networkingLog) << "Dropped a collaboration event:" << e.what();
    }
  }
}

void NetworkingService::receiveReset(const QByteArray& payload) {
  if (!bloc_ || bloc_->isClosed()) return;
  // shouldSync leaves this event out, so the rebuilt document is not sent back to the host.
  bloc_->add(DocumentRebuilt({.data = payload}));
}

// --- events ---

bool NetworkingService::shouldSync(const DocumentEvent& event) const {
  // The password, the rebuilt document and the local view never travel.
  if (isLocalOnly(event) || event.is<DocumentRebuilt>()) return false;
  // The same switches govern both directions, since onEvent and onMessage both ask here: with
  // toolbar sync off, tool changes are neither sent nor taken over. An area needs the page switch
  // too, because it lies on a page.
  const CollaborationSettings current = settings();
  if (event.is<ToolCreated>() || event.is<ToolsChanged>() || event.is<ToolsRemoved>() || event.is<ToolsReplaced>() ||
      event.is<ToolReordered>())
    return current.syncToolbar();
  if (event.is<PageChanged>()) return current.syncCurrentPage();
  if (event.is<CurrentAreaChanged>()) return current.syncCurrentArea() && current.syncCurrentPage();
  return true;
}

void NetworkingService::onEvent(const DocumentEvent& event) {
  // applying_ is set while a peer's event runs in the bloc; without it, that event would be sent
  // out again as one of this participant's own.
  if (applying_ || !isActive() || !shouldSync(event)) return;
  // The number is used up even if the change turns out too large to share. Receivers only compare
  // for greater, so the gap does no harm.
  const QByteArray text = numberedEvent(event, nextSequence_++);
  // What every peer would refuse is not sent; this user hears of it.
  std::optional<QString> over = overPeerBudget(event, options_.budget);
  // The budget is checked twice, for the event itself and for the text as it will travel.
  if (!over) over = overPeerBudget(text, options_.budget);
  if (over) {
    qCWarning(networkingLog).noquote() << "A change was not shared because" << *over;
    tell({.kind = Notice::Kind::notShared, .reason = *over});
    return;
  }
  send(NetworkEvent::event, text);
}

void NetworkingService::onMessage(const DocumentEvent& event) {
  if (!shouldSync(event) || !bloc_ || bloc_->isClosed()) return;
  applying_ = true;
  try {
    bloc_->add(event);
  } catch (...) {
    // Left set after a failure, the flag would keep every later change of this participant from
    // being sent.
    applying_ = false;
    throw;
  }
  applying_ = false;
}

// Returns whether the step is dealt with here. False lets the bloc step its own history: without a
// live session, or on a server with something to undo. A client sends the request to the server
// and returns true, and so does a server whose history is empty.
bool NetworkingService::sendUndo() {
  if (!kind_ || kind_ == NetworkStateKind::disconnected) return false;
  if (kind_ == NetworkStateKind::client) {
    send(NetworkEvent::undo, {});
    return true;
  }
  // The server steps its own history; every client then gets the result.
  if (bloc_ && !bloc_->isClosed() && bloc_->undoCount() > 0) {
    reinit_ = true;
    return false;
  }
  return true;
}

bool NetworkingService::sendRedo() {
  if (!kind_ || kind_ == NetworkStateKind::disconnected) return false;
  if (kind_ == NetworkStateKind::client) {
    send(NetworkEvent::redo, {});
    return true;
  }
  if (bloc_ && !bloc_->isClosed() && bloc_->redoCount() > 0) {
    // As in sendUndo, marks the next state for testForInits, which sends it to the clients.
    reinit_ = true;
    return false;
  }
  return true;
}

void NetworkingService::testForInits(const DocumentStatePtr& state) {
  if (!reinit_ || !isActive()) return;
  // Cleared before sending, so one step in the history leads to one `init`.
  reinit_ = false;
  sendInit(state);
}

void NetworkingService::sendInit(const DocumentStatePtr& state) {
  const DocumentLoaded* loaded = asLoaded(state);
  if (!loaded || !isActive()) return;
  // State and flag are parameters because the lambda object does not outlive the call. The state
  // pointer keeps the document until it is saved, and the flag is checked before `service` is used
  // again.
  auto sending = [](NetworkingService* service, std::weak_ptr<bool> alive, DocumentStatePtr state) -> QCoro::Task<> {
    auto saving = asLoaded(state)->saveBytes();
    const QByteArray bytes = co_await saving;
    auto live = alive.lock();
    if (!live || !*live || !service->isActive()) co_return;
    service->send(NetworkEvent::init, bytes);
  };
  detach(sending(this, alive_, state), QStringLiteral("collaboration init"));
}

// --- presence ---

void NetworkingService::setConnections(std::set<int> ids) {
  // Presences of participants no longer listed go with them, so an empty set clears them all.
  connections_ = std::move(ids);
  std::erase_if(users_, [this](const auto& entry) { return !connections_.contains(entry.first); });
  notify();
}

PeerPresence NetworkingService::getUser(int id) const {
  auto found = users_.find(id);
  // An unknown id yields an empty presence, not an error.
  return found == users_.end() ? PeerPresence() : found->second;
}

void NetworkingService::sendUser(NetworkingUser user, bool hasCursor) {
  // Remembered even without a session, because onPageChanged takes the name from here.
  lastUser_ = user;
  if (!isActive()) return;
  PeerPresence presence{.user = std::move(user), .hasCursor = hasCursor};
  // The page is the bound document's, whatever the caller thought.
  if (const DocumentLoaded* loaded = bloc_ ? asLoaded(bloc_->state()) : nullptr) presence.pageName = loaded->pageName();
  QByteArray text = networkingUserToJson(presence);
  // A stroke in progress too large for the peers: they see the cursor only.
  if (overPeerBudget(presence, options_.budget) || overPeerBudget(text, options_.budget)) {
    presence.user.foreground.clear();
    text = networkingUserToJson(presence);
  }
  send(NetworkEvent::user, text);
}

void NetworkingService::setName(const QString& name) {
  name_ = name;
  sendUser(NetworkingUser{.name = name}, false);
}

void NetworkingService::onPageChanged(const QString&) {
  // Sends the name alone, without cursor or foreground, which belonged to the page just left. The
  // argument is not needed, as sendUser takes the page from the bloc.
  sendUser(NetworkingUser{.name = lastUser_.name}, false);
  // Who is shown depends on the page.
  notify();
}

// --- ending ---

QCoro::Task<> NetworkingService::closeNetworking(bool resetSettings) {
  if (resetSettings) sessionSettings_.reset();
  // The session is taken out of the member first, so handlers that run during the closing no
  // longer find it current.
  auto session = std::exchange(session_, nullptr);
  kind_.reset();
  pending_.clear();
  // A failure to close is held back until the connections are cleared and listeners notified, then
  // passed on to the caller.
  std::exception_ptr failure;
  if (session) {
    // An end asked for here is not reported to the ended listeners; those hear only of sessions
    // that end by themselves.
    session->closedSubscription.cancel();
    try {
      session->closeTransport();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  setConnections({});
  if (failure) std::rethrow_exception(failure);
  co_return;
}

QCoro::Task<> NetworkingService::close() {
  if (closed_) co_return;
  unbind();
  // Listeners are removed only afterwards, so they still hear that the session ended. A second
  // call returns at the top.
  co_await closeNetworking(true);
  closed_ = true;
  listeners_.clear();
  endedListeners_.clear();
  noticeListeners_.clear();
}

// Gives the address others can join with, or an empty one without a session. A WebSocket host uses
// the given host or picks one from the candidates for its bound address; a client passes on the
// address it joined by.
QUrl NetworkingService::shareAddress(std::optional<QHostAddress> host) const {
  if (!session_) return {};
  if (session_->fenrow) return session_->fenrow->secureAddress();
  if (session_->socketServer) {
    const QUrl bound = session_->socketServer->address();
    const QHostAddress chosen = host.value_or(shareHostFor(QHostAddress(bound.host()), shareHostCandidates()));
    return session_->socketServer->shareAddress(chosen);
  }
  if (session_->socketClient) return session_->socketClient->uri();
  return {};
}

}  // namespace quillet
