#pragma once

#include <netweave/server/netweave_server_mixin.h>
#include <netweave_socket/socket_limits.h>

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class QWebSocket;
class QWebSocketServer;

namespace quillet {

// The WebSocket server a collaboration host runs: every client that
// presents the session secret in its address and no browser `Origin` gets
// the next free client channel; its binary messages climb the stack on that
// channel. Everyone else is turned away before anything is sent to them.
class NetweaveSocketServer : public NetweaveServer {
 public:
  NetweaveSocketServer(QHostAddress address, quint16 port, QString sessionSecret, SocketServerLimits limits = {});
  ~NetweaveSocketServer() override;

  // Binds and starts serving; nothing when serving already. Throws
  // std::logic_error once closed, std::runtime_error when it cannot bind.
  void init();
  // Once: closes every client and stops listening for good.
  void close();
  bool isClosed() const override;

  // The address clients use: "ws", the bound host and port and the secret
  // as the query's "session"; without a bound server, no host or port.
  QUrl address() const;
  // The same with another host: the address to give others, for a server
  // bound to a wildcard (share_address.h picks the host).
  QUrl shareAddress(const QHostAddress& host) const;
  quint16 port() const;
  const QString& sessionSecret() const { return secret_; }
  const SocketServerLimits& limits() const { return limits_; }

 private:
  void acceptPending();
  void accept(QWebSocket* socket);
  bool admits(const QWebSocket& socket, QString* why, bool* full) const;

  QHostAddress bindAddress_;
  quint16 requestedPort_;
  QString secret_;
  SocketServerLimits limits_;
  // Owns the signal connections to sockets, so none outlives this object.
  QObject context_;
  std::unique_ptr<QWebSocketServer> server_;
  bool closed_ = false;
};

}  // namespace quillet
