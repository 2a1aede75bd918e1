/*
 * Builds the path of a connection's folder and of a kind's folder inside it, looking at the disk
 * only to choose between two spellings of the folder name.
 */
#include <tov_file_system/models/storage_directories.h>

#include <tov_file_system_api/location/universal_path.h>

#include <QFileInfo>

namespace quillet {

QString connectionDirectory(const QString& dataDirectory, const std::optional<ExternalStorage>& storage) {
  if (!storage) return dataDirectory;
  const QString remotes = dataDirectory + QStringLiteral("/Remotes/");
  const QString current = remotes + storage->directoryName();
  const QString legacy = remotes + storage->encodeIdentifier();
  // Nothing is renamed here. The current name wins when both folders exist, and also when neither
  // does.
  if (legacy != current && !QFileInfo(current).isDir() && QFileInfo(legacy).isDir()) return upath::normalize(legacy);
  return current;
}

QString storageKindDirectory(const QString& dataDirectory, const std::optional<ExternalStorage>& storage,
                             const QString& kindFolder) {
  return connectionDirectory(dataDirectory, storage) + u'/' + kindFolder;
}

}  // namespace quillet
