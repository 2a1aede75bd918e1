/*
 * Asks a server for the certificate the platform refused and downloads candidates for its icon.
 * The client puts its data in a shared State, and fetchOnce and searchIcon hold that State
 * themselves, so a suspended download stays valid after the client is destroyed. searchIcon first
 * collects candidate URLs from the pages, then fetches them in turn until decodeConnectionIcon
 * accepts one. The clock in State starts with the client, so its fetches draw on one overall time
 * budget.
 */
#include <application/views/settings/connection/connection_network.h>

#include <application/views/settings/connection/connection_form.h>

#include <tov_file_system/remote/network_manager.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QImage>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <qcoro/qcoronetworkreply.h>

#include <algorithm>

namespace quillet {

namespace {

constexpr int kIconSide = 128;

// The explicit port, else 443 for https and 80 for other schemes, so https without a port equals
// https with port 443.
int portOf(const QUrl& url) { return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80); }

bool isLoopbackHost(const QUrl& url) {
  if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(url.host());
  return !address.isNull() && address.isLoopback();
}

QCoro::Task<std::optional<QByteArray>> probeCertificate(QUrl url, std::chrono::milliseconds timeout) {
  if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) co_return std::nullopt;
  // Declared before the reply and so destroyed after it: a network manager is the parent of its
  // replies and would delete this one a second time.
  const NetworkManagerPtr manager = makeNetworkManager();
  QNetworkRequest request(url);
  // Following a redirect would bring in another server's certificate, while the question is about
  // this URL's host.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setTransferTimeout(int(timeout.count()));
  // No credentials: this only looks at the handshake.
  std::unique_ptr<QNetworkReply> reply(manager->head(request));
  auto digest = std::make_shared<std::optional<QByteArray>>();
  QNetworkReply* raw = reply.get();
  QObject::connect(raw, &QNetworkReply::sslErrors, raw, [raw, digest](const QList<QSslError>&) {
    const QSslCertificate certificate = raw->sslConfiguration().peerCertificate();
    if (!certificate.isNull()) *digest = certificate.digest(QCryptographicHash::Sha1);
    // Never ignored: the user decides on the fingerprint first.
    raw->abort();
  });
  // The extra second lets the request's own timeout end the reply first; with 5000 ms the wait is
  // 6000 ms.
  co_await qCoro(raw).waitForFinished(timeout + std::chrono::seconds(1));
  if (!raw->isFinished()) raw->abort();
  co_return *digest;
}

}  // namespace

QCoro::Task<std::optional<QByteArray>> untrustedCertificateOf(QUrl url, std::chrono::milliseconds timeout) {
  return probeCertificate(std::move(url), timeout);
}

struct ConnectionIconClient::State {
  QUrl connection;
  QString username;
  QString password;
  // One character per digest byte, as QString::fromLatin1 makes it, not hex text; fetchOnce
  // compares it in that form.
  std::optional<QString> pin;
  IconFetchLimits limits;
  QElapsedTimer clock;
  NetworkManagerPtr manager = makeNetworkManager();
  bool closed = false;
  // Turns null when the reply is destroyed, so close() between two requests has nothing to abort.
  QPointer<QNetworkReply> current;
};

