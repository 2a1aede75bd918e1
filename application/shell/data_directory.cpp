/*
 * Decides where the application keeps its data, with a process-wide override guarded by a mutex.
 */
#include <application/shell/data_directory.h>

#include <QStandardPaths>

#include <mutex>

namespace quillet {

namespace {
std::mutex overrideMutex;
std::optional<QString> overrideValue;
}  // namespace

// Returns a copy made under the lock, so a later set cannot change what the caller holds.
std::optional<QString> dataDirectoryOverride() {
  std::lock_guard lock(overrideMutex);
  return overrideValue;
}

void setDataDirectoryOverride(std::optional<QString> directory) {
  std::lock_guard lock(overrideMutex);
  overrideValue = std::move(directory);
}

QString getQuilletDirectory(const QString& documentPath) {
  // An override wins even when it is an empty string; only an unset one falls through.
  if (auto value = dataDirectoryOverride()) return *value;
  if (!documentPath.isEmpty()) return documentPath;
  QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  documents.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return documents + QStringLiteral("/Tovari/Quillet");
}

QString getQuilletDocumentsDirectory(const QString& documentPath) {
  return getQuilletDirectory(documentPath) + QStringLiteral("/Documents");
}

}  // namespace quillet
