#include <netweave_socket/netweave_socket_server.h>

#include <netweave_socket/session_secret.h>
#include <netweave/pipe/text_message_bytes.h>

#include <async_state/core/log_sink.h>

#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

#include <stdexcept>

namespace quillet {

namespace {

// How long a socket may take to finish its closing handshake: a client we
// serve, and a stranger we refuse (who gets no time to linger).
constexpr int servedCloseGraceMs = 2000;
constexpr int refusedCloseGraceMs = 250;

void closeAndRelease(QWebSocket* socket, QWebSocketProtocol::CloseCode code, const QString& reason, int graceMs) {
  QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
  QTimer::singleShot(graceMs, socket, [socket] {
    socket->abort();
    socket->deleteLater();
  });
  socket->close(code, reason);
}

// One accepted client.
class NetweaveSocketInfo : public ConnectionInfo {
 public:
  explicit NetweaveSocketInfo(QWebSocket* socket) : socket_(socket) {}
  ~NetweaveSocketInfo() override { close(); }
  void sendMessage(const QByteArray& data) override {
    if (socket_) socket_->sendBinaryMessage(data);
  }
  void close() override {
    if (auto* socket = socket_.data()) {
      socket_.clear();
      closeAndRelease(socket, QWebSocketProtocol::CloseCodeNormal, {}, servedCloseGraceMs);
    }
  }

 private:
  QPointer<QWebSocket> socket_;
};

}  // namespace

NetweaveSocketServer::NetweaveSocketServer(QHostAddress address, quint16 port, QString sessionSecret,
                                           SocketServerLimits limits)
    : bindAddress_(std::move(address)), requestedPort_(port), secret_(std::move(sessionSecret)), limits_(limits) {
  if (secret_.isEmpty()) throw std::invalid_argument("A collaboration server needs a session secret");
}

NetweaveSocketServer::~NetweaveSocketServer() {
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
  server_ = std::move(server);
}

void NetweaveSocketServer::close() {
  if (closed_) return;
  closed_ = true;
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

QUrl NetweaveSocketServer::shareAddress(const QHostAddress& host) const {
  QUrl url;
  url.setScheme(QStringLiteral("ws"));
  if (server_ && !host.isNull()) {
    url.setHost(host.toString());
    url.setPort(server_->serverPort());
  }
  url.setPath(QStringLiteral("/"));
  QUrlQuery query;
  query.addQueryItem(QString::fromLatin1(sessionQueryKey), secret_);
  url.setQuery(query);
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
  const QString presented = QUrlQuery(socket.requestUrl()).queryItemValue(QString::fromLatin1(sessionQueryKey));
  if (!sessionSecretMatches(secret_, presented)) {
    *why = QStringLiteral("no valid session secret");
    return false;
  }
  if (connectionCount() >= limits_.maxClients) {
    *why = QStringLiteral("the server is full");
    *full = true;
    return false;
  }
  return true;
}

void NetweaveSocketServer::accept(QWebSocket* socket) {
  if (!socket) return;
  QString why = QStringLiteral("the server is closing");
  bool full = false;
  if (closed_ || !admits(*socket, &why, &full)) {
    logLine(LogLevel::Warning, QStringLiteral("Refused a collaboration client from %1: %2")
                                   .arg(socket->peerAddress().toString(), why));
    closeAndRelease(socket, QWebSocketProtocol::CloseCodePolicyViolated,
                    QString::fromLatin1(full ? sessionFullReason : notAdmittedReason), refusedCloseGraceMs);
    return;
  }
  socket->setMaxAllowedIncomingMessageSize(quint64(limits_.maxMessageBytes));
  socket->setMaxAllowedIncomingFrameSize(quint64(limits_.maxMessageBytes));
  auto info = std::make_shared<NetweaveSocketInfo>(socket);
  const int channel = addClientConnection(info);
  if (channel == anyChannel) {
    info->close();
    return;
  }
  std::weak_ptr<ConnectionInfo> weak = info;
  QObject::connect(socket, &QWebSocket::binaryMessageReceived, &context_,
                   [this, channel](const QByteArray& data) { onMessage(data, channel); });
  QObject::connect(socket, &QWebSocket::textMessageReceived, &context_,
                   [this, channel](const QString& text) { onMessage(bytesOfTextMessage(text), channel); });
  QObject::connect(socket, &QWebSocket::disconnected, &context_, [this, channel, weak] {
    // Only the connection this socket was: the channel may serve another by now.
    auto current = getConnectionInfo(channel);
    if (current && current == weak.lock()) removeConnection(channel);
  });
}

}  // namespace quillet
