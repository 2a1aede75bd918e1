#include <fenrow_api/fenrow_connection.h>

#include <netweave/pipe/text_message_bytes.h>
#include <netweave_crypto/aes_gcm.h>

#include <QWebSocket>
#include <QWebSocketHandshakeOptions>

#include <stdexcept>

namespace quillet {

namespace {

const char* const secureAddressError = "Secure Fenrow addresses must include a room id and key";

QByteArray strictBase64(const QString& text) {
  auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || text.isEmpty() || decoded.decoded.isEmpty()) throw FenrowFormatError(secureAddressError);
  return decoded.decoded;
}

int fenrowPlayerId(const QByteArray& bytes, qsizetype at) {
  const auto* raw = reinterpret_cast<const unsigned char*>(bytes.constData());
  return (raw[at] << 8) | raw[at + 1];
}

// A player of the room as a client connection. What is sent to it goes,
// like all the application's traffic, sealed through the connection's
// encryption; closing it leaves the room to the relay.
class FenrowPlayerConnection : public ConnectionInfo {
 public:
  FenrowPlayerConnection(RawNetweavePipe& application, int playerId) : application_(application), id_(playerId) {}
  void sendMessage(const QByteArray& data) override { application_.sendMessage(data, id_); }
  void close() override {}

 private:
  RawNetweavePipe& application_;
  int id_;
};

}  // namespace

std::unique_ptr<FenrowConnection> FenrowConnection::buildSecure(const QUrl& uri) {
  std::optional<QByteArray> room;
  QByteArray key;
  if (uri.hasFragment()) {
    const QStringList parts = uri.fragment(QUrl::FullyDecoded).split(':');
    if (parts.size() != 2) throw FenrowFormatError(secureAddressError);
    room = strictBase64(parts[0]);
    key = strictBase64(parts[1]);
    if (key.size() != aes_gcm::keyBytes) throw FenrowFormatError(secureAddressError);
  } else {
    key = aes_gcm::generateKey();
  }
  QUrl base = uri;
  base.setFragment(QString());
  return std::unique_ptr<FenrowConnection>(new FenrowConnection(base, room, key));
}

FenrowConnection::FenrowConnection(QUrl base, std::optional<QByteArray> roomId, QByteArray key)
    : RpcNetweavePipeMixin(RpcConfig{false}), base_(std::move(base)), requestedRoom_(std::move(roomId)), e2ee_(std::move(key)) {
  for (auto event : {FenrowEvent::message, FenrowEvent::roomInfo, FenrowEvent::welcome, FenrowEvent::kicked,
                     FenrowEvent::roomJoinFailed, FenrowEvent::roomCreationFailed, FenrowEvent::playerJoined,
                     FenrowEvent::playerLeft, FenrowEvent::playerList}) {
    registerFunction(int(event), rpcMode(event));
  }
  getFunction(int(FenrowEvent::message))->connect(channels_);
  channels_.connect(e2ee_);
  e2ee_.connect(application_);
}

FenrowConnection::~FenrowConnection() {
  onClosed_.close();
  try {
    close();
  } catch (...) {
  }
}

QCoro::Task<> FenrowConnection::init() {
  if (closed_) throw std::logic_error("Connection is closed");
  if (open_) co_return;
  // Waiting first: an opening may fail before startOpening returns.
  const bool starting = opening_.begin();
  auto waiting = opening_.wait();
  if (starting) startOpening();
  co_await waiting;
}

QCoro::Task<RoomInfo> FenrowConnection::firstRoomInfo() const { return firstRoom_.wait(); }

QUrl FenrowConnection::webSocketAddress() const {
  QUrl url = base_;
  QString scheme = url.scheme();
  if (scheme.startsWith(QStringLiteral("fenrow+"))) scheme = scheme.mid(7);
  url.setScheme(scheme.isEmpty() ? QStringLiteral("wss") : scheme);
  return url;
}

void FenrowConnection::startOpening() {
  if (socket_) {
    QObject::disconnect(socket_.get(), nullptr, &context_, nullptr);
    socket_.release()->deleteLater();
  }
  closeNotified_ = false;
  socket_ = std::make_unique<QWebSocket>();
  auto* socket = socket_.get();
  QObject::connect(socket, &QWebSocket::connected, &context_, [this] {
    open_ = true;
    if (requestedRoom_) {
      sendMessage(RpcNetweavePacket{int(FenrowCommand::joinRoom), 0, *requestedRoom_}.toBytes(config()));
    } else {
      sendMessage(RpcNetweavePacket{int(FenrowCommand::createRoom), 0, QByteArray(1, '\0')}.toBytes(config()));
    }
    opening_.succeed();
  });
  QObject::connect(socket, &QWebSocket::binaryMessageReceived, &context_,
                   [this](const QByteArray& data) { onMessage(data, authorityChannel); });
  QObject::connect(socket, &QWebSocket::textMessageReceived, &context_,
                   [this](const QString& text) { onMessage(bytesOfTextMessage(text), authorityChannel); });
  QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &context_,
                   [this, socket](QAbstractSocket::SocketError) { notifyClosed(socket->errorString()); });
  QObject::connect(socket, &QWebSocket::disconnected, &context_, [this] { notifyClosed(std::nullopt); });
  QWebSocketHandshakeOptions options;
  options.setSubprotocols({QStringLiteral("fenrow-1")});
  socket->open(webSocketAddress(), options);
}