namespace {

bool sameOriginOf(const QUrl& a, const QUrl& b) {
  return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
         a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

// Follows redirects by hand, one request per turn. With maxRedirects at 3 the loop sends at most
// four requests, and a fourth redirect answer ends in none.
QCoro::Task<std::optional<QByteArray>> fetchOnce(std::shared_ptr<ConnectionIconClient::State> state, QUrl url) {
  for (int redirects = 0; redirects <= state->limits.maxRedirects; ++redirects) {
    // Checked again on each turn, so a redirect to another origin is refused before a request, and
    // with it the password, goes there.
    if (state->closed || !sameOriginOf(url, state->connection) || !url.userInfo().isEmpty()) co_return std::nullopt;
    const qint64 left = state->limits.overall.count() - state->clock.elapsed();
    // Also keeps 0 from reaching setTransferTimeout, where it means no timeout. With the default
    // limits and 25 s spent, 5 s are left and replace the 10 s per request.
    if (left <= 0) co_return std::nullopt;
    const qint64 wait = std::min<qint64>(left, state->limits.perRequest.count());
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(int(wait));
    // Without compression, Content-Length and the received body count the same bytes, so maxBytes
    // applies to both alike.
    request.setRawHeader("accept-encoding", "identity");
    const bool secure = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    // Basic credentials are encoded, not encrypted. Plain http to another host is still requested,
    // but without them.
    if (secure || isLoopbackHost(url)) {
      request.setRawHeader("authorization",
                           "Basic " + (state->username + u':' + state->password).toUtf8().toBase64());
    }
    std::unique_ptr<QNetworkReply> reply(state->manager->get(request));
    QNetworkReply* raw = reply.get();
    state->current = raw;
    const std::optional<QString> pin = state->pin;
    // Errors are waived only for the exact accepted certificate, and only during this signal.
    // Otherwise the handshake fails and the reply ends with an error, which gives none below.
    QObject::connect(raw, &QNetworkReply::sslErrors, raw, [raw, pin](const QList<QSslError>& errors) {
      const QSslCertificate certificate = raw->sslConfiguration().peerCertificate();
      if (pin && !certificate.isNull() &&
          QString::fromLatin1(certificate.digest(QCryptographicHash::Sha1)) == *pin) {
        raw->ignoreSslErrors(errors);
      }
    });
    const qint64 maxBytes = state->limits.maxBytes;
    auto body = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    // Stops a body that announces itself as too long before it is read. The header may be missing
    // or wrong, so readyRead counts the bytes as well.
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, maxBytes, tooLarge] {
      const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
      if (length.isValid() && length.toLongLong() > maxBytes) {
        *tooLarge = true;
        raw->abort();
      }
    });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, maxBytes, body, tooLarge] {
      body->append(raw->readAll());
      if (body->size() > maxBytes) {
        *tooLarge = true;
        raw->abort();
      }
    });
    co_await qCoro(raw).waitForFinished(std::chrono::milliseconds(wait + 1000));
    if (!raw->isFinished()) {
      raw->abort();
      co_return std::nullopt;
    }
    // abort() also finishes a reply, so being finished does not yet mean that the body is
    // complete.
    if (state->closed || *tooLarge) co_return std::nullopt;
    body->append(raw->readAll());
    if (body->size() > maxBytes) co_return std::nullopt;
    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300 && status < 400) {
      // A relative location is resolved against the URL just fetched; the next turn checks the
      // origin of the result.
      url = url.resolved(QUrl(QString::fromUtf8(raw->rawHeader("location"))));
      continue;
    }
    // Both tests are needed: a transfer can break off after a 2xx status has arrived.
    if (status < 200 || status >= 300 || raw->error() != QNetworkReply::NoError) co_return std::nullopt;
    co_return *body;
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> searchIcon(std::shared_ptr<ConnectionIconClient::State> state) {
  std::vector<QUrl> candidates;
  if (std::optional<QUrl> favicon = faviconCandidate(state->connection)) candidates.push_back(*favicon);
  for (const QUrl& page : iconPagesOf(state->connection)) {
    auto fetching = fetchOnce(state, page);
    const std::optional<QByteArray> html = co_await fetching;
    if (!html) continue;
    // Passing the candidates so far as known keeps a link found on both pages from being tried
    // twice. The list looped over is a separate result, so appending to candidates here does not
    // disturb the loop.
    for (const QUrl& link : iconLinksOf(QString::fromUtf8(*html), state->connection, candidates))
      candidates.push_back(link);
  }
  for (const QUrl& candidate : candidates) {
    auto fetching = fetchOnce(state, candidate);
    const std::optional<QByteArray> bytes = co_await fetching;
    if (!bytes) continue;
    // A page sent with status 200 in place of an image fails to decode, and the search goes on
    // with the next candidate.
    if (std::optional<QByteArray> icon = decodeConnectionIcon(*bytes)) co_return icon;
  }
  co_return std::nullopt;
}

}  // namespace

ConnectionIconClient::ConnectionIconClient(QUrl connection, QString username, QString password,
                                           std::optional<QString> acceptedFingerprint, IconFetchLimits limits)
    : state_(std::make_shared<State>()) {
  state_->connection = std::move(connection);
  state_->username = std::move(username);
  state_->password = std::move(password);
  state_->pin = std::move(acceptedFingerprint);
  state_->limits = limits;
  state_->clock.start();
}

ConnectionIconClient::~ConnectionIconClient() { close(); }

bool ConnectionIconClient::sameOrigin(const QUrl& url) const { return sameOriginOf(url, state_->connection); }

// Hands over the shared State rather than the client, so the task does not depend on the client's
// lifetime.
QCoro::Task<std::optional<QByteArray>> ConnectionIconClient::fetch(QUrl url) { return fetchOnce(state_, std::move(url)); }

QCoro::Task<std::optional<QByteArray>> ConnectionIconClient::findIcon() { return searchIcon(state_); }

void ConnectionIconClient::close() {
  // Set before the abort, since abort() can resume the waiting coroutine, which must then find the
  // client closed.
  state_->closed = true;
  if (state_->current) state_->current->abort();
}

std::optional<QByteArray> decodeConnectionIcon(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // Read from the header, before the pixels are decoded. It can be invalid for a format that does
  // not tell its size in advance.
  const QSize size = reader.size();
  // A header that claims a huge image is not decoded at that size.
  if (size.isValid() && (size.width() > 8192 || size.height() > 8192)) return std::nullopt;
  // Lets the reader scale while it decodes: 512x256 becomes 128x64. Smaller images are not
  // enlarged.
  if (size.isValid() && std::max(size.width(), size.height()) > kIconSide)
    reader.setScaledSize(size.scaled(kIconSide, kIconSide, Qt::KeepAspectRatio));
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  // Catches images whose size was unknown before reading.
  if (std::max(image.width(), image.height()) > kIconSide)
    image = image.scaled(kIconSide, kIconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QByteArray png;
  QBuffer out(&png);
  out.open(QIODevice::WriteOnly);
  if (!image.save(&out, "PNG")) return std::nullopt;
  return png;
}

}  // namespace quillet
