#pragma once

// Moves the stored content of an encrypted connection from its old document
// encryption password to a new one: every document, template and pack that
// opens with the old password is written again with the new one. Content
// that does not open with it (a document with a password of its own, bytes
// that are no document) is left exactly as it was stored. UI thread only.

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

namespace quillet {

class DirectoryFileSystem;
class ExternalStorage;
class KeyFileSystem;
class QuilletFileSystem;

struct ReencryptionStores {
  // The documents tree, walked from its root.
  std::shared_ptr<DirectoryFileSystem> documents;
  // Templates and packs, by key.
  std::vector<std::shared_ptr<KeyFileSystem>> keyed;
};

struct ReencryptionResult {
  int reencrypted = 0;
  // Encrypted content the old password does not open; left as it was.
  QStringList notOpened;
  // Content that opened but could not be written again, with why; it keeps
  // the old password.
  QStringList failed;
};

// The documents, templates and packs of the connection.
ReencryptionStores connectionReencryptionStores(QuilletFileSystem& fileSystem, const ExternalStorage& connection);

// Never throws for one file's failure: it is listed and the others go on.
QCoro::Task<ReencryptionResult> reencryptStoredContent(ReencryptionStores stores, QString oldPassword,
                                                       QString newPassword,
                                                       std::function<void(int done)> onProgress = {});

}  // namespace quillet
