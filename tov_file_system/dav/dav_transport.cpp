#include <tov_file_system/dav/dav_transport.h>

#include <tov_file_system/models/password_storage.h>
#include <tov_file_system/remote/network_exception.h>

#include <QCryptographicHash>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <qcoro/qcoronetworkreply.h>

namespace quillet {
namespace {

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

}  // namespace

struct DavTransport::Impl {
  DavRemoteStorage storage;
  std::shared_ptr<PasswordStorage> passwords;
  std::optional<QString> pin;
  QNetworkAccessManager manager{nullptr};
};

DavTransport::DavTransport(DavRemoteStorage storage, std::shared_ptr<PasswordStorage> passwords,
                           std::optional<QString> certificateSha1)
    : impl_(new Impl{std::move(storage), std::move(passwords), std::move(certificateSha1)}) {
  impl_->manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  impl_->manager.setAutoDeleteReplies(false);
}

DavTransport::~DavTransport() = default;

QString DavTransport::pinOf(const QByteArray& sha1Digest) { return QString::fromLatin1(sha1Digest); }

QCoro::Task<DavReply> DavTransport::send(QUrl url, QByteArray method, Headers headers, QByteArray body, int timeoutMs) {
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
  for (const auto& [name, value] : headers) request.setRawHeader(name, value);
  if (!body.isEmpty() || method == "PUT") request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
  QNetworkReply* reply = impl_->manager.sendCustomRequest(request, method, body);
  std::unique_ptr<QNetworkReply> owner(reply);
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
  co_await qCoro(reply).waitForFinished(std::chrono::milliseconds(timeoutMs + 5000));
  const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!reply->isFinished()) {
    reply->abort();
    throw NetworkException(QStringLiteral("Request timed out"), NetworkErrorType::timeout);
  }
  if (!statusAttribute.isValid()) throw mapFailure(reply->error(), reply->errorString());
  DavReply answer;
  answer.status = statusAttribute.toInt();
  answer.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
  for (const auto& pair : reply->rawHeaderPairs()) answer.headers.insert(pair.first.toLower(), pair.second);
  answer.body = reply->readAll();
  co_return answer;
}

}  // namespace quillet
