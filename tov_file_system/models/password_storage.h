#pragma once

// Where a remote connection's login password lives: never in its record, but
// in a store keyed by the connection.

#include <tov_file_system_api/storage/external_storage.h>

#include <QHash>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace quillet {

class PasswordStorage {
 public:
  virtual ~PasswordStorage() = default;
  // The connection's password, or none.
  virtual QCoro::Task<std::optional<QString>> read(ExternalStorage storage) = 0;
  // Stores it, replacing an older one; completes once stored and throws
  // when the store refused it.
  virtual QCoro::Task<> write(ExternalStorage storage, QString password) = 0;
};

// A map in memory keyed by the connection's identifier: a typed password
// for testing a connection before anything is stored.
class InMemoryPasswordStorage : public PasswordStorage {
 public:
  explicit InMemoryPasswordStorage(QHash<QString, QString> passwords = {}) : passwords_(std::move(passwords)) {}
  QCoro::Task<std::optional<QString>> read(ExternalStorage storage) override;
  QCoro::Task<> write(ExternalStorage storage, QString password) override;

 private:
  QHash<QString, QString> passwords_;
};

// The platform's secure credential store (the Secret Service on Linux),
// under "remote " followed by the record's encodeIdentifier. Never falls
// back to storing the password in the clear.
class SecureStoragePasswordStorage : public PasswordStorage {
 public:
  // The service name the entries are filed under.
  static constexpr char kService[] = "Quillet";
  QCoro::Task<std::optional<QString>> read(ExternalStorage storage) override;
  QCoro::Task<> write(ExternalStorage storage, QString password) override;

  static QString keyOf(const ExternalStorage& storage);
};

// The credential store could not be reached or refused the operation.
class PasswordStorageError : public std::runtime_error {
 public:
  explicit PasswordStorageError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

}  // namespace quillet
