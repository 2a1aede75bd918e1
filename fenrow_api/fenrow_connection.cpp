#include <fenrow_api/fenrow_connection.h>

#include <netweave/pipe/text_message_bytes.h>
#include <netweave_crypto/aes_gcm.h>

#include <QWebSocket>
#include <QWebSocketHandshakeOptions>

#include <stdexcept>

namespace quillet {

namespace {

const char* const secureAddressError = "Secure Fenrow addresses must include a room id and key";

// The largest relay frame this connection assembles: a guest receives the
// whole document in one. (The host's peers send far less, but a frame over
// a lower cap would end the host's one connection, and so everyone's
// session, so its cap is the same and the budget of a change refuses.)
constexpr quint64 frameBytes = quint64(1) << 30;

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
  e2ee_.setPeerProven([this](int id) { playerProven(id); });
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
  socket->setMaxAllowedIncomingMessageSize(frameBytes);
  socket->setMaxAllowedIncomingFrameSize(frameBytes);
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
      takeRoomInfo(payload);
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
      if (payload.size() >= 2) listPlayer(fenrowPlayerId(payload, 0));
      break;
    case FenrowEvent::playerLeft:
      if (payload.size() >= 2) unlistPlayer(fenrowPlayerId(payload, 0));
      break;
    case FenrowEvent::playerList:
      setPlayers(payload);
      break;
  }
}

void FenrowConnection::takeRoomInfo(const QByteArray& payload) {
  RoomInfo info;
  try {
    info = RoomInfo::fromBytes(payload);
  } catch (const FenrowFormatError&) {
    return;
  }
  if (roomInfo_) {
    // Once in a room, this participant stays who and where it is: a relay
    // that says otherwise would leave it refusing every box as its own, or
    // speaking to nobody.
    if (info != *roomInfo_)
      closeWith(QStringLiteral("The relay changed this participant's room or player id, so the connection was ended"));
    return;
  }
  roomInfo_ = info;
  e2ee_.setLocalChannel(info.playerId);

  if (!onRoomInfo_.isClosed()) onRoomInfo_.add(info);
  // A guest shows the host at once that it holds the key: a box of nothing.
  if (info.playerId != authorityChannel) {
    try {
      e2ee_.sendMessage(QByteArray(), authorityChannel);
    } catch (const std::exception&) {
      // A relay that is gone already: the close says so.
    }
  }
  firstRoom_.complete(info);
}

// A player is a client connection once the relay lists it and a box from
// it opened, in either order.
void FenrowConnection::listPlayer(int id) {
  if (id == anyChannel) return;
  listed_.insert(id);
  if (e2ee_.isProven(id) && !getConnectionInfo(id))
    addClientConnection(std::make_shared<FenrowPlayerConnection>(application_, id), id);
}

void FenrowConnection::unlistPlayer(int id) {
  listed_.erase(id);
  // Whoever the relay seats under this id next proves itself again.
  e2ee_.forgetPeer(id);
  removeConnection(id);
}

void FenrowConnection::playerProven(int id) {
  if (listed_.contains(id) && !getConnectionInfo(id))
    addClientConnection(std::make_shared<FenrowPlayerConnection>(application_, id), id);
}

void FenrowConnection::setPlayers(const QByteArray& payload) {
  if (payload.size() < 2) return;
  const int count = fenrowPlayerId(payload, 0);
  if (payload.size() < 2 + 2 * qsizetype(count)) return;
  std::set<int> listed;
  for (int i = 0; i < count; ++i) listed.insert(fenrowPlayerId(payload, 2 + 2 * i));
  for (int id : std::set<int>(listed_)) {
    if (!listed.contains(id)) unlistPlayer(id);
  }
  for (int id : listed) listPlayer(id);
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
