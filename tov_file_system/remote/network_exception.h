#pragma once

// The errors of an exchange with a server.

#include <QString>

#include <optional>
#include <stdexcept>

namespace quillet {

enum class NetworkErrorType { connection, timeout, ssl, server, client, authentication };

QString toString(NetworkErrorType type);

// A failed exchange with the server; readers take it as being offline.
class NetworkException : public std::runtime_error {
 public:
  NetworkException(QString message, NetworkErrorType type, std::optional<int> statusCode = std::nullopt,
                   QString cause = {});

  const QString& message() const { return message_; }
  NetworkErrorType type() const { return type_; }
  const std::optional<int>& statusCode() const { return statusCode_; }
  // The text of the underlying error, if any.
  const QString& cause() const { return cause_; }
  // "NetworkException: <message> (type: NetworkErrorType.<type>)"
  QString toString() const;

 private:
  QString message_;
  NetworkErrorType type_;
  std::optional<int> statusCode_;
  QString cause_;
};

// The remote asset is the cached copy the caller described.
class NotModifiedException : public std::runtime_error {
 public:
  NotModifiedException() : std::runtime_error("not modified") {}
};

// A refusal about one remote path.
class RemotePathException : public std::runtime_error {
 public:
  RemotePathException(const char* what, QString path)
      : std::runtime_error((QString::fromLatin1(what) + ", path = '" + path + "'").toStdString()),
        path_(std::move(path)) {}
  const QString& path() const { return path_; }

 private:
  QString path_;
};

// The server holds a version of the file that this device has not seen
// (another device wrote it): writing would overwrite it.
class RemoteConflictException : public RemotePathException {
 public:
  explicit RemoteConflictException(QString path)
      : RemotePathException("The server holds a newer version", std::move(path)) {}
};

// A move found something at its destination that this device has not seen
// (another device took the name); nothing was moved.
class RemoteDestinationTakenException : public RemotePathException {
 public:
  explicit RemoteDestinationTakenException(QString path)
      : RemotePathException("The server already holds an asset at the destination", std::move(path)) {}
};

// The asset to move is no longer on the server (another device removed it).
class RemoteMissingException : public RemotePathException {
 public:
  explicit RemoteMissingException(QString path)
      : RemotePathException("The server no longer holds the asset", std::move(path)) {}
};

}  // namespace quillet
