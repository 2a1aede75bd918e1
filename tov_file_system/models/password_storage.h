#pragma once

// Where a remote connection's login password lives: never in its record, but
// in a store keyed by the connection.

#include <tov_file_system_api/storage/external_storage.h>

#include <QHash>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace quillet {

class PasswordStorage {
 public:
  virtual ~PasswordStorage() = default;
  // The connection's password, or none.
  virtual QCoro::Task<std::optional<QString>> read(ExternalStorage storage) = 0;
  // Stores it, replacing an older one; completes once stored and throws
  // when the store refused it.
  virtual QCoro::Task<> write(ExternalStorage storage, QString password) = 0;
  // Forgets the connection's password; a connection without one is no error.
  // Throws when the store refused it.
  virtual QCoro::Task<> remove(ExternalStorage storage) = 0;
};

// A map in memory keyed by the connection's identifier: a typed password
// for testing a connection before anything is stored.
class InMemoryPasswordStorage : public PasswordStorage {
 public:
  explicit InMemoryPasswordStorage(QHash<QString, QString> passwords = {}) : passwords_(std::move(passwords)) {}
  QCoro::Task<std::optional<QString>> read(ExternalStorage storage) override;
  QCoro::Task<> write(ExternalStorage storage, QString password) override;
  QCoro::Task<> remove(ExternalStorage storage) override;

 private:
  QHash<QString, QString> passwords_;
};

// The platform's secure credential store (the Secret Service on Linux):
// secrets by key, all filed under one service name. Never falls back to
// storing a secret in the clear; every failure throws PasswordStorageError.
class SecureCredentialStore {
 public:
  // The service name the entries are filed under.
  static constexpr char kService[] = "Quillet";
  // The secret under the key, or none.
  static QCoro::Task<std::optional<QString>> read(QString key);
  static QCoro::Task<> write(QString key, QString secret);
  // A missing entry is no error.
  static QCoro::Task<> remove(QString key);
};

// Login passwords in the secure credential store, under "remote " followed
// by the record's encodeIdentifier.
class SecureStoragePasswordStorage : public PasswordStorage {
 public:
  static constexpr const char* kService = SecureCredentialStore::kService;
  QCoro::Task<std::optional<QString>> read(ExternalStorage storage) override;
  QCoro::Task<> write(ExternalStorage storage, QString password) override;
  QCoro::Task<> remove(ExternalStorage storage) override;

  static QString keyOf(const ExternalStorage& storage);
};

// Login passwords in the credential store and, on a desktop where no keyring
// runs, those the user chose to keep for this run only: in memory, never on
// disk, asked for again at the next start. Reads try the run's first.
class ConnectionPasswordStorage : public SecureStoragePasswordStorage {
 public:
  // Without a keyring: none, and the connection counts as waiting for its password.
  QCoro::Task<std::optional<QString>> read(ExternalStorage storage) override;
  // Into the credential store; throws KeyringUnavailableError without one.
  QCoro::Task<> write(ExternalStorage storage, QString password) override;
  // From the run's passwords and the credential store; without a keyring
  // nothing can be stored there, so there is nothing to remove.
  QCoro::Task<> remove(ExternalStorage storage) override;

  void keepForThisRun(const ExternalStorage& storage, const QString& password);
  bool isKeptForThisRun(const QString& identifier) const { return runOnly_.contains(identifier); }
  // No keyring answered a read of the connection's password, and none is
  // kept for this run: its requests go without one until the user gives it.
  bool waitsForPassword(const QString& identifier) const {
    return missing_.contains(identifier) && !runOnly_.contains(identifier);
  }

 private:
  QHash<QString, QString> runOnly_;
  QSet<QString> missing_;
};

// The application's one store of login passwords, created on first use.
const std::shared_ptr<ConnectionPasswordStorage>& passwordStorage();

// The credential store could not be reached or refused the operation.
class PasswordStorageError : public std::runtime_error {
 public:
  explicit PasswordStorageError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// No keyring (Secret Service) runs on this desktop: nothing can be stored safely.
class KeyringUnavailableError : public PasswordStorageError {
 public:
  explicit KeyringUnavailableError(const QString& detail)
      : PasswordStorageError(QStringLiteral("No keyring is running, so the password cannot be stored safely (") +
                             detail + u')') {}
};

}  // namespace quillet
