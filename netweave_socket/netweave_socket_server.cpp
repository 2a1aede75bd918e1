/*
 * Runs the listening end of a sealed WebSocket session. An accepted socket is given a free channel
 * and held in pending_ while a hello sealed for that channel goes out. Its messages climb through
 * receiveFrom() into e2ee_, which reports a proven peer back to admit(); that turns the pending
 * socket into a client connection. A failed hello, a first message that proves nothing or a
 * timeout ends in refuse() instead. Channels are reused, so late handlers compare sockets as well
 * as channel numbers. After close() the object cannot be started again.
 */
#include <netweave_socket/netweave_socket_server.h>

#include <netweave/pipe/text_message_bytes.h>
#include <netweave_socket/session_key.h>

#include <async_state/core/log_sink.h>

#include <QTimer>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>
#include <QtEndian>

#include <stdexcept>

namespace quillet {

namespace {

// How long a socket may take to finish its closing handshake: a client we
// serve, and a stranger we refuse (who gets no time to linger).
constexpr int servedCloseGraceMs = 2000;
constexpr int refusedCloseGraceMs = 250;

// Starts the closing handshake and frees the socket when it disconnects, or aborts it after
// graceMs. The handler is connected before close() so that a quick disconnect is not missed. The
// socket is also the timer's context, so the timer cannot fire on a deleted socket.
void closeAndRelease(QWebSocket* socket, QWebSocketProtocol::CloseCode code, const QString& reason, int graceMs) {
  // One whose peer has gone already has nothing to wait for.
  if (socket->state() == QAbstractSocket::UnconnectedState) {
    socket->deleteLater();
    return;
  }
  QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
  QTimer::singleShot(graceMs, socket, [socket] {
    socket->abort();
    socket->deleteLater();
  });
  socket->close(code, reason);
}

// One admitted client.
class NetweaveSocketInfo : public ConnectionInfo {
 public:
  explicit NetweaveSocketInfo(QWebSocket* socket) : socket_(socket) {}
  ~NetweaveSocketInfo() override { close(); }
  void sendMessage(const QByteArray& data) override {
    if (socket_) socket_->sendBinaryMessage(data);
  }
  void close() override {
    if (auto* socket = socket_.data()) {
      // Cleared before closing, so a second close(), such as the destructor's, finds nothing to
      // do, and dropped() no longer matches this connection to the socket.
      socket_.clear();
      closeAndRelease(socket, QWebSocketProtocol::CloseCodeNormal, {}, servedCloseGraceMs);
    }
  }
  QWebSocket* socket() const { return socket_.data(); }

