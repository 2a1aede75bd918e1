#include <netweave_socket/netweave_socket_client.h>

#include <netweave/pipe/text_message_bytes.h>

#include <QWebSocket>

#include <stdexcept>

namespace quillet {

namespace {

// What the user is told of a connection the server ended; nothing for a
// plain close.
std::optional<QString> closeDescription(QWebSocketProtocol::CloseCode code, const QString& reason) {
  switch (code) {
    case QWebSocketProtocol::CloseCodeNormal:
      return std::nullopt;
    case QWebSocketProtocol::CloseCodePolicyViolated:
      if (reason == QLatin1String(sessionFullReason)) return QStringLiteral("The collaboration session is full.");
      return QStringLiteral("The collaboration server refused this link; ask for a new one.");
    case QWebSocketProtocol::CloseCodeTooMuchData:
      return QStringLiteral("A message was too large for the collaboration server.");
    default:
      return QStringLiteral("The collaboration server closed the connection (%1).").arg(int(code));
  }
}

}  // namespace

NetweaveSocketClient::NetweaveSocketClient(QUrl uri, SocketClientLimits limits)
    : uri_(std::move(uri)), limits_(limits) {}

NetweaveSocketClient::~NetweaveSocketClient() {
  lifetime_.reset();
  // No listener may hear of a close this object no longer exists for.
  onClosed_.close();
  close();
}

QCoro::Task<> NetweaveSocketClient::init() {
  if (closed_) throw std::logic_error("A closed NetweaveSocketClient cannot be reused.");
  if (connected_) co_return;
  // Waiting first: an opening may fail before startAttempt returns.
  const bool starting = attempt_.begin();
  auto waiting = attempt_.wait();
  if (starting) startAttempt();
  co_await waiting;
}

void NetweaveSocketClient::startAttempt() {
  if (socket_) {
    QObject::disconnect(socket_.get(), nullptr, &context_, nullptr);
    socket_.release()->deleteLater();
  }
  closeNotified_ = false;
  socket_ = std::make_unique<QWebSocket>();
  auto* socket = socket_.get();
  socket->setMaxAllowedIncomingMessageSize(quint64(limits_.maxMessageBytes));
  socket->setMaxAllowedIncomingFrameSize(quint64(limits_.maxMessageBytes));
  // A handler may run after an earlier one dropped this client (a failed
  // join ends its session): each first checks that the client is still there.
  const std::weak_ptr<char> alive = lifetime_;
  QObject::connect(socket, &QWebSocket::connected, &context_, [this, alive] {
    if (alive.expired()) return;
    connected_ = true;
    attempt_.succeed();
  });
  QObject::connect(socket, &QWebSocket::binaryMessageReceived, &context_, [this, alive](const QByteArray& data) {
    if (!alive.expired()) handleData(data);
  });
  QObject::connect(socket, &QWebSocket::textMessageReceived, &context_, [this, alive](const QString& text) {
    if (!alive.expired()) handleData(bytesOfTextMessage(text));
  });
  QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &context_,
                   [this, alive, socket](QAbstractSocket::SocketError) {
                     if (!alive.expired()) notifyClosed(socket->errorString());
                   });
  QObject::connect(socket, &QWebSocket::disconnected, &context_, [this, alive, socket] {
    if (!alive.expired()) notifyClosed(closeDescription(socket->closeCode(), socket->closeReason()));
  });
  socket->open(uri_);
}

void NetweaveSocketClient::handleData(const QByteArray& data) { onMessage(data, anyChannel); }

void NetweaveSocketClient::sendPacket(const QByteArray& data, int) {
  if (socket_ && connected_) socket_->sendBinaryMessage(data);
}

void NetweaveSocketClient::notifyClosed(std::optional<QString> error) {
  connected_ = false;
  // Failing the attempt resumes whoever waits on the join, which may drop
  // this client there and then.
  const std::weak_ptr<char> alive = lifetime_;
  attempt_.fail(error.value_or(QStringLiteral("The collaboration connection was closed.")));
  if (alive.expired()) return;
  if (closeNotified_ || onClosed_.isClosed()) return;
  closeNotified_ = true;
  onClosed_.add({std::move(error)});
}

void NetweaveSocketClient::close() {
  if (closed_) return;
  closed_ = true;
  if (auto socket = std::move(socket_)) {
    QObject::disconnect(socket.get(), nullptr, &context_, nullptr);
    socket->close();
    socket.release()->deleteLater();
  }
  notifyClosed(std::nullopt);
  onClosed_.close();
}

}  // namespace quillet
