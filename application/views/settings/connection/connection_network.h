#pragma once

// What the add-connection dialog asks of a server before the connection
// exists: the certificate the platform refused, and the server's icon. Both
// are bounded in time; the icon also in size and to the connection's host.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace quillet {

// The SHA-1 digest of the certificate an https server shows when the
// platform does not trust it; none when it is trusted, the URL is not
// https or no handshake took place within the time.
QCoro::Task<std::optional<QByteArray>> untrustedCertificateOf(QUrl url, std::chrono::milliseconds timeout);

struct IconFetchLimits {
  std::chrono::milliseconds perRequest = std::chrono::seconds(10);
  std::chrono::milliseconds overall = std::chrono::seconds(30);
  qint64 maxBytes = qint64(1) << 20;
  int maxRedirects = 3;
};

// The HTTP side of the icon search of one dialog: every request goes to the
// connection's own scheme, host and port only (redirects included), the
// password only there and only over https or to this machine, a server
// certificate only when it is the accepted one. Closing the client aborts a
// download in flight.
class ConnectionIconClient {
 public:
  ConnectionIconClient(QUrl connection, QString username, QString password, std::optional<QString> acceptedFingerprint,
                       IconFetchLimits limits = {});
  ~ConnectionIconClient();
  ConnectionIconClient(const ConnectionIconClient&) = delete;
  ConnectionIconClient& operator=(const ConnectionIconClient&) = delete;

  // The body of a 2xx answer of at most maxBytes; none for another host, an
  // error, another status, a longer body or when the overall time is spent.
  QCoro::Task<std::optional<QByteArray>> fetch(QUrl url);
  // PNG bytes of the first candidate that decodes, searched as the dialog
  // does: favicon.ico, then the icon links of the connection page and the
  // server's root. None when nothing is found.
  QCoro::Task<std::optional<QByteArray>> findIcon();
  void close();

 // What the downloads share with the coroutines that outlive a call.
  struct State;

 private:
  bool sameOrigin(const QUrl& url) const;
  std::shared_ptr<State> state_;
};

// PNG bytes of the image, its longer side at most 128 pixels; none when it
// does not decode.
std::optional<QByteArray> decodeConnectionIcon(const QByteArray& bytes);

}  // namespace quillet
