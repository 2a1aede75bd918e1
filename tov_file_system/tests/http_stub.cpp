/*
 * Runs a small HTTP/1.1 server on the loopback interface, driven by Qt's socket signals, so it
 * needs a running event loop. Arriving bytes are collected per connection until a request is
 * whole; the handler then answers it, or it is relayed to the upstream server. Either way the
 * answer is queued on the socket and pumped out, after which the connection takes its next
 * request. A busy flag per connection keeps answers in request order.
 */
#include "http_stub.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

#include "test_support.h"

namespace quillet::test_support {
namespace {

constexpr qint64 kChunk = 64 * 1024;
// Refilling stops once this much is queued. A chunk may still be added just below the limit, so
// generated data takes the queue to less than 576 KiB, whatever the size of the body.
constexpr qint64 kQueued = 512 * 1024;

bool sameName(const QByteArray& a, const QByteArray& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// These headers describe one connection or the framing of one message, so each side of the relay
// sets its own. Passing on accept-encoding would also turn off Qt's own decompression.
bool hopByHop(const QByteArray& name) {
  for (const char* n : {"host", "content-length", "connection", "keep-alive", "transfer-encoding", "accept-encoding"}) {
    if (sameName(name, n)) return true;
  }
  return false;
}

}  // namespace

// The first match wins, whatever its case. A missing header and an empty one both give an empty
// array.
QByteArray HttpRequest::header(const QByteArray& name) const {
  for (const auto& [n, v] : headers) {
    if (sameName(n, name)) return v;
  }
  return {};
}

struct HttpStub::Impl {
  struct Connection {
    // Becomes null when the socket is deleted, which the methods below check before use.
    QPointer<QTcpSocket> socket;
    // May hold part of a request, or further requests sent while one is being answered.
    QByteArray buffer;
    bool busy = false;
    std::int64_t remaining = 0;
    QByteArray filler;
    bool closeAfter = false;
  };

  Handler handler;
  std::optional<QUrl> upstream;
  Rewrite rewrite;
  QTcpServer server;
  std::unique_ptr<QNetworkAccessManager> client;
  std::vector<HttpRequest> seen;
  std::int64_t generatedSent = 0;
  std::vector<std::shared_ptr<Connection>> connections;

  QByteArray ownPrefix() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()).toUtf8(); }
  // Only the path is cut from the upstream URL, since the request target brings the full path with
  // it.
  QByteArray upstreamPrefix() const {
    return upstream ? upstream->toString(QUrl::RemovePath | QUrl::StripTrailingSlash).toUtf8() : QByteArray();
  }

  void accept() {
    // One signal may stand for several waiting clients, so the queue is drained.
    while (QTcpSocket* socket = server.nextPendingConnection()) {
      auto connection = std::make_shared<Connection>();
      connection->socket = socket;
      connections.push_back(connection);
      // The callbacks hold the connection weakly, leaving the vector as its lasting owner; erasing
      // it there ends its life, and late callbacks find nothing.
      std::weak_ptr<Connection> weak = connection;
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, weak] {
        if (auto c = weak.lock()) {
          c->buffer += c->socket->readAll();
          next(c);
        }
      });
      QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, weak] {
        if (auto c = weak.lock()) pump(c);
      });
      QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, weak, socket] {
        // Deleted later, because the socket is still emitting this signal.
        socket->deleteLater();
        if (auto c = weak.lock()) std::erase(connections, c);
      });
    }
  }

  // Takes the next whole request from the buffer, unless one is being answered.
  void next(const std::shared_ptr<Connection>& c) {
    if (c->busy || !c->socket) return;
    const qsizetype end = c->buffer.indexOf("\r\n\r\n");
    // The head is not complete yet; the next readyRead tries again.
    if (end < 0) return;
    const QList<QByteArray> lines = c->buffer.left(end).split('\n');
    HttpRequest request;
    // A missing part gives an empty value, so a malformed request line does not index out of
    // range.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    qint64 length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const qsizetype colon = line.indexOf(':');
      // Skips lines without a colon or without a name. Only the first colon splits, so a URL in
      // the value stays whole.
      if (colon <= 0) continue;
      request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
      if (sameName(request.headers.back().first, "content-length")) length = request.headers.back().second.toLongLong();
    }
    // The 4 is the blank line that ends the head: with end at 100 and a length of 20, 124 bytes
    // are needed. Until then nothing is removed, and the head is parsed afresh on each arrival.
    if (c->buffer.size() < end + 4 + length) return;
    request.body = c->buffer.mid(end + 4, length);
    c->buffer.remove(0, end + 4 + length);
    // Set before the answer is sent, because pump does nothing for a connection that is not busy.
    c->busy = true;
    seen.push_back(request);
    // A handler that returns nothing passes the request on to the upstream; with no upstream
    // either, the answer is 404.
    std::optional<HttpAnswer> answer = handler ? handler(request) : std::nullopt;
    if (answer || !upstream) {
      send(c, answer ? *answer : HttpAnswer{.status = 404, .reason = "Not Found"});
      return;
    }
    forward(c, request);
  }

  void forward(const std::shared_ptr<Connection>& c, const HttpRequest& request) {
    if (!client) {
      client = std::make_unique<QNetworkAccessManager>();
      client->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    QNetworkRequest outgoing(QUrl(QString::fromUtf8(upstreamPrefix() + request.target)));
    // Redirects go back to the client instead of being followed here, so it sees them as the
    // upstream sent them.
    outgoing.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : request.headers) {
      if (hopByHop(name)) continue;
      QByteArray v = value;
      // The header holds an absolute URL that names this stub, which the upstream would not
      // recognise as its own.
      if (sameName(name, "destination")) v.replace(ownPrefix(), upstreamPrefix());
      outgoing.setRawHeader(name, v);
    }
    // An empty PUT still states its length of zero.
    if (!request.body.isEmpty() || request.method == "PUT")
      outgoing.setHeader(QNetworkRequest::ContentLengthHeader, request.body.size());
    QNetworkReply* reply = client->sendCustomRequest(outgoing, request.method, request.body);
    std::weak_ptr<Connection> weak = c;
    // The request is captured by value because the rewrite needs it after this call has returned.
    // The client may have left by then, hence the weak pointer.
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, weak, reply, request] {
      reply->deleteLater();
      HttpAnswer answer;
      const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
      // No status means that no HTTP answer came, for example on a refused connection, and is
      // reported as 502.
      answer.status = status.isValid() ? status.toInt() : 502;
      answer.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
      for (const auto& [name, value] : reply->rawHeaderPairs()) {
        if (hopByHop(name)) continue;
        QByteArray v = value;
        if (sameName(name, "location")) v.replace(upstreamPrefix(), ownPrefix());
        answer.headers.append({name, v});
      }
      answer.body = reply->readAll();
      // Runs last, so the callback sees and may change the complete answer, already carrying this
      // stub's addresses.
      if (rewrite) rewrite(request, answer);
      if (auto connection = weak.lock()) send(connection, answer);
    });
  }

  void send(const std::shared_ptr<Connection>& c, const HttpAnswer& answer) {
    if (!c->socket) return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + answer.reason + "\r\n";
    bool hasType = false;
    for (const auto& [name, value] : answer.headers) {
      // Framing headers of the answer are dropped, as they are worked out again below from what is
      // really sent.
      if (sameName(name, "content-length") || sameName(name, "transfer-encoding") || sameName(name, "connection"))
        continue;
      hasType = hasType || sameName(name, "content-type");
      head += name + ": " + value + "\r\n";
    }
    if (!hasType && !answer.body.isEmpty()) head += "Content-Type: application/xml; charset=utf-8\r\n";
    const std::int64_t total = answer.body.size() + answer.generated;
    // The declared length ignores cutAfter on purpose of the framing: with 1000 generated bytes
    // and a cut after 300, the head says 1000, 300 follow and the connection closes. Without a
    // length, closing marks the end of the body.
    if (answer.declareLength) {
      head += "Content-Length: " + QByteArray::number(total) + "\r\n";
    } else {
      head += "Connection: close\r\n";
    }
    head += "\r\n";
    c->socket->write(head);
    c->socket->write(answer.body);
    c->remaining = answer.cutAfter >= 0 ? std::min(answer.generated, answer.cutAfter) : answer.generated;
    // An empty filler would keep the chunk loop in pump from ever ending.
    c->filler = answer.filler.isEmpty() ? QByteArray("x") : answer.filler;
    c->closeAfter = !answer.declareLength || answer.cutAfter >= 0;
    pump(c);
  }

  // Writes more of a generated body while the socket's queue is short.
  void pump(const std::shared_ptr<Connection>& c) {
    if (!c->socket || !c->busy) return;
    // Only while the client is still there: what a socket it has left
    // takes is not sent.
    while (c->remaining > 0 && c->socket->state() == QAbstractSocket::ConnectedState &&
           c->socket->bytesToWrite() < kQueued) {
      const qint64 size = std::min<std::int64_t>(kChunk, c->remaining);
      QByteArray chunk;
      chunk.reserve(size + c->filler.size());
      while (chunk.size() < size) chunk += c->filler;
      // The last copy of the filler is cut to fit, and the next chunk starts it anew: with 3
      // bytes, a full chunk of 65536 ends after the first byte of a copy.
      chunk.truncate(size);
      if (c->socket->write(chunk) != size) return;
      c->remaining -= size;
      generatedSent += size;
    }
    if (c->socket->state() != QAbstractSocket::ConnectedState) return;
    if (c->remaining > 0) return;
    // The answer counts as finished only when the socket's queue is empty; the next bytesWritten
    // comes back here.
    if (c->socket->bytesToWrite() > 0) return;
    c->busy = false;
    if (c->closeAfter) {
      c->socket->disconnectFromHost();
      return;
    }
    // A request that arrived meanwhile is already in the buffer and would bring no further
    // readyRead.
    next(c);
  }
};

