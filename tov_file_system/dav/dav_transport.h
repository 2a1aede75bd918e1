#pragma once

// The HTTP exchanges of one WebDAV connection: Basic authentication from the
// password store (only over TLS or to this machine), a pinned certificate
// for servers the platform does not trust, timeouts, no redirects followed,
// and transport failures mapped to NetworkException. Bodies are read as
// they arrive and never past the limit the caller sets. Keeps Qt Network
// out of every header.

#include <tov_file_system_api/storage/external_storage.h>

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quillet {

class PasswordStorage;
// What becomes of one answer's body; private to the transport.
struct DavBodyState;

struct DavReply {
  // The URL the request went to.
  QUrl url;
  int status = 0;
  QString reason;
  // Header names in lower case.
  QHash<QByteArray, QByteArray> headers;
  // The body of a successful (2xx) answer, when the caller keeps it.
  QByteArray body;

  // "403 Forbidden"
  QString statusText() const { return QString::number(status) + u' ' + reason; }
  // The "content-length" header, when it is a number.
  std::optional<std::int64_t> declaredLength() const;
};

// Takes the body of a successful answer piece by piece, in order; throws to
// stop the exchange (the error reaches the caller of the request).
using DavBodySink = std::function<void(const char* data, qint64 size)>;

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

  // The answer whatever its status, with the body of a successful answer
  // when it has at most bodyLimit bytes; a longer one (declared or sent)
  // fails with FileSystemError before more of it is read. Other bodies are
  // not kept. NetworkException when no answer came.
  QCoro::Task<DavReply> send(QUrl url, QByteArray method, Headers headers, QByteArray body, int timeoutMs,
                             std::int64_t bodyLimit);
  // The same for an answer whose status alone matters: its body is never kept.
  QCoro::Task<DavReply> sendForStatus(QUrl url, QByteArray method, Headers headers = {}, QByteArray body = {},
                                      int timeoutMs = kRequestTimeoutMs);
  // The same with the body of a successful answer handed to sink as it
  // arrives, at most bodyLimit bytes.
  QCoro::Task<DavReply> receive(QUrl url, QByteArray method, Headers headers, int timeoutMs, std::int64_t bodyLimit,
                                DavBodySink sink);

  // The text a certificate's SHA-1 is pinned as: one character per digest byte.
  static QString pinOf(const QByteArray& sha1Digest);

 private:
  struct Impl;
  QCoro::Task<DavReply> exchange(QUrl url, QByteArray method, Headers headers, QByteArray body, int timeoutMs,
                                 std::shared_ptr<DavBodyState> state);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillet
