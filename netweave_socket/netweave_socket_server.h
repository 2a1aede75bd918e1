#pragma once

#include <netweave/server/netweave_server_mixin.h>
#include <netweave_crypto/e2ee_netweave_pipe.h>
#include <netweave_socket/socket_limits.h>

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <map>
#include <memory>

class QWebSocket;
class QWebSocketServer;

namespace quillet {

// The WebSocket server a collaboration host runs. Everything on its
// sockets is sealed end to end (E2EENetweavePipe) under the session key,
// which travels only in the share address's fragment and so never reaches
// a server or the request line:
//
//   sockets -> this transport (sealed boxes) -> E2EENetweavePipe
//   -> applicationPipe() -> the application's RPC pipe
//
// A socket is offered the next free channel and a sealed hello naming it;
// it becomes a client connection (clientConnect, routing, the connection
// set) only once its first message is a box that opens with the key, and
// is closed when that message does not open or does not come within
// `proofTimeout`. A browser page (any `Origin`) is refused in the
// handshake, and no more than `maxClients` sockets are served at once.
class NetweaveSocketServer : public NetweaveServer {
 public:
  // `key`: the session's 32-byte end-to-end key.
  NetweaveSocketServer(QHostAddress address, quint16 port, QByteArray key, SocketServerLimits limits = {});
  ~NetweaveSocketServer() override;

  // Binds and starts serving; nothing when serving already. Throws
  // std::logic_error once closed, std::runtime_error when it cannot bind.
  void init();
  // Once: closes every client and stops listening for good.
  void close();
  bool isClosed() const override;

  // The address clients use: "ws", the bound host and port, and the key in
  // the fragment; without a bound server, no host or port.
  QUrl address() const;
  // The same with another host: the address to give others, for a server
  // bound to a wildcard (share_address.h picks the host).
  QUrl shareAddress(const QHostAddress& host) const;
  quint16 port() const;
  const QByteArray& key() const { return e2ee_.key(); }
  const SocketServerLimits& limits() const { return limits_; }

  // Where the application connects its RPC pipe: what it sends there goes
  // sealed to the clients, what they send comes out opened, on their channel.
  RawNetweavePipe& applicationPipe() { return application_; }
  // Sockets that connected and have not proved the key yet.
  int pendingCount() const { return int(pending_.size()); }

 private:
  struct Pending {
    QPointer<QWebSocket> socket;
  };

  void acceptPending();
  void accept(QWebSocket* socket);
  bool admits(const QWebSocket& socket, QString* why, bool* full) const;
  int freeChannel() const;
  void receiveFrom(int channel, const QByteArray& data);
  void admit(int channel);
  void refuse(int channel, const QString& why);
  void dropped(int channel, QWebSocket* socket);

  QHostAddress bindAddress_;
  quint16 requestedPort_;
  SocketServerLimits limits_;
  E2EENetweavePipe e2ee_;
  RawNetweavePipe application_;
  std::map<int, Pending> pending_;
  // Owns the signal connections to sockets, so none outlives this object.
  QObject context_;
  std::unique_ptr<QWebSocketServer> server_;
  bool closed_ = false;
};

}  // namespace quillet
