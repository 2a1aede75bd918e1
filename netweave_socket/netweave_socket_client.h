#pragma once

#include <netweave/server/netweave_server_mixin.h>
#include <netweave_socket/socket_limits.h>

#include <netweave/server/opening_attempt.h>

#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QWebSocket;

namespace quillet {

// The WebSocket client of a participant who joins a collaboration server.
// Every message from the server climbs the stack on channel 0; what the
// stack sends goes to the server as one binary message.
class NetweaveSocketClient : public NetweaveClient {
 public:
  explicit NetweaveSocketClient(QUrl uri, SocketClientLimits limits = {});
  ~NetweaveSocketClient() override;

  // Connects; completes when the WebSocket is open. Concurrent calls share
  // one attempt; a failed attempt reports on onClosed and throws. Throws
  // std::logic_error once closed.
  QCoro::Task<> init();
  // Once: ends the connection for good.
  void close() override;
  bool isClosed() const override { return !connected_; }

  void sendPacket(const QByteArray& data, int channel) override;
  // One incoming message (binary, or text taken byte by byte).
  void handleData(const QByteArray& data);
  const QUrl& uri() const { return uri_; }

 private:
  void startAttempt();
  void notifyClosed(std::optional<QString> error);

  QUrl uri_;
  SocketClientLimits limits_;
  QObject context_;
  // Expires when the client goes; its socket handlers check it first.
  std::shared_ptr<char> lifetime_ = std::make_shared<char>();
  std::unique_ptr<QWebSocket> socket_;
  OpeningAttempt attempt_;
  bool connected_ = false;
  bool closed_ = false;
  bool closeNotified_ = false;
};

}  // namespace quillet
