#pragma once

// Document encryption of a WebDAV connection: the mark on its record, the
// one password per connection (in memory for the run, persisted in the
// secure credential store) and the functions that add that password to new
// content and use it to read stored content.

#include <record_kit/core/errors.h>
#include <record_kit/core/list.h>
#include <tov_file_system_api/storage/external_storage.h>

#include <QHash>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace quillet {

class NoteData;
class NoteDisplay;
class NoteFile;

// The key of the mark in a connection record's extra map.
inline constexpr char kConnectionEncryptionEnabledKey[] = "quillet:encryptionEnabled";

// Whether the record's extra map holds the mark with the boolean true. Only
// the mark: which kinds of connection honour it is isEncryptedConnection's.
bool isConnectionEncryptionEnabled(const ExternalStorage& storage);
// A WebDAV connection with the mark set; the mark on a local folder has no effect.
bool isEncryptedConnection(const std::optional<ExternalStorage>& connection);

// Content created in an encrypted connection without its password in
// memory ("Missing connection encryption password"), or bytes that cannot be
// read as a document with it ("Invalid document encryption password").
class ConnectionEncryptionError : public JsonFormatError {
 public:
  using JsonFormatError::JsonFormatError;
};

// A connection whose password could not be read at start-up.
struct ConnectionPasswordFailure {
  QString identifier;
  QString message;
};

// Connection identifier -> document encryption password, and the credential
// store under "connection-encryption " + the identifier's standard base64.
// UI thread only.
class ConnectionEncryptionPasswordStorage {
 public:
  // Reads the stored password of every marked WebDAV connection, all at once,
  // into memory. A read the credential store refuses does not stop the
  // others: that connection stays without password (so its encrypted files
  // cannot be opened nor new content created) and is listed in the result.
  QCoro::Task<std::vector<ConnectionPasswordFailure>> preload(List<ExternalStorage> connections);
  // From memory only.
  std::optional<QString> read(const DavRemoteStorage& connection) const;
  // An empty password removes it. The memory changes only once the
  // credential store holds the password, so a password the store refused is
  // never used for new content (which could not be opened after a restart).
  QCoro::Task<> write(DavRemoteStorage connection, QString password);
  // From the credential store, then from memory; a missing one is no error.
  QCoro::Task<> remove(DavRemoteStorage connection);
  // Moves the password of a renamed connection to its new identifier.
  QCoro::Task<> move(DavRemoteStorage from, DavRemoteStorage to);

  static QString keyOf(const ExternalStorage& connection);

 private:
  QHash<QString, QString> passwords_;
};

// The application's one instance, created on first use with no passwords.
ConnectionEncryptionPasswordStorage& connectionEncryptionPasswordStorage();

// The password of an encrypted WebDAV connection, else none.
std::optional<QString> readConnectionEncryptionPassword(const std::optional<ExternalStorage>& connection);
// The file loaded with the given password, else the connection's when the
// file is encrypted; none when it cannot be read.
std::optional<NoteData> loadConnectionNoteFile(const std::optional<ExternalStorage>& connection, const NoteFile& file,
                                               const std::optional<QString>& password = std::nullopt);
// The file's preview with the password loadConnectionNoteFile would use; none on failure.
std::shared_ptr<const NoteDisplay> displayConnectionNoteFile(const std::optional<ExternalStorage>& connection,
                                                             const NoteFile& file);
// New document bytes as an encrypted connection stores them: archived with its
// password. Unencrypted connections and encrypted files get the file as it is.
// Throws ConnectionEncryptionError.
NoteFile addConnectionPasswordToNoteFile(const std::optional<ExternalStorage>& connection, const NoteFile& file);
// A new template or pack with the connection's password (in place of its own).
// Throws ConnectionEncryptionError.
NoteData addConnectionPasswordToNoteData(const std::optional<ExternalStorage>& connection, const NoteData& document);
// A stored template or pack; an unencrypted one reads also in an encrypted
// connection. Throws ConnectionEncryptionError when no document comes out.
NoteData decodeConnectionNoteData(const std::optional<ExternalStorage>& connection, const QByteArray& bytes);

}  // namespace quillet
