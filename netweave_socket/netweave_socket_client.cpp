#include <netweave_socket/netweave_socket_client.h>

#include <netweave/pipe/text_message_bytes.h>
#include <netweave_socket/session_key.h>

#include <QWebSocket>
#include <QtEndian>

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

const char* const wrongKeyText =
    "The collaboration server does not open with this link's key; ask for a new link.";

}  // namespace

NetweaveSocketClient::NetweaveSocketClient(QUrl uri, SocketClientLimits limits)
    : uri_(std::move(uri)), limits_(limits), e2ee_(sessionKeyOf(uri_)) {
  connect(e2ee_);
  e2ee_.connect(application_);
}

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
  // The key stays here: the request names the server's address only.
  socket->open(withoutSessionKey(uri_));
}

void NetweaveSocketClient::handleData(const QByteArray& data) {
  if (!connected_) {
    takeHello(data);
    return;
  }
  onMessage(data, authorityChannel);
}

// The server's first box: sealed for this client's id, with the counter
// its own boxes must lie above. It opens only under the session's key.
void NetweaveSocketClient::takeHello(const QByteArray& box) {
  if (!socket_ || !attempt_.running()) return;
  const int id = E2EENetweavePipe::boxTarget(box);
  if (id < firstClientChannel) {
    fail(QString::fromLatin1(wrongKeyText));
    return;
  }
  e2ee_.setLocalChannel(id);
  NetweavePacket<QByteArray> hello;
  try {
    hello = e2ee_.decodeChannel(box, authorityChannel);
  } catch (const std::exception&) {
    fail(QString::fromLatin1(wrongKeyText));
    return;
  }
  if (hello.data.size() != 8) {
    fail(QString::fromLatin1(wrongKeyText));
    return;
  }
  e2ee_.raiseOwnCounter(qFromBigEndian<quint64>(hello.data.constData()));
  // Nothing the server sealed before this hello is for this connection.
  e2ee_.seedCounters({{authorityChannel, E2EENetweavePipe::boxCounter(box)}});
  connected_ = true;
  try {
    // An empty box: the answer that proves the key.
    e2ee_.sendMessage(QByteArray(), authorityChannel);
  } catch (const std::exception& e) {
    fail(QString::fromUtf8(e.what()));
    return;
  }
  attempt_.succeed();
}

void NetweaveSocketClient::fail(const QString& error) {
  if (auto socket = std::move(socket_)) {
    QObject::disconnect(socket.get(), nullptr, &context_, nullptr);
    socket->abort();
    socket.release()->deleteLater();
  }
  notifyClosed(error);
}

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
