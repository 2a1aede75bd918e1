#pragma once

// Fetches a dropped link under strict rules: public hosts on standard
// ports only, checked again on the resolved addresses, and the connection
// made to the address that was checked, so a second lookup cannot lead
// elsewhere; no proxy, no redirects, time-outs and a body limit.

#include <tov_sysapi/drop/drop_errors.h>

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace quillet {

struct DropFetchResult {
  QByteArray bytes;
  // The "content-type" header.
  std::optional<QString> mime;
};

struct DropFetchOptions {
  qint64 byteLimit = kDropByteLimit;
  std::chrono::milliseconds timeLimit = std::chrono::seconds(30);
  std::chrono::milliseconds connectTimeout = std::chrono::seconds(10);
  // The addresses of a host name; the system's resolver when empty.
  std::function<QCoro::Task<QList<QHostAddress>>(QString host)> resolve;
  // Whether an address may be connected to; the public ones by default.
  std::function<bool(const QHostAddress&)> isAllowedAddress;
  // The port connected to instead of the link's (tests, whose server
  // cannot listen on a standard port).
  std::optional<quint16> connectPort;
};

// The body and its type, or DropReadError (the link's rules, a non-public
// address, a redirect, another status than 2xx, the byte limit, time).
QCoro::Task<DropFetchResult> readDropRemoteUri(QUrl uri, DropFetchOptions options = {});

// Collects chunks up to the limit, failing before one would pass it.
class BoundedDropBuffer {
 public:
  explicit BoundedDropBuffer(qint64 limit = kDropByteLimit) : limit_(limit) {}
  void append(const QByteArray& chunk);
  QByteArray take() { return std::move(bytes_); }
  qint64 size() const { return bytes_.size(); }

 private:
  qint64 limit_;
  QByteArray bytes_;
};

// A local file's bytes, read off the UI thread through the bounded buffer;
// a time-out error when it is not read within the time limit.
QCoro::Task<QByteArray> readBoundedDropFile(QString path, qint64 byteLimit, std::chrono::milliseconds timeLimit);

}  // namespace quillet
