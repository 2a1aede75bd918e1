#pragma once

// A small relay of the protocol the relay client speaks, on 127.0.0.1, for
// the tests (the real relay server is not part of this system): it creates
// rooms (the creator is player 1), joins players by room id, forwards
// messages by target (0: every other player) naming the sender, reports
// joins and leaves, and keeps every message payload it forwarded.

#include <QHostAddress>
#include <QPointer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <map>
#include <memory>
#include <vector>

namespace quillet::test_support {

class TestRelay {
 public:
  // Any free port unless one is named.
  explicit TestRelay(quint16 port = 0) : server_(QStringLiteral("test relay"), QWebSocketServer::NonSecureMode) {
    server_.setSupportedSubprotocols({QStringLiteral("fenrow-1")});
    listening_ = server_.listen(QHostAddress::LocalHost, port);
    QObject::connect(&server_, &QWebSocketServer::newConnection, &context_, [this] {
      while (auto* socket = server_.nextPendingConnection()) accept(socket);
    });
  }

  ~TestRelay() {
    for (auto& socket : sockets_) {
      if (!socket) continue;
      QObject::disconnect(socket, nullptr, &context_, nullptr);
      delete socket.data();
    }
  }

  bool isListening() const { return listening_; }
  QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/relay").arg(server_.serverPort())); }
  // Sends a raw frame to player `id` of the only room.
  void sendTo(int id, const QByteArray& frame) {
    for (auto& [socket, player] : players_)
      if (player.id == id) socket->sendBinaryMessage(frame);
  }
  std::vector<QByteArray> forwarded;
  std::vector<QString> subprotocols;
  QByteArray roomId = QByteArray::fromHex("c0ffee");

 private:
  struct Player {
    int id = 0;
  };

  static QByteArray id16(int id) { return QByteArray(1, char(id >> 8)) + char(id & 0xff); }

  void accept(QWebSocket* socket) {
    sockets_.emplace_back(socket);
    subprotocols.push_back(socket->subprotocol());
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, &context_,
                     [this, socket](const QByteArray& frame) { handle(socket, frame); });
    QObject::connect(socket, &QWebSocket::disconnected, &context_, [this, socket] {
      const int id = players_[socket].id;
      players_.erase(socket);
      for (auto& [other, player] : players_) other->sendBinaryMessage(QByteArray(1, 7) + id16(id));
      socket->deleteLater();
    });
  }

  void handle(QWebSocket* socket, const QByteArray& frame) {
    if (frame.isEmpty()) return;
    const int command = static_cast<unsigned char>(frame[0]);
    if (command == 3 || command == 1) {
      if (command == 1 && frame.mid(1) != roomId) {
        socket->sendBinaryMessage(QByteArray(1, 4));  // roomJoinFailed
        return;
      }
      const int id = command == 3 ? 1 : nextId_++;
      for (auto& [other, player] : players_) other->sendBinaryMessage(QByteArray(1, 6) + id16(id));
      players_[socket] = {id};
      socket->sendBinaryMessage(QByteArray(1, 1) + QByteArray(3, '\0') + id16(id) + roomId);
      return;
    }
    if (command == 0 && frame.size() >= 3) {
      const int target = (static_cast<unsigned char>(frame[1]) << 8) | static_cast<unsigned char>(frame[2]);
      const QByteArray payload = frame.mid(3);
      forwarded.push_back(payload);
      const int sender = players_[socket].id;
      for (auto& [other, player] : players_) {
        if (other == socket || (target != 0 && player.id != target)) continue;
        other->sendBinaryMessage(QByteArray(1, 0) + id16(sender) + payload);
      }
    }
  }

  QWebSocketServer server_;
  bool listening_ = false;
  std::map<QWebSocket*, Player> players_;
  int nextId_ = 2;
  std::vector<QPointer<QWebSocket>> sockets_;
  // Last, so it goes first: no socket's signal reaches a relay half gone.
  QObject context_;
};

}  // namespace quillet::test_support
