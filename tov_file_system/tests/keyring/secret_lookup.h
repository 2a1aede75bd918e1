#pragma once

// What the keyring holds under a key, read from outside with secret-tool.

#include <tov_file_system/models/password_storage.h>

#include <QProcess>
#include <QString>

namespace quillet::test_support {

// "" when the keyring has no such entry.
inline QString lookUpSecret(const QString& key) {
  QProcess tool;
  tool.start("secret-tool", {"lookup", "server", SecureCredentialStore::kService, "user", key});
  tool.waitForFinished(10000);
  return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

}  // namespace quillet::test_support