 private:
  QPointer<QWebSocket> socket_;
};

// The hello's message: the counter that the newcomer's own boxes must lie
// above, 8 bytes big-endian.
QByteArray helloMessage(std::uint64_t floor) {
  // All 8 bytes are overwritten below, so they need no initial value. A floor of 258 becomes 00 00
  // 00 00 00 00 01 02; the client rejects a hello of another length.
  QByteArray out(8, Qt::Uninitialized);
  qToBigEndian<quint64>(floor, out.data());
  return out;
}

}  // namespace

NetweaveSocketServer::NetweaveSocketServer(QHostAddress address, quint16 port, QByteArray key,
                                           SocketServerLimits limits)
    : bindAddress_(std::move(address)), requestedPort_(port), limits_(limits), e2ee_(std::move(key)) {
  e2ee_.setLocalChannel(authorityChannel);
  // receiveFrom() relies on this callback running inside onMessage(): admit() must have emptied
  // the pending entry by the time that call returns.
  e2ee_.setPeerProven([this](int channel) { admit(channel); });
  connect(e2ee_);
  e2ee_.connect(application_);
}

NetweaveSocketServer::~NetweaveSocketServer() {
  // close() rethrows what closeServer() threw, and an exception leaving a destructor would end the
  // program.
  try {
    close();
  } catch (...) {
  }
}

bool NetweaveSocketServer::isClosed() const { return !server_; }

void NetweaveSocketServer::init() {
  if (closed_) throw std::logic_error("A closed NetweaveSocketServer cannot be reused.");
  if (server_) return;
  auto server = std::make_unique<QWebSocketServer>(QStringLiteral("Quillet"), QWebSocketServer::NonSecureMode);
  server->setHandshakeTimeout(limits_.handshakeTimeout);
  server->setMaxPendingConnections(limits_.maxClients);
  // A page in a browser always names its origin; our peers never do. So a
  // web page the user happens to visit cannot reach the session.
  QObject::connect(server.get(), &QWebSocketServer::originAuthenticationRequired, &context_,
                   [](QWebSocketCorsAuthenticator* authenticator) {
                     authenticator->setAllowed(authenticator->origin().isEmpty());
                   });
  QObject::connect(server.get(), &QWebSocketServer::newConnection, &context_, [this] { acceptPending(); });
  if (!server->listen(bindAddress_, requestedPort_)) {
    throw std::runtime_error("Cannot listen on " + bindAddress_.toString().toStdString() + ":" +
                             std::to_string(requestedPort_) + ": " + server->errorString().toStdString());
  }
  // Stored only once listening has succeeded: after a failure server_ is still null, so init() can
  // be tried again.
  server_ = std::move(server);
}

void NetweaveSocketServer::close() {
  if (closed_) return;
  closed_ = true;
  // pending_ is emptied before the sockets close, and cutting them off from context_ keeps
  // dropped() and receiveFrom() from running for them during the shutdown.
  for (auto& [channel, pending] : std::exchange(pending_, {})) {
    if (auto* socket = pending.socket.data()) {
      QObject::disconnect(socket, nullptr, &context_, nullptr);
      closeAndRelease(socket, QWebSocketProtocol::CloseCodeGoingAway, {}, refusedCloseGraceMs);
    }
  }
  // Held back until the listening socket is closed too, then rethrown to the caller.
  std::exception_ptr failure;
  try {
    closeServer();
  } catch (...) {
    failure = std::current_exception();
  }
  if (server_) {
    server_->close();
    server_.release()->deleteLater();
  }
  if (failure) std::rethrow_exception(failure);
}

QUrl NetweaveSocketServer::address() const {
  return shareAddress(server_ ? server_->serverAddress() : QHostAddress());
}

// Without a running server, or for a null host, the URL lacks host and port but still carries the
// session key in its fragment.
QUrl NetweaveSocketServer::shareAddress(const QHostAddress& host) const {
  QUrl url;
  url.setScheme(QStringLiteral("ws"));
  if (server_ && !host.isNull()) {
    url.setHost(host.toString());
    url.setPort(server_->serverPort());
  }
  url.setPath(QStringLiteral("/"));
  url.setFragment(sessionKeyFragment(key()));
  return url;
}

quint16 NetweaveSocketServer::port() const { return server_ ? server_->serverPort() : 0; }

void NetweaveSocketServer::acceptPending() {
  while (server_ && server_->hasPendingConnections()) accept(server_->nextPendingConnection());
}

bool NetweaveSocketServer::admits(const QWebSocket& socket, QString* why, bool* full) const {
  if (!socket.origin().isEmpty()) {
    *why = QStringLiteral("a browser origin");
    return false;
  }
  // Sockets that have yet to prove the key take up places too: with maxClients 8, 6 connected and
  // 2 pending, the next one is refused as full.
  if (connectionCount() + pendingCount() >= limits_.maxClients) {
    *why = QStringLiteral("the server is full");
    *full = true;
    return false;
  }
  return true;
}

// Picks the lowest free channel; anyChannel means none is left. Pending channels count as taken,
// since a second socket there would overwrite the first one's entry.
int NetweaveSocketServer::freeChannel() const {
  for (int channel = firstClientChannel; channel <= lastClientChannel; ++channel) {
    if (!getConnectionInfo(channel) && !pending_.contains(channel)) return channel;
  }
  return anyChannel;
}

void NetweaveSocketServer::accept(QWebSocket* socket) {
  if (!socket) return;
  QString why = QStringLiteral("the server is closing");
  bool full = false;
  const int channel = closed_ ? anyChannel : freeChannel();
  if (channel == anyChannel || !admits(*socket, &why, &full)) {
    logLine(LogLevel::Warning, QStringLiteral("Refused a collaboration client from %1: %2")
                                   .arg(socket->peerAddress().toString(), why));
    closeAndRelease(socket, QWebSocketProtocol::CloseCodePolicyViolated,
                    QString::fromLatin1(full ? sessionFullReason : notAdmittedReason), refusedCloseGraceMs);
    return;
  }
  socket->setMaxAllowedIncomingMessageSize(quint64(limits_.maxMessageBytes));
  socket->setMaxAllowedIncomingFrameSize(quint64(limits_.maxMessageBytes));
  // Entered before the hello is sent, because refuse() does nothing for a channel without a
  // pending entry.
  pending_[channel] = {socket};
  QObject::connect(socket, &QWebSocket::binaryMessageReceived, &context_,
                   [this, channel](const QByteArray& data) { receiveFrom(channel, data); });
  QObject::connect(socket, &QWebSocket::textMessageReceived, &context_,
                   [this, channel](const QString& text) { receiveFrom(channel, bytesOfTextMessage(text)); });
  QObject::connect(socket, &QWebSocket::disconnected, &context_, [this, channel, socket] { dropped(channel, socket); });
  // Whoever had this channel before is gone for good: nothing it sealed
  // opens any more, and the newcomer counts on above it.
  const std::uint64_t floor = e2ee_.retirePeer(channel);
  try {
    // With a floor of 500 the client raises its own counter to 500, so its answer lies above what
    // retirePeer() shut out and can open here.
    socket->sendBinaryMessage(e2ee_.encodeChannel(helloMessage(floor), channel).data);
  } catch (const std::exception& e) {
    refuse(channel, QString::fromUtf8(e.what()));
    return;
  }
  // The timer is not cancelled when the socket is admitted or refused. If another socket waits on
  // the same channel by then, the comparison fails and the newcomer keeps its own full time.
  QPointer<QWebSocket> watched(socket);
  QTimer::singleShot(limits_.proofTimeout, &context_, [this, channel, watched] {
    auto found = pending_.find(channel);
    if (found != pending_.end() && found->second.socket == watched)
      refuse(channel, QStringLiteral("it did not show the session key in time"));
  });
}

// The order matters: onMessage() may admit the sender, and only a channel still pending afterwards
// is refused. For an admitted client the check finds no entry, so a later box that does not open
// does not end the connection here.
void NetweaveSocketServer::receiveFrom(int channel, const QByteArray& data) {
  onMessage(data, channel);
  // A socket's first message is its proof of the key; one that does not
  // open ends it.
  if (pending_.contains(channel)) refuse(channel, QStringLiteral("its first message does not open with the session key"));
}

void NetweaveSocketServer::admit(int channel) {
  auto found = pending_.find(channel);
  if (found == pending_.end()) return;
  // Copied out because erasing the entry destroys the original. It is null if the socket has been
  // deleted meanwhile, and then there is nothing to admit.
  QPointer<QWebSocket> socket = found->second.socket;
  pending_.erase(found);
  if (!socket) return;
  addClientConnection(std::make_shared<NetweaveSocketInfo>(socket.data()), channel);
}

void NetweaveSocketServer::refuse(int channel, const QString& why) {
  auto found = pending_.find(channel);
  if (found == pending_.end()) return;
  QPointer<QWebSocket> socket = found->second.socket;
  pending_.erase(found);
  if (!socket) return;
  logLine(LogLevel::Warning,
          QStringLiteral("Refused a collaboration client from %1: %2").arg(socket->peerAddress().toString(), why));
  // The channel is free again once its entry is erased, so this socket's remaining signals must
  // not reach handlers that still carry that number.
  QObject::disconnect(socket.data(), nullptr, &context_, nullptr);
  closeAndRelease(socket.data(), QWebSocketProtocol::CloseCodePolicyViolated, QString::fromLatin1(notAdmittedReason),
                  refusedCloseGraceMs);
}

void NetweaveSocketServer::dropped(int channel, QWebSocket* socket) {
  if (auto found = pending_.find(channel); found != pending_.end() && found->second.socket == socket) {
    pending_.erase(found);
    // No NetweaveSocketInfo holds a socket that was never admitted, so it is released here.
    socket->deleteLater();
    return;
  }
  // Only the connection this socket was: the channel may serve another by now.
  auto current = std::dynamic_pointer_cast<NetweaveSocketInfo>(getConnectionInfo(channel));
  // A connection closed from this side has already cleared its socket pointer, so it does not
  // match and is not removed here.
  if (current && current->socket() == socket) removeConnection(channel);
}

}  // namespace quillet
