/*
 * Reads the bytes behind a dropped link or a dropped local file, under a byte limit and time
 * limits. readDropRemoteUri checks the link, resolves its host, checks the addresses found and
 * gives a URL naming the first one to a DropFetch, whose reply signals fill a BoundedDropBuffer.
 * The caller waits on a Completer that receives the fetch's one outcome, after which the fetch
 * deletes itself. readBoundedDropFile works the same way with a worker thread in place of the
 * reply. Both need a running event loop to deliver their signals and timers.
 */
#include <tov_sysapi/drop/drop_remote_fetch.h>

#include <tov_sysapi/drop/drop_address_rules.h>

#include <async_state/async/completer.h>
#include <tov_file_system/remote/network_manager.h>

#include <QFile>
#include <QFutureWatcher>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QtConcurrent>

namespace quillet {

namespace {

QCoro::Task<QList<QHostAddress>> lookUpDropHost(QString host) {
  Completer<QList<QHostAddress>> done;
  // A failed lookup gives an empty list and no error here; readDropRemoteUri turns that into its
  // own error.
  QHostInfo::lookupHost(host, [done](const QHostInfo& info) mutable { done.complete(info.addresses()); });
  co_return co_await done.wait();
}

// One request of one fetch, from its start to its one result. It owns the
// manager, so nothing of the connection outlives the fetch.
class DropFetch : public QObject {
 public:
  DropFetch(QUrl target, QString host, QUrl uri, const DropFetchOptions& options, Completer<DropFetchResult> done)
      : uri_(std::move(uri)), options_(options), done_(std::move(done)), buffer_(options.byteLimit) {
    manager_->setProxy(QNetworkProxy::NoProxy);
    manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkRequest request(target);
    // The URL names an address, which Qt would otherwise send as the Host; the server needs the
    // name to pick the site.
    request.setRawHeader("Host", host.toUtf8());
    request.setRawHeader("Connection", "close");
    // The certificate must match the link's host name, not the address in the URL.
    request.setPeerVerifyName(host);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    reply_ = manager_->get(request);
    whole_.setSingleShot(true);
    connecting_.setSingleShot(true);
    QObject::connect(&whole_, &QTimer::timeout, this, [this] {
      fail(DropReadError(DropReadError::Kind::timeout, QStringLiteral("Reading the dropped URL timed out"),
                         uri_.toDisplayString()));
    });
    QObject::connect(&connecting_, &QTimer::timeout, this, [this] {
      fail(DropReadError(DropReadError::Kind::timeout, QStringLiteral("Connecting to the dropped URL timed out"),
                         uri_.toDisplayString()));
    });
    // The connect timer starts with the socket and stops once the request is sent, so it covers
    // the TLS handshake too. By default that part has 10 of the 30 seconds that whole_ allows for
    // everything.
    QObject::connect(reply_, &QNetworkReply::socketStartedConnecting, this,
                     [this] { connecting_.start(options_.connectTimeout); });
    QObject::connect(reply_, &QNetworkReply::requestSent, this, [this] { connecting_.stop(); });
    QObject::connect(reply_, &QNetworkReply::metaDataChanged, this, [this] { readHead(); });
    QObject::connect(reply_, &QNetworkReply::readyRead, this, [this] { readBody(); });
    QObject::connect(reply_, &QNetworkReply::finished, this, [this] { finish(); });
    whole_.start(options_.timeLimit);
  }

 private:
  // Judges the status and the declared length once, as soon as a status is known. readBody calls
  // it as well, so the status is judged before body bytes are buffered.
  void readHead() {
    if (ended_ || headRead_) return;
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return;
    headRead_ = true;
    connecting_.stop();
    const int code = status.toInt();
    // With the manual policy a redirect arrives as an ordinary answer. The whole 3xx range is
    // refused, so a 304 fails here too.
    if (code >= 300 && code <= 399)
      return fail(DropReadError(DropReadError::Kind::client, QStringLiteral("Redirects are disabled for dropped URLs"),
                                uri_.toDisplayString()));
    if (code < 200 || code > 299)
      return fail(DropReadError(DropReadError::Kind::client,
                                QStringLiteral("Unable to read dropped URL (%1)").arg(code), uri_.toDisplayString()));
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    // Refuses a long body before reading it; a length equal to the limit passes. Without this
    // header the buffer alone keeps the limit.
    if (length.isValid() && length.toLongLong() > options_.byteLimit) return fail(dropByteLimitError(options_.byteLimit));
  }

  void readBody() {
    readHead();
    if (ended_) return;
    try {
      buffer_.append(reply_->readAll());
    } catch (const DropReadError& error) {
      fail(error);
    }
  }

  // Drains the last bytes and judges the status before looking at the reply's own error, so a 404
  // is reported as a client error with its code and not as a socket error.
  void finish() {
    if (ended_) return;
    readBody();
    if (ended_) return;
    if (reply_->error() != QNetworkReply::NoError) {
      const auto kind = reply_->error() == QNetworkReply::TimeoutError ? DropReadError::Kind::timeout
                                                                        : DropReadError::Kind::socket;
      return fail(DropReadError(kind, reply_->errorString(), uri_.toDisplayString()));
    }
    std::optional<QString> mime;
    if (reply_->hasRawHeader("content-type")) mime = QString::fromLatin1(reply_->rawHeader("content-type"));
    DropFetchResult result{buffer_.take(), mime};
    end([done = done_, result]() mutable { done.complete(std::move(result)); });
  }

  void fail(const DropReadError& error) {
    if (ended_) return;
    end([done = done_, error]() mutable { done.fail(std::make_exception_ptr(error)); });
  }

