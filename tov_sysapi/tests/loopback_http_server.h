#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>

#include <vector>

namespace quillet::test_support {

// A small HTTP/1.1 server on 127.0.0.1 for the fetch tests: each path
// answers a canned response, written whole (or only its head when it
// stalls); the request heads it received are kept.
class LoopbackHttpServer : public QObject {
 public:
  struct Response {
    int status = 200;
    QByteArray body;
    QByteArray contentType;
    // Only the head (with this declared length, when set) and then silence.
    bool stall = false;
    qint64 declaredLength = -1;
    // No length in the head: the body runs until the connection closes.
    bool undeclaredLength = false;
  };

  LoopbackHttpServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
      }
    });
  }
  quint16 port() const { return server_.serverPort(); }
  void route(const QByteArray& path, Response response) { routes_.insert(path, std::move(response)); }
  const std::vector<QByteArray>& requests() const { return requests_; }

 private:
  void serve(QTcpSocket* socket) {
    QByteArray& head = pending_[socket];
    head += socket->readAll();
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) return;
    requests_.push_back(head.left(end));
    const QByteArray path = head.split(' ').value(1);
    pending_.remove(socket);
    const Response response = routes_.value(path, Response{.status = 404, .body = "missing"});
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\n";
    if (!response.contentType.isEmpty()) out += "Content-Type: " + response.contentType + "\r\n";
    if (!response.undeclaredLength)
      out += "Content-Length: " +
             QByteArray::number(response.declaredLength >= 0 ? response.declaredLength : response.body.size()) + "\r\n";
    if (response.status >= 300 && response.status < 400) out += "Location: http://elsewhere.example.com/\r\n";
    out += "Connection: close\r\n\r\n";
    socket->write(out);
    if (response.stall) return;
    socket->write(response.body);
    socket->disconnectFromHost();
  }

  QTcpServer server_;
  QMap<QByteArray, Response> routes_;
  QMap<QTcpSocket*, QByteArray> pending_;
  std::vector<QByteArray> requests_;
};

}  // namespace quillet::test_support
