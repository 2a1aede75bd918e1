#include <tov_file_system/api/atomic_write.h>

#include <tov_file_system/api/file_system_errors.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace quillet {

void writeFileAtomically(const QString& path, const QByteArray& bytes) {
  const QString parent = QFileInfo(path).absolutePath();
  if (!QFileInfo(parent).isDir() && !QDir().mkpath(parent))
    throw FileSystemError(QStringLiteral("Could not create the folder"), parent);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    throw FileSystemError(QStringLiteral("Could not open the file for writing: ") + file.errorString(), path);
  if (file.write(bytes) != bytes.size()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    throw FileSystemError(QStringLiteral("Could not write the file: ") + reason, path);
  }
  // Flushes, syncs and renames; until then the old file stays as it was.
  if (!file.commit()) throw FileSystemError(QStringLiteral("Could not write the file: ") + file.errorString(), path);
}

QByteArray readWholeFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw FileSystemError(QStringLiteral("Could not read the file: ") + file.errorString(), path);
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw FileSystemError(QStringLiteral("Could not read the file: ") + file.errorString(), path);
  return bytes;
}

}  // namespace quillet