void FenrowConnection::onMessage(const QByteArray& data, int channel) {
  RpcNetweavePacket frame;
  try {
    frame = RpcNetweavePacket::fromBytes(config(), data);
  } catch (...) {
    return;
  }
  if (!receive(data, channel)) return;
  if (frame.function == int(FenrowEvent::message)) {
    runFunction(frame, authorityChannel);
    return;
  }
  // The room's own events are handled as they arrive, before any message
  // behind them, so the own id is known when the first box comes.
  if (isValidCall(frame.function, authorityChannel)) handleRelayEvent(frame);
}

void FenrowConnection::handleRelayEvent(const RpcNetweavePacket& frame) {
  const QByteArray& payload = frame.data;
  switch (FenrowEvent(frame.function)) {
    case FenrowEvent::message:
      break;
    case FenrowEvent::roomInfo:
      try {
        roomInfo_ = RoomInfo::fromBytes(payload);
      } catch (const FenrowFormatError&) {
        return;
      }
      e2ee_.setLocalChannel(roomInfo_->playerId);
      if (!onRoomInfo_.isClosed()) onRoomInfo_.add(*roomInfo_);
      firstRoom_.complete(*roomInfo_);
      break;
    case FenrowEvent::welcome:
      break;
    case FenrowEvent::kicked: {
      const char* reasons[] = {"the room was closed", "kicked", "banned", "the host left", "unknown reason"};
      const auto reason = kickReasonFromValue(payload.isEmpty() ? -1 : static_cast<unsigned char>(payload[0]));
      closeWith(QStringLiteral("The relay removed this participant (%1)").arg(reasons[int(reason)]));
      break;
    }
    case FenrowEvent::roomJoinFailed:
      closeWith(QStringLiteral("The relay could not join the room"));
      break;
    case FenrowEvent::roomCreationFailed:
      closeWith(QStringLiteral("The relay could not create a room"));
      break;
    case FenrowEvent::playerJoined:
      if (payload.size() >= 2) {
        const int id = fenrowPlayerId(payload, 0);
        if (id != anyChannel) addClientConnection(std::make_shared<FenrowPlayerConnection>(application_, id), id);
      }
      break;
    case FenrowEvent::playerLeft:
      if (payload.size() >= 2) removeConnection(fenrowPlayerId(payload, 0));
      break;
    case FenrowEvent::playerList:
      setPlayers(payload);
      break;
  }
}

void FenrowConnection::setPlayers(const QByteArray& payload) {
  if (payload.size() < 2) return;
  const int count = fenrowPlayerId(payload, 0);
  if (payload.size() < 2 + 2 * qsizetype(count)) return;
  std::set<int> listed;
  for (int i = 0; i < count; ++i) listed.insert(fenrowPlayerId(payload, 2 + 2 * i));
  listed.erase(anyChannel);
  for (int id : clientConnections()) {
    if (!listed.contains(id)) removeConnection(id);
  }
  for (int id : listed) {
    if (!getConnectionInfo(id)) addClientConnection(std::make_shared<FenrowPlayerConnection>(application_, id), id);
  }
}

void FenrowConnection::sendPacket(const QByteArray& data, int) {
  if (socket_ && open_) socket_->sendBinaryMessage(data);
}

QUrl FenrowConnection::address() const {
  QUrl url = base_;
  const auto room = roomInfo_ ? std::optional<QByteArray>(roomInfo_->roomId) : requestedRoom_;
  if (room) url.setFragment(QString::fromLatin1(room->toBase64()));
  return url;
}

QUrl FenrowConnection::secureAddress() const {
  const auto room = roomInfo_ ? std::optional<QByteArray>(roomInfo_->roomId) : requestedRoom_;
  if (!room) return base_;
  QUrl url = base_;
  QString scheme = url.scheme();
  if (!scheme.startsWith(QStringLiteral("fenrow+"))) scheme = QStringLiteral("fenrow+") + (scheme.isEmpty() ? "wss" : scheme);
  url.setScheme(scheme);
  url.setFragment(QString::fromLatin1(room->toBase64() + ':' + key().toBase64()));
  return url;
}

void FenrowConnection::notifyClosed(std::optional<QString> error) {
  open_ = false;
  const QString text = error.value_or(QStringLiteral("The collaboration connection was closed."));
  opening_.fail(text);
  firstRoom_.fail(std::make_exception_ptr(std::runtime_error(text.toStdString())));
  if (closeNotified_ || onClosed_.isClosed()) return;
  closeNotified_ = true;
  onClosed_.add({std::move(error)});
}

void FenrowConnection::closeWith(std::optional<QString> error) {
  if (closed_) return;
  closed_ = true;
  std::exception_ptr failure;
  try {
    closeServer();
  } catch (...) {
    failure = std::current_exception();
  }
  if (auto socket = std::move(socket_)) {
    QObject::disconnect(socket.get(), nullptr, &context_, nullptr);
    socket->close();
    socket.release()->deleteLater();
  }
  notifyClosed(std::move(error));
  onClosed_.close();
  onRoomInfo_.close();
  if (failure) std::rethrow_exception(failure);
}

void FenrowConnection::close() { closeWith(std::nullopt); }

}  // namespace quillet