  // Abandons whatever is unfinished, then, from the event loop rather than
  // from inside the reply's signal, gives the outcome and lets the fetch go.
  void end(std::function<void()> outcome) {
    ended_ = true;
    whole_.stop();
    connecting_.stop();
    // Must precede abort(), which emits finished at once and would run finish() in the middle of
    // ending.
    QObject::disconnect(reply_, nullptr, this, nullptr);
    if (!reply_->isFinished() && reply_->error() == QNetworkReply::NoError) reply_->abort();
    QTimer::singleShot(0, this, [this, outcome = std::move(outcome)] {
      outcome();
      deleteLater();
    });
  }

  QUrl uri_;
  DropFetchOptions options_;
  Completer<DropFetchResult> done_;
  BoundedDropBuffer buffer_;
  NetworkManagerPtr manager_ = makeNetworkManager();
  QNetworkReply* reply_ = nullptr;
  QTimer whole_;
  QTimer connecting_;
  bool headRead_ = false;
  bool ended_ = false;
};

}  // namespace

void BoundedDropBuffer::append(const QByteArray& chunk) {
  // Checked before appending, so the buffer never passes the limit. With a limit of 10 and 8 bytes
  // held, a chunk of 2 fits, while one of 3 throws and leaves the 8 as they were.
  if (bytes_.size() + chunk.size() > limit_) throw dropByteLimitError(limit_);
  bytes_.append(chunk);
}

QCoro::Task<DropFetchResult> readDropRemoteUri(QUrl uri, DropFetchOptions options) {
  validateDropRemoteUri(uri);
  const QString host = dropRemoteHost(uri);
  const auto resolve = options.resolve ? options.resolve : lookUpDropHost;
  const auto allowed = options.isAllowedAddress ? options.isAllowedAddress : isPublicDropAddress;
  auto resolving = resolve(host);
  const QList<QHostAddress> addresses = co_await resolving;
  // One refused address fails the whole link, even if the others are allowed.
  for (const QHostAddress& address : addresses)
    if (!allowed(address))
      throw DropReadError(DropReadError::Kind::socket, QStringLiteral("Dropped URL resolves to a non-public address"),
                          address.toString());
  // The loop above lets an empty list through, and front() below needs an element.
  if (addresses.isEmpty())
    throw DropReadError(DropReadError::Kind::socket, QStringLiteral("Dropped URL resolves to a non-public address"));
  QUrl target = uri;
  target.setUserInfo(QString());
  target.setHost(addresses.front().toString());
  const bool https = uri.scheme().toLower() == QLatin1String("https");
  // Without a port in the link this is 443 for https and 80 for http, unless connectPort replaces
  // it.
  target.setPort(options.connectPort ? int(*options.connectPort) : uri.port(https ? 443 : 80));
  Completer<DropFetchResult> done;
  new DropFetch(target, host, uri, options, done);
  co_return co_await done.wait();
}

namespace {

// What the worker read: the bytes or why it could not.
struct DroppedFileRead {
  QByteArray bytes;
  std::optional<DropReadError> error;
};

// Runs on a worker thread and returns its error as a value, because QtConcurrent passes on
// unchanged only exceptions derived from QException.
DroppedFileRead readDroppedFile(const QString& path, qint64 byteLimit) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return {{}, DropReadError(DropReadError::Kind::format, QStringLiteral("Cannot read the dropped file: ") + file.errorString(), path)};
  BoundedDropBuffer buffer(byteLimit);
  try {
    for (;;) {
      // Reading by 1 MiB bounds what is read past the limit: at 32 MiB, 32 full chunks fit and the
      // next byte throws.
      const QByteArray chunk = file.read(1 << 20);
      if (chunk.isEmpty()) break;
      buffer.append(chunk);
    }
  } catch (const DropReadError& error) {
    return {{}, error};
  }
  // An empty chunk ends the loop both at the end of the file and after a read error; error() tells
  // the two apart.
  if (file.error() != QFileDevice::NoError)
    return {{}, DropReadError(DropReadError::Kind::format, QStringLiteral("Cannot read the dropped file: ") + file.errorString(), path)};
  return {buffer.take(), std::nullopt};
}

}  // namespace

QCoro::Task<QByteArray> readBoundedDropFile(QString path, qint64 byteLimit, std::chrono::milliseconds timeLimit) {
  Completer<QByteArray> done;
  auto* watcher = new QFutureWatcher<DroppedFileRead>();
  auto* timer = new QTimer(watcher);
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, watcher, [done, path, watcher]() mutable {
    done.fail(std::make_exception_ptr(
        DropReadError(DropReadError::Kind::timeout, QStringLiteral("Reading the dropped file timed out"), path)));
    // The read may still be blocked; its watcher goes once it ends.
    QObject::disconnect(watcher, &QFutureWatcher<DroppedFileRead>::finished, nullptr, nullptr);
    QObject::connect(watcher, &QFutureWatcher<DroppedFileRead>::finished, watcher, &QObject::deleteLater);
  });
  QObject::connect(watcher, &QFutureWatcher<DroppedFileRead>::finished, watcher, [done, watcher]() mutable {
    const DroppedFileRead read = watcher->result();
    if (read.error)
      done.fail(std::make_exception_ptr(*read.error));
    else
      done.complete(read.bytes);
    watcher->deleteLater();
  });
  // Started after the connections are made, so the signal of a quick read is not missed. The
  // worker holds copies, as it may outlast this coroutine after a time-out.
  watcher->setFuture(QtConcurrent::run([path, byteLimit] { return readDroppedFile(path, byteLimit); }));
  timer->start(timeLimit);
  co_return co_await done.wait();
}

}  // namespace quillet
