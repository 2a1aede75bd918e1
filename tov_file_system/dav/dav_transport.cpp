#include <tov_file_system/dav/dav_transport.h>

#include <tov_file_system/api/file_system_errors.h>
#include <tov_file_system/models/password_storage.h>
#include <tov_file_system/remote/network_exception.h>
#include <tov_file_system/remote/network_manager.h>

#include <QCryptographicHash>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <qcoro/qcoronetworkreply.h>

#include <algorithm>

namespace quillet {

std::optional<std::int64_t> DavReply::declaredLength() const {
  bool ok = false;
  const qlonglong length = headers.value("content-length").trimmed().toLongLong(&ok);
  if (!ok || length < 0) return std::nullopt;
  return length;
}

struct DavBodyState {
  enum class Mode { keep, discard, sink };
  Mode mode = Mode::discard;
  std::int64_t limit = 0;
  DavBodySink sink;

  bool headersSeen = false;
  int status = 0;
  // The body of this answer is taken (a successful one, not discarded).
  bool wanted = false;
  // Reading was ended here on purpose: the rest of the body is not needed.
  bool stopped = false;
  std::int64_t received = 0;
  std::int64_t discarded = 0;
  // The body: into a buffer of the declared size, else in pieces joined at
  // the end, so that no growing buffer is ever copied while its copy grows.
  QByteArray body;
  std::vector<QByteArray> pieces;
  std::exception_ptr error;

  QByteArray wholeBody() {
    if (pieces.empty()) return std::move(body);
    QByteArray whole;
    whole.reserve(qsizetype(received));
    whole.append(body);
    for (QByteArray& piece : pieces) {
      whole.append(piece);
      piece = QByteArray();
    }
    pieces.clear();
    return whole;
  }
};

namespace {

// Qt holds at most this much of an answer that we have not read yet.
constexpr qint64 kReadBuffer = qint64(1) << 20;
// A body nobody reads is drained up to this, so that the connection can
// serve the next request; beyond it the exchange is cut off.
constexpr std::int64_t kDrainBytes = 64 * 1024;

bool isLoopback(const QUrl& url) {
  const QString host = url.host();
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

NetworkException mapFailure(QNetworkReply::NetworkError error, const QString& text) {
  switch (error) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
      return NetworkException(QStringLiteral("Request timed out"), NetworkErrorType::timeout, std::nullopt, text);
    case QNetworkReply::SslHandshakeFailedError:
      return NetworkException(QStringLiteral("SSL/TLS handshake failed: ") + text, NetworkErrorType::ssl, std::nullopt,
                              text);
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
      return NetworkException(QStringLiteral("HTTP error: ") + text, NetworkErrorType::connection, std::nullopt, text);
    default:
      return NetworkException(QStringLiteral("Network error: ") + text, NetworkErrorType::connection, std::nullopt,
                              text);
  }
}

// Errors of the connection itself, as opposed to the HTTP status Qt also
// reports as an error: a body cut off by one of these is incomplete.
bool isTransportError(QNetworkReply::NetworkError error) {
  return error != QNetworkReply::NoError && int(error) < 200;
}

FileSystemError tooLarge(const QUrl& url, std::int64_t limit) {
  return FileSystemError(QStringLiteral("The server's answer is too large"), url.path(),
                         QStringLiteral("more than %1 bytes").arg(limit));
}

// Ends the exchange once the current signal has returned: finishing inside
// it would resume the awaiting coroutine, which owns the reply.
void abortLater(QNetworkReply* reply) {
  QMetaObject::invokeMethod(reply, [reply] { reply->abort(); }, Qt::QueuedConnection);
}

void stopWith(QNetworkReply* reply, DavBodyState& state, std::exception_ptr error) {
  if (!state.error && !state.stopped) state.error = std::move(error);
  abortLater(reply);
}

void takeHeaders(QNetworkReply* reply, DavBodyState& state) {
  if (state.headersSeen) return;
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) return;
  state.headersSeen = true;
  state.status = status.toInt();
  state.wanted = state.mode != DavBodyState::Mode::discard && state.status >= 200 && state.status < 300;
  if (!state.wanted) return;
  const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
  if (!length.isValid()) return;
  const qint64 declared = length.toLongLong();
  // Refused before a byte of it is read.
  if (declared > state.limit) {
    stopWith(reply, state, std::make_exception_ptr(tooLarge(reply->url(), state.limit)));
    return;
  }
  if (state.mode == DavBodyState::Mode::keep && declared > 0) state.body.reserve(qsizetype(declared));
}

void takeBody(QNetworkReply* reply, DavBodyState& state) {
  takeHeaders(reply, state);
  // Once reading has ended nothing more is taken: Qt's full buffer then
  // keeps the rest on the server's side until the exchange is cut off.
  while (!state.error && !state.stopped && reply->bytesAvailable() > 0) {
    const QByteArray chunk = reply->read(std::min<qint64>(reply->bytesAvailable(), kReadBuffer));
    if (chunk.isEmpty()) break;
    if (!state.wanted) {
      state.discarded += chunk.size();
      if (state.discarded > kDrainBytes) {
        state.stopped = true;
        abortLater(reply);
      }
      continue;
    }
    if (state.received + chunk.size() > state.limit) {
      stopWith(reply, state, std::make_exception_ptr(tooLarge(reply->url(), state.limit)));
      continue;
    }
    state.received += chunk.size();
    if (state.mode == DavBodyState::Mode::keep) {
      if (state.body.capacity() - state.body.size() >= chunk.size()) {
        state.body.append(chunk);
      } else {
        state.pieces.push_back(chunk);
      }
      continue;
    }
    try {
      state.sink(chunk.constData(), chunk.size());
    } catch (...) {
      stopWith(reply, state, std::current_exception());
    }
  }
}

}  // namespace

struct DavTransport::Impl {
  DavRemoteStorage storage;
  std::shared_ptr<PasswordStorage> passwords;
  std::optional<QString> pin;
  // Let go of without being destroyed at once: see network_manager.h.
  NetworkManagerPtr manager = makeNetworkManager();
};

DavTransport::DavTransport(DavRemoteStorage storage, std::shared_ptr<PasswordStorage> passwords,
                           std::optional<QString> certificateSha1)
    : impl_(new Impl{std::move(storage), std::move(passwords), std::move(certificateSha1)}) {
  impl_->manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  impl_->manager->setAutoDeleteReplies(false);
}

DavTransport::~DavTransport() = default;

QString DavTransport::pinOf(const QByteArray& sha1Digest) { return QString::fromLatin1(sha1Digest); }

QCoro::Task<DavReply> DavTransport::send(QUrl url, QByteArray method, Headers headers, QByteArray body, int timeoutMs,
                                         std::int64_t bodyLimit) {
  auto state = std::make_shared<DavBodyState>();
  state->mode = DavBodyState::Mode::keep;
  state->limit = bodyLimit;
  auto exchanging = exchange(std::move(url), std::move(method), std::move(headers), std::move(body), timeoutMs, state);
  DavReply reply = co_await exchanging;
  co_return reply;
}

QCoro::Task<DavReply> DavTransport::sendForStatus(QUrl url, QByteArray method, Headers headers, QByteArray body,
                                                  int timeoutMs) {
  auto exchanging = exchange(std::move(url), std::move(method), std::move(headers), std::move(body), timeoutMs,
                             std::make_shared<DavBodyState>());
  DavReply reply = co_await exchanging;
  co_return reply;
}

QCoro::Task<DavReply> DavTransport::receive(QUrl url, QByteArray method, Headers headers, int timeoutMs,
                                            std::int64_t bodyLimit, DavBodySink sink) {
  auto state = std::make_shared<DavBodyState>();
  state->mode = DavBodyState::Mode::sink;
  state->limit = bodyLimit;
  state->sink = std::move(sink);
  auto exchanging = exchange(std::move(url), std::move(method), std::move(headers), {}, timeoutMs, state);
  DavReply reply = co_await exchanging;
  co_return reply;
}

