#pragma once

// The errors of the storage back ends. An absent file or key is never an
// error (the operations answer none or false); these are.

#include <QString>

#include <stdexcept>

namespace quillet {

// A value that the operation refuses before touching the store, such as a
// path that climbs above the storage directory.
class InvalidArgumentError : public std::invalid_argument {
 public:
  InvalidArgumentError(QString name, QString message, QString invalidValue);

  const QString& name() const { return name_; }
  const QString& message() const { return message_; }
  const QString& invalidValue() const { return invalidValue_; }

 private:
  QString name_;
  QString message_;
  QString invalidValue_;
};

// A store could not do what was asked: a disk error, a name already taken.
class FileSystemError : public std::runtime_error {
 public:
  explicit FileSystemError(QString message, QString path = {}, QString detail = {});

  const QString& message() const { return message_; }
  const QString& path() const { return path_; }
  // What the peer or the parser said, such as "403 Forbidden"; may be empty.
  const QString& detail() const { return detail_; }

 private:
  QString message_;
  QString path_;
  QString detail_;
};

// The message of every path refused for leaving the storage directory.
inline constexpr char kPathOutsideStorage[] = "Path must stay inside the storage directory";

}  // namespace quillet
