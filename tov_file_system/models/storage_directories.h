#pragma once

// Where the application keeps each connection's files below its data
// folder: "<data>/Remotes/<connection folder>/<kind folder>".

#include <tov_file_system_api/storage/external_storage.h>

#include <QString>

#include <optional>

namespace quillet {

// The folders of the five storage kinds.
struct StorageKindFolder {
  static constexpr char kDocuments[] = "Documents";
  static constexpr char kTemplates[] = "Templates";
  static constexpr char kPacks[] = "Packs";
  static constexpr char kDocumentStates[] = "DocumentStates";
  static constexpr char kBackups[] = "Backups";
};

// The data folder itself for the default local storage; for a record,
// "<data>/Remotes/" and the record's directoryName (base64url). Earlier
// versions named the folder by the standard base64, which may hold "/"; such
// a folder is still used while it exists and the new one does not, so that
// no cached file is lost.
QString connectionDirectory(const QString& dataDirectory, const std::optional<ExternalStorage>& storage);

// connectionDirectory followed by "/" and the kind's folder.
QString storageKindDirectory(const QString& dataDirectory, const std::optional<ExternalStorage>& storage,
                             const QString& kindFolder);

}  // namespace quillet
