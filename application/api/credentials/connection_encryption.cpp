/*
 * Keeps one document encryption password per marked WebDAV connection and applies it to note
 * content on its way in and out. The passwords sit in a hash in memory that mirrors entries of the
 * secure credential store: preload fills it, while write, remove and move change the store first
 * and the hash after it. The free functions look only at the hash of the one shared instance, so
 * preload, write or move must have put a password there before they can use it. Reading without
 * one simply yields nothing for encrypted content, but creating content without one throws.
 */
#include <application/api/credentials/connection_encryption.h>

#include <async_state/core/log_sink.h>
#include <quillet_api/helpers/note_transfer.h>
#include <quillet_api/models/document/note_file.h>
#include <tov_file_system/models/password_storage.h>

#include <exception>
#include <utility>

namespace quillet {
namespace {

// Null covers three cases: no connection, no mark, and a marked connection of another kind, which
// as<DavRemoteStorage>() filters out.
const DavRemoteStorage* encryptedDav(const std::optional<ExternalStorage>& connection) {
  if (!connection || !isConnectionEncryptionEnabled(*connection)) return nullptr;
  return connection->as<DavRemoteStorage>();
}

// For the functions that create content: going on without a password would store it unencrypted in
// a connection marked as encrypted.
QString requirePassword(const DavRemoteStorage& connection) {
  std::optional<QString> password = connectionEncryptionPasswordStorage().read(connection);
  if (!password) throw ConnectionEncryptionError("Missing connection encryption password");
  return std::move(*password);
}

[[noreturn]] void invalidPassword() { throw ConnectionEncryptionError("Invalid document encryption password"); }

// Only an encrypted file needs a password; a given one wins over the connection's.
std::optional<QString> passwordFor(const std::optional<ExternalStorage>& connection, const NoteFile& file,
                                   const std::optional<QString>& password) {
  if (!file.isEncrypted()) return std::nullopt;
  if (password) return password;
  return readConnectionEncryptionPassword(connection);
}

// Outcome of one credential store read. With neither password nor error set, the store answered
// but had no entry.
struct StoredPassword {
  QString identifier;
  std::optional<QString> password;
  QString error;
};

// The parameters are taken by value because they must live in the coroutine across the co_await.
// Exceptions end here as data, so one refused read cannot cut short the loop in preload that
// collects the others.
QCoro::Task<StoredPassword> readStored(QString identifier, QString key) {
  StoredPassword result{std::move(identifier), std::nullopt, {}};
  try {
    result.password = co_await SecureCredentialStore::read(std::move(key));
  } catch (const std::exception& e) {
    result.error = QString::fromUtf8(e.what());
  }
  co_return result;
}

}  // namespace

bool isConnectionEncryptionEnabled(const ExternalStorage& storage) {
  const JsonValue* mark = storage.extra().find(QString::fromLatin1(kConnectionEncryptionEnabledKey));
  // Only the JSON boolean true counts; a missing key, the text "true" or the number 1 leaves the
  // connection unencrypted.
  return mark && mark->isBool() && mark->toBool();
}

bool isEncryptedConnection(const std::optional<ExternalStorage>& connection) {
  return encryptedDav(connection) != nullptr;
}

QString ConnectionEncryptionPasswordStorage::keyOf(const ExternalStorage& connection) {
  // A connection with the identifier "Work" gets the key "connection-encryption V29yaw==".
  return QStringLiteral("connection-encryption ") + connection.encodeIdentifier();
}

QCoro::Task<std::vector<ConnectionPasswordFailure>> ConnectionEncryptionPasswordStorage::preload(
    List<ExternalStorage> connections) {
  // Every read starts here; they run side by side and are collected in order.
  std::vector<QCoro::Task<StoredPassword>> reads;
  for (const ExternalStorage& connection : connections) {
    if (connection.is<DavRemoteStorage>() && isConnectionEncryptionEnabled(connection))
      reads.push_back(readStored(connection.identifier(), keyOf(connection)));
  }
  std::vector<ConnectionPasswordFailure> failures;
  for (auto& read : reads) {
    StoredPassword stored = co_await read;
    if (stored.password) {
      passwords_.insert(stored.identifier, *stored.password);
    } else if (!stored.error.isEmpty()) {
      // A connection without a stored entry has no error text and passes both branches: it is
      // neither logged nor listed as failed.
      logLine(LogLevel::Warning,
              QStringLiteral("The document encryption password of the connection \"%1\" could not be read")
                  .arg(stored.identifier),
              stored.error);
      failures.push_back({stored.identifier, stored.error});
    }
  }
  co_return failures;
}

std::optional<QString> ConnectionEncryptionPasswordStorage::read(const DavRemoteStorage& connection) const {
  const auto it = passwords_.constFind(connection.identifier());
  if (it == passwords_.constEnd()) return std::nullopt;
  return *it;
}

QCoro::Task<> ConnectionEncryptionPasswordStorage::write(DavRemoteStorage connection, QString password) {
  if (password.isEmpty()) {
    co_await remove(std::move(connection));
    co_return;
  }
  co_await SecureCredentialStore::write(keyOf(connection), password);
  passwords_.insert(connection.identifier(), password);
}

QCoro::Task<> ConnectionEncryptionPasswordStorage::remove(DavRemoteStorage connection) {
  // When the store throws, the next line is not reached and the password stays usable in memory.
  co_await SecureCredentialStore::remove(keyOf(connection));
  passwords_.remove(connection.identifier());
}

QCoro::Task<> ConnectionEncryptionPasswordStorage::move(DavRemoteStorage from, DavRemoteStorage to) {
  const QString oldIdentifier = from.identifier();
  // Equal identifiers share one key, so going on would write the entry and then delete that same
  // entry, losing the password.
  if (oldIdentifier == to.identifier()) co_return;
  // The credential store is the record of truth: a password that could not
  // be preloaded moves all the same.
  std::optional<QString> password = read(from);
  if (!password) password = co_await SecureCredentialStore::read(keyOf(from));
  if (!password) co_return;
  // The new entry is written before the old one goes. A failure in between leaves the password
  // under both keys, not under neither.
  co_await SecureCredentialStore::write(keyOf(to), *password);
  passwords_.insert(to.identifier(), *password);
  co_await SecureCredentialStore::remove(keyOf(from));
  passwords_.remove(oldIdentifier);
}

ConnectionEncryptionPasswordStorage& connectionEncryptionPasswordStorage() {
  static ConnectionEncryptionPasswordStorage storage;
  return storage;
}

std::optional<QString> readConnectionEncryptionPassword(const std::optional<ExternalStorage>& connection) {
  const DavRemoteStorage* dav = encryptedDav(connection);
  if (!dav) return std::nullopt;
  return connectionEncryptionPasswordStorage().read(*dav);
}

std::optional<NoteData> loadConnectionNoteFile(const std::optional<ExternalStorage>& connection, const NoteFile& file,
                                               const std::optional<QString>& password) {
  return file.load(passwordFor(connection, file, password));
}

std::shared_ptr<const NoteDisplay> displayConnectionNoteFile(const std::optional<ExternalStorage>& connection,
                                                             const NoteFile& file) {
  return file.display(passwordFor(connection, file, std::nullopt));
}

NoteFile addConnectionPasswordToNoteFile(const std::optional<ExternalStorage>& connection, const NoteFile& file) {
  const DavRemoteStorage* dav = encryptedDav(connection);
  if (!dav || file.isEncrypted()) return file;
  const QString password = requirePassword(*dav);
  // The file is known to be unencrypted here, so it loads without a password.
  const std::optional<NoteData> document = file.load();
  if (!document || !document->isValid()) invalidPassword();
  return toFile(document->changePassword(password));
}

NoteData addConnectionPasswordToNoteData(const std::optional<ExternalStorage>& connection, const NoteData& document) {
  const DavRemoteStorage* dav = encryptedDav(connection);
  if (!dav) return document;
  return document.changePassword(requirePassword(*dav));
}

NoteData decodeConnectionNoteData(const std::optional<ExternalStorage>& connection, const QByteArray& bytes) {
  // No password is passed on, so the connection's is used if the bytes are encrypted. A password
  // missing from memory therefore ends in the same "Invalid" error as a wrong one, not in
  // "Missing".
  std::optional<NoteData> document = loadConnectionNoteFile(connection, NoteFile(bytes));
  if (!document || !document->isValid()) invalidPassword();
  return std::move(*document);
}

}  // namespace quillet