// The comma makes the application object exist before the server and its sockets are created.
HttpStub::HttpStub(Handler handler, std::optional<QUrl> upstream, Rewrite rewrite)
    : impl_((ensureApplication(), std::make_unique<Impl>())) {
  impl_->handler = std::move(handler);
  impl_->upstream = std::move(upstream);
  impl_->rewrite = std::move(rewrite);
  // Port 0 lets the system pick a free one, which url() then reports.
  impl_->server.listen(QHostAddress::LocalHost, 0);
  QObject::connect(&impl_->server, &QTcpServer::newConnection, &impl_->server, [this] { impl_->accept(); });
}

HttpStub::~HttpStub() {
  // The sockets go with the server; none may call back into the half-gone stub.
  for (const auto& c : impl_->connections) {
    if (!c->socket) continue;
    // Signals are cut before the abort; otherwise the disconnected callback would erase from the
    // vector this loop is walking.
    QObject::disconnect(c->socket, nullptr, nullptr, nullptr);
    c->socket->abort();
  }
}

QUrl HttpStub::url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(impl_->server.serverPort())); }

// Refers to the live list, which may reallocate when another request comes in, so elements should
// not be held across the event loop.
const std::vector<HttpRequest>& HttpStub::requests() const { return impl_->seen; }

// Counts what was handed to the socket, which can be more than the client has received.
std::int64_t HttpStub::generatedBytesSent() const { return impl_->generatedSent; }

// Falls only once the disconnect signal has been handled, so a closed client may still be counted
// until the event loop runs.
int HttpStub::openConnections() const { return int(impl_->connections.size()); }

}  // namespace quillet::test_support
