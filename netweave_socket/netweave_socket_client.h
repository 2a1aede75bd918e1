#pragma once

#include <netweave/server/netweave_server_mixin.h>
#include <netweave/server/opening_attempt.h>
#include <netweave_crypto/e2ee_netweave_pipe.h>
#include <netweave_socket/socket_limits.h>

#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QWebSocket;

namespace quillet {

// The WebSocket client of a participant who joins a collaboration server.
// Its address holds the session key in its fragment, which is never sent:
// everything on the socket is sealed under that key, as the server's end
// is (netweave_socket_server.h):
//
//   socket -> this transport (sealed boxes) -> E2EENetweavePipe
//   -> applicationPipe() -> the application's RPC pipe
//
// The server's first box names this client's id; the client answers with
// a box of its own, proving that it holds the key too, and is connected
// from then on. Every message from the server climbs as from the server
// (channel 1); what the stack sends goes to the server as one binary
// message.
class NetweaveSocketClient : public NetweaveClient {
 public:
  // Throws SessionKeyError (session_key.h) when the address holds no key.
  explicit NetweaveSocketClient(QUrl uri, SocketClientLimits limits = {});
  ~NetweaveSocketClient() override;

  // Connects; completes when the sealed session stands (the server's hello
  // opened and was answered). Concurrent calls share one attempt; a failed
  // attempt reports on onClosed and throws. Throws std::logic_error once
  // closed.
  QCoro::Task<> init();
  // Once: ends the connection for good.
  void close() override;
  bool isClosed() const override { return !connected_; }

  void sendPacket(const QByteArray& data, int channel) override;
  // One incoming message (binary, or text taken byte by byte).
  void handleData(const QByteArray& data);
  // The address joined, with its key.
  const QUrl& uri() const { return uri_; }
  RawNetweavePipe& applicationPipe() { return application_; }
  // This client's id in the session, 0 before the server named it.
  int localChannel() const { return e2ee_.localChannel(); }

 private:
  void startAttempt();
  void takeHello(const QByteArray& box);
  void notifyClosed(std::optional<QString> error);
  void fail(const QString& error);

  QUrl uri_;
  SocketClientLimits limits_;
  E2EENetweavePipe e2ee_;
  RawNetweavePipe application_;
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