QCoro::Task<DavReply> DavTransport::exchange(QUrl url, QByteArray method, Headers headers, QByteArray body,
                                             int timeoutMs, std::shared_ptr<DavBodyState> state) {
  const QString scheme = url.scheme().toLower();
  if (scheme != u"https" && scheme != u"http") {
    throw NetworkException(QStringLiteral("Network error: unsupported URL scheme ") + scheme,
                           NetworkErrorType::connection);
  }
  std::optional<QString> password;
  if (impl_->passwords) {
    auto reading = impl_->passwords->read(ExternalStorage(impl_->storage));
    password = co_await reading;
  }
  if (password && scheme == u"http" && !isLoopback(url)) {
    // Basic authentication over plain http hands the password to anyone on the way.
    throw NetworkException(QStringLiteral("Refusing to send the password over unencrypted http to ") + url.host(),
                           NetworkErrorType::client);
  }
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setTransferTimeout(timeoutMs);
  if (password) {
    const QByteArray credentials = (impl_->storage.username() + u':' + *password).toUtf8().toBase64();
    request.setRawHeader("authorization", "Basic " + credentials);
  }
  // Bodies as the server stores them: their limits count real bytes, and no
  // compressed answer unpacks to more than was read.
  request.setRawHeader("accept-encoding", "identity");
  for (const auto& [name, value] : headers) request.setRawHeader(name, value);
  if (!body.isEmpty() || method == "PUT") request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
  // A GET goes as one: for a request of its own verb Qt keeps reading past
  // the read buffer, so a large body would pile up in memory.
  QNetworkReply* reply = method == "GET" && body.isEmpty() ? impl_->manager->get(request)
                                                            : impl_->manager->sendCustomRequest(request, method, body);
  std::unique_ptr<QNetworkReply> owner(reply);
  // Qt stops reading from the server while this much waits for us.
  reply->setReadBufferSize(kReadBuffer);
  const std::optional<QString> pin = impl_->pin;
  QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply, pin](const QList<QSslError>& errors) {
    // Only a certificate the platform rejects reaches here; it is accepted
    // only when it is exactly the one the user pinned.
    if (!pin) return;
    const QSslCertificate certificate = reply->sslConfiguration().peerCertificate();
    if (!certificate.isNull() && pinOf(certificate.digest(QCryptographicHash::Sha1)) == *pin) {
      reply->ignoreSslErrors(errors);
    }
  });
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, state] { takeHeaders(reply, *state); });
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state] { takeBody(reply, *state); });
  // A download may take long; the transfer timeout still ends one that stalls.
  const auto wait = state->mode == DavBodyState::Mode::sink ? std::chrono::milliseconds(-1)
                                                             : std::chrono::milliseconds(timeoutMs + 5000);
  co_await qCoro(reply).waitForFinished(wait);
  if (!reply->isFinished()) {
    reply->abort();
    throw NetworkException(QStringLiteral("Request timed out"), NetworkErrorType::timeout);
  }
  takeBody(reply, *state);
  if (state->error) std::rethrow_exception(state->error);
  const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!statusAttribute.isValid()) throw mapFailure(reply->error(), reply->errorString());
  DavReply answer;
  answer.url = url;
  answer.status = statusAttribute.toInt();
  answer.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
  for (const auto& pair : reply->rawHeaderPairs()) answer.headers.insert(pair.first.toLower(), pair.second);
  if (state->wanted) {
    // A body cut off on the way is not the server's answer.
    if (isTransportError(reply->error())) throw mapFailure(reply->error(), reply->errorString());
    const std::optional<std::int64_t> declared = answer.declaredLength();
    if (declared && *declared != state->received) {
      throw NetworkException(QStringLiteral("Network error: the answer ended early"), NetworkErrorType::connection);
    }
  }
  answer.body = state->wholeBody();
  co_return answer;
}

}  // namespace quillet
