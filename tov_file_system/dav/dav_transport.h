#pragma once

// The HTTP exchanges of one WebDAV connection: Basic authentication from the
// password store (only over TLS or to this machine), a pinned certificate
// for servers the platform does not trust, timeouts, no redirects followed,
// and transport failures mapped to NetworkException. Keeps Qt Network out of
// every header.

#include <tov_file_system_api/storage/external_storage.h>

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quillet {

class PasswordStorage;

struct DavReply {
  int status = 0;
  QString reason;
  // Header names in lower case.
  QHash<QByteArray, QByteArray> headers;
  QByteArray body;

  // "403 Forbidden"
  QString statusText() const { return QString::number(status) + u' ' + reason; }
};

class DavTransport {
 public:
  using Headers = std::vector<std::pair<QByteArray, QByteArray>>;

  static constexpr int kRequestTimeoutMs = 30'000;
  static constexpr int kTransferTimeoutMs = 300'000;

  DavTransport(DavRemoteStorage storage, std::shared_ptr<PasswordStorage> passwords,
               std::optional<QString> certificateSha1);
  ~DavTransport();
  DavTransport(const DavTransport&) = delete;
  DavTransport& operator=(const DavTransport&) = delete;

  // The answer whatever its status, body read whole; NetworkException when
  // no answer came.
  QCoro::Task<DavReply> send(QUrl url, QByteArray method, Headers headers = {}, QByteArray body = {},
                             int timeoutMs = kRequestTimeoutMs);

  // The text a certificate's SHA-1 is pinned as: one character per digest byte.
  static QString pinOf(const QByteArray& sha1Digest);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillet
